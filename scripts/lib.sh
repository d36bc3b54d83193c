# Shared by scripts/run, scripts/test and scripts/release: installs the Debian
# packages the build needs, skipping those already there. A first argument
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
# scripts/release: groff renders the manual page as plain text for the archives.
RELEASE_PACKAGES=(groff-base)

# build_preset PRESET [cmake --build options, such as --target NAME...]
build_preset() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$@"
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

# The closing table of scripts/test: for each build, whether its formatter
# tests executed each instruction set on this machine, and why not where
# they did not (the reports in build/instruction-sets, one a build).
instruction_set_table() {
    local dir=build/instruction-sets build runner cells set line
    echo "Instruction sets the formatter's tests executed on this machine:"
    printf '  %-8s %-9s %-9s %-9s %s\n' build Portable Sse2 Avx2 Avx512
    local notes=()
    for build in native win64 win32; do
        runner=
        [ "$build" = win32 ] && [ "$(cat build/wine32/runs-as 2>/dev/null)" = qemu ] && runner=qemu
        if [ ! -f "$dir/$build.txt" ]; then
            line="its tests wrote no report"
            [ "$build" = win32 ] && grep -q '^skipped: ' build/wine32/status 2>/dev/null &&
                line=$(sed 's/^skipped: //' build/wine32/status)
            printf '  %-8s not run: %s\n' "$build" "$line"
            continue
        fi
        cells=()
        for set in Portable Sse2 Avx2 Avx512; do
            line=$(tr -d '\r' <"$dir/$build.txt" | sed -n "s/^$set: //p")
            case $line in
            executed) cells+=(ran) ;;
            "not in this build") cells+=("-") ;;
            *)
                cells+=(NOT)
                [ -n "$runner" ] && line=${line/the processor/$runner}
                notes+=("$build $set ${line:-no report}")
                ;;
            esac
        done
        printf '  %-8s %-9s %-9s %-9s %s%s\n' "$build" "${cells[@]}" "${runner:+  (32-bit code under qemu)}"
    done
    echo "  (ran: executed; -: the build carries no such set)"
    for line in "${notes[@]}"; do echo "  $line"; done
}
