# Shared by scripts/run and scripts/test: installs the Debian packages the
# build needs, skipping those already there. A first argument
# --no-install-recommends leaves out what they only recommend.
ensure_packages() {
    local missing=() options=()
    if [ "${1:-}" = --no-install-recommends ]; then options=("$1"); shift; fi
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    # With recommended packages: Wine loads several X libraries it only recommends.
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${options[@]}" "${missing[@]}" >/dev/null
}

BUILD_PACKAGES=(cmake ninja-build g++ python3 libicu-dev libgtest-dev libbenchmark-dev)
WINDOWS_PACKAGES=(g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 llvm-14)
WINE_PACKAGES=(wine64 fonts-wine xvfb fonts-wqy-microhei fontconfig locales imagemagick)
TEST_PACKAGES=(clang libclang-rt-14-dev python3-pefile strace)

build_preset() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
}

# The web edition: emscripten builds the page; the test drives Chromium with
# playwright-core from npm (tests/web/package-lock.json), which needs Node.js 20.
WEB_BUILD_PACKAGES=(emscripten)
WEB_TEST_PACKAGES=(chromium fonts-wqy-microhei)

# Installs Node.js where there is none, and the web test's npm packages when
# node_modules is missing or older than the lock file.
ensure_web_test_modules() {
    command -v npm >/dev/null || ensure_packages nodejs npm
    local dir=tests/web
    if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
        [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
        (cd "$dir" && npm ci --no-audit --no-fund >/dev/null)
    fi
}
