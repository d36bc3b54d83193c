# Sourced by the window tests and the run command: a Wine prefix with Chinese
# fonts and a virtual desktop, on a virtual X display when there is none.
# After sourcing: $WINE runs a Windows program; wine_session_end stops it all.
# Needs the packages in WINE_PACKAGES (scripts/lib.sh).

: "${WINEPREFIX:=$PWD/build/wine-prefix}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
XVFB_PID=
# 32-bit programs run once tests/ui/wine32-setup.sh has made them ready; under
# qemu each gets the start-up fix preloaded (qemu sets it inside the guest).
WINE32_READY=
if [ "$(cat build/wine32/status 2>/dev/null)" = ready ]; then
    WINE32_READY=32
    if [ -f build/wine32/mmap_fix.so ]; then export QEMU_SET_ENV="LD_PRELOAD=$PWD/build/wine32/mmap_fix.so"; fi
fi

# Generated as a folder of its own, not into the locale archive: a shell
# reads the archive once, at its first locale lookup, and would not see a
# locale added to it afterwards when LC_ALL is then set.
ensure_chinese_locale() {
    locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$' && return 0
    localedef --no-archive -i zh_CN -f UTF-8 zh_CN.UTF-8
}

# The marker holds "64", or "32 64" for a prefix made with both halves of Wine.
ensure_prefix() {
    local halves="${WINE32_READY:+32 }64"
    [ -f "$WINEPREFIX/.pennwick-ready" ] && { [ -z "$WINE32_READY" ] || grep -q 32 "$WINEPREFIX/.pennwick-ready"; } &&
        return 0
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot -i >/dev/null 2>&1
    cp /usr/share/wine/fonts/marlett.ttf /usr/share/wine/fonts/tahoma.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
    # Wine's default scheme makes the hot-track colour a pale grey (224 224 224)
    # that a link can hardly be read in; Windows uses this blue.
    "$WINE" reg add 'HKCU\Control Panel\Colors' /v HotTrackingColor /d '0 102 204' /f >/dev/null 2>&1
    timeout 60 "$WINESERVER" -w || "$WINESERVER" -k
    echo "$halves" >"$WINEPREFIX/.pennwick-ready"
}

start_display() {
    if [ -n "${DISPLAY:-}" ] && [ -z "${PENNWICK_OWN_DISPLAY:-}" ]; then return 0; fi
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
}

wine_session_start() {
    ensure_chinese_locale
    export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
    ensure_prefix
    start_display
}

# Joins the session whose start recorded its display in DIR/session, with
# the same locale and DIR/bin first on PATH.
wine_session_join() {
    . "$1/session"
    ensure_chinese_locale
    export DISPLAY LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 PATH="$PWD/$1/bin:$PATH"
}

wine_session_end() {
    timeout 30 "$WINESERVER" -w 2>/dev/null || "$WINESERVER" -k 2>/dev/null || true
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}

# A screenshot of the whole virtual screen.
screenshot() {
    import -window root "$1"
}
