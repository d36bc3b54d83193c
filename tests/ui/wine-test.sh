#!/usr/bin/env bash
# One window test of a Windows build under Wine, as CTest runs it:
#
#   wine-test.sh ARCH start|stop             the session the tests share: Xvfb, the prefix, a fake browser
#   wine-test.sh ARCH drive DRIVER SCENARIO  a scenario of a test driver (tests/ui/*driver.cpp)
#   wine-test.sh ARCH format-tests OFFSET    the formatter's tests, the stack moved down by OFFSET bytes
#   wine-test.sh ARCH no-writes|restart|format-exe|cli-windows
#   wine-test.sh ARCH road                   copies pasted into editors in Chromium on the session's display
#
# ARCH is win32 or win64, the build in build/ARCH. Where this machine cannot
# run the 32-bit program a win32 test exits 77 (skipped) and says why.
set -euo pipefail
cd "$(dirname "$0")/../.."
arch=$1
what=$2
shift 2
out=build/ui-test/$arch
build=build/$arch
tests=$build/tests

if [ "$arch" = win32 ] && [ "$(cat build/wine32/status 2>/dev/null)" != ready ]; then
    echo "SKIPPED: the 32-bit program cannot run here:" \
        "$(sed 's/^skipped: //' build/wine32/status 2>/dev/null || echo 'tests/ui/wine32-setup.sh has not run')"
    case $what in start | stop) exit 0 ;; *) exit 77 ;; esac
fi
. tests/ui/wine-session.sh

win() { echo "Z:$(realpath "$1" | tr / '\\')"; }
failed=0
check() {
    if "${@:2}"; then echo "PASS $1"; else echo "FAIL $1"; failed=1; fi
}
# The session keeps one wineserver for all its tests (a fresh one would start
# Wine's services again for each), with the services started here: started
# by a test, they would hold its output open and CTest would wait for them.
start_server() {
    "$WINESERVER" -p </dev/null >/dev/null 2>&1
    "$WINE" cmd /c exit </dev/null >/dev/null 2>&1
}
# Stopping the server writes the registry files.
stop_server() {
    "$WINESERVER" -k 2>/dev/null || true
    timeout 30 "$WINESERVER" -w || true
}

case $what in
start)
    rm -rf "$out"
    mkdir -p "$out/bin" "$out/work"
    # The link opens web addresses through winebrowser, which tries xdg-open
    # first: this one only records what it was asked to open.
    cat >"$out/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$*" >>"$PWD/$out/browser.log"
SCRIPT
    chmod +x "$out/bin/xdg-open"
    PENNWICK_OWN_DISPLAY=1
    wine_session_start
    start_server
    # Wine keeps the clipboard in an X selection owned by the process that
    # runs its clipboard manager: the first process to use the clipboard while
    # none runs. When that one ends, the next manager finds no selection and
    # empties the clipboard, which a copy left by a program that has ended
    # would not survive. This process runs it for the whole session.
    "$WINE" "$tests/clipboard_tool.exe" keep </dev/null >/dev/null 2>&1 &
    printf 'DISPLAY=%s\nXVFB_PID=%s\nKEEPER_PID=%s\n' "$DISPLAY" "$XVFB_PID" "$!" >"$out/session"
    ;;
stop)
    [ -f "$out/session" ] || exit 0
    . "$out/session"
    kill "$KEEPER_PID" 2>/dev/null || true
    stop_server
    kill "$XVFB_PID" 2>/dev/null || true
    ;;
drive)
    wine_session_join "$out"
    status=0
    "$WINE" "$tests/$1.exe" "$2" "$(win "$build")" "$(win "$out")" | tr -d '\r' || status=$?
    if [ -f "$out/screenshot.bmp" ]; then
        convert "$out/screenshot.bmp" -fuzz 2% -trim +repage "$out/screenshot.png" && rm "$out/screenshot.bmp"
        echo "Screenshot: $out/screenshot.png"
    fi
    exit "$status"
    ;;
no-writes)
    # A whole run (start, format, close) writes no registry key or value and no file.
    wine_session_join "$out"
    snapshot() { mkdir -p "$1" && cp "$WINEPREFIX"/*.reg "$1/"; }
    stop_server
    snapshot "$out/reg-before"
    touch "$out/stamp"
    sleep 1
    "$WINE" "$tests/app_driver.exe" one-run "$(win "$build")" "$(win "$out")" || echo "one run did not end cleanly"
    stop_server
    snapshot "$out/reg-after"
    check "a complete run writes no registry key or value" tests/ui/registry_diff.py "$out/reg-before" "$out/reg-after"
    new_files=$(find "$WINEPREFIX/drive_c" "$build" -newer "$out/stamp" -type f | grep -v -e '/ui-test/' -e '/Testing/' || true)
    check "a complete run writes no file" test -z "$new_files"
    [ -z "$new_files" ] || echo "$new_files"
    # The comparison itself must see a write.
    "$WINE" reg add 'HKCU\Software\PennwickProbe' /v Probe /d 1 /f >/dev/null 2>&1
    stop_server
    snapshot "$out/reg-probe"
    check "the registry comparison sees a write" \
        bash -c "! tests/ui/registry_diff.py '$out/reg-after' '$out/reg-probe' >/dev/null"
    "$WINE" reg delete 'HKCU\Software\PennwickProbe' /f >/dev/null 2>&1
    stop_server
    start_server
    ;;
restart)
    # Wine keeps no restart registration, but reports the call on its
    # "process" debug channel: the program runs until the call is seen.
    wine_session_join "$out"
    registered_restart() {
        local log="$out/restart.log" pid tries=0 call='RegisterApplicationRestart (L".*",[0-9]*)'
        WINEDEBUG=fixme+process "$WINE" "$build/Pennwick.exe" "$@" 2>"$log" &
        pid=$!
        # The whole call, not the start of a line still being written.
        while ! grep -q "$call" "$log" && [ $tries -lt 300 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        grep -o "$call" "$log" | tr -d '\r' | head -1 || true
    }
    guid='{[0-9A-F]\{8\}-[0-9A-F]\{4\}-[0-9A-F]\{4\}-[0-9A-F]\{4\}-[0-9A-F]\{12\}}'
    with_arguments=$(registered_restart /foo bar)
    without=$(registered_restart)
    again=$(registered_restart '/RestartByRestartManager:{00000000-1111-2222-3333-444444444444}')
    echo "$with_arguments"
    echo "$without"
    check "restart registered with the arguments, a fresh identifier and flags 0" \
        grep -qx "RegisterApplicationRestart (L\"/foo bar /RestartByRestartManager:$guid\",0)" <<<"$with_arguments"
    check "restart registered without arguments, flags 0" \
        grep -qx "RegisterApplicationRestart (L\" /RestartByRestartManager:$guid\",0)" <<<"$without"
    check "each run registers its own identifier" \
        test "${with_arguments##*Manager:}" != "${without##*Manager:}"
    check "a restarted program registers its command line as it stands" \
        test "$again" = 'RegisterApplicationRestart (L"/RestartByRestartManager:{00000000-1111-2222-3333-444444444444}",0)'
    ;;
format-exe)
    # The Windows command-line formatter, on a pipe and on bad files.
    wine_session_join "$out"
    cli_lays_out_standard_input() {
        local expected
        expected=$(printf '%48s标题\r\n    正文一段' '' | od -An -tx1)
        [ "$(printf '标题\r\n\r\n正文 一段' | "$WINE" "$build/pennwick-format.exe" --layout blog | od -An -tx1)" = "$expected" ]
    }
    # The Windows converters do not say where a text is invalid; the offset is
    # searched for, across 64 KiB chunks in the long cases.
    cli_refuses_a_bad_file() {
        local bytes=$1 offset=$2 status=0
        printf '%b' "$bytes" >"$out/work/bad.txt"
        cp "$out/work/bad.txt" "$out/work/bad.orig"
        "$WINE" "$build/pennwick-format.exe" --layout qqzone -i "$(win "$out/work/bad.txt")" \
            2>"$out/work/bad.err" || status=$?
        [ "$status" -eq 2 ] && cmp -s "$out/work/bad.txt" "$out/work/bad.orig" &&
            tr -d '\r' <"$out/work/bad.err" | grep -q "bad.txt: invalid UTF-8 at byte offset $offset$"
    }
    long=$(printf '%070000d' 0 | sed 's/0/\\xe6\\xb1\\x89/g')
    check "pennwick-format.exe lays out standard input" cli_lays_out_standard_input
    check "pennwick-format.exe refuses invalid UTF-8 (offset 3), leaving the file as it was" \
        cli_refuses_a_bad_file '\xe6\xa0\x87\xff' 3
    check "pennwick-format.exe refuses truncated UTF-8 (offset 2)" cli_refuses_a_bad_file 'ab\xe6\xa0' 2
    check "pennwick-format.exe refuses invalid UTF-8 after a BOM (offset 4)" \
        cli_refuses_a_bad_file '\xef\xbb\xbfa\x80' 4
    check "pennwick-format.exe finds an invalid byte 210,001 bytes in" \
        cli_refuses_a_bad_file "${long}a\\xc3x" 210001
    check "pennwick-format.exe finds a truncated character at the end of 210,000 bytes" \
        cli_refuses_a_bad_file "${long}\\xe6\\xb1" 210000
    ;;
format-tests)
    # The formatter's own tests, from a stack moved down by $1 bytes; the
    # first run says which instruction sets it executed. The stress test is
    # left out: it needs more memory than a 32-bit process has, and its skip
    # message, sent to the debugger, crashes 32-bit Wine under qemu.
    wine_session_join "$out"
    report=()
    [ "$1" != 0 ] || report=("--sets-report=$(win build/instruction-sets)\\$arch.txt")
    "$WINE" "$tests/format_test.exe" --stack-offset="$1" --gtest_brief=1 --gtest_filter=-FormatStress.* \
        "${report[@]}" | tr -d '\r'
    ;;
cli-windows)
    # What only the Windows command-line formatter does: wildcards, its
    # temporary file, console output.
    wine_session_join "$out"
    PENNWICK_FORMAT_EXE="$build/pennwick-format.exe" WINE="$WINE" python3 tests/cli/test_cli_windows.py
    ;;
road)
    # From the window and from pennwick-format.exe --clipboard through Wine's
    # clipboard into rich-text editors (tests/web/editors/test_road.mjs).
    wine_session_join "$out"
    WINE="$WINE" PENNWICK_ROAD_ARCH="$arch" PENNWICK_ROAD_DRIVER="$tests/pennwick_ui_driver.exe" \
        PENNWICK_ROAD_BUILD="$(win "$build")" PENNWICK_ROAD_OUT="$out" PENNWICK_ROAD_OUT_WIN="$(win "$out")" \
        node --test tests/web/editors/test_road.mjs
    ;;
*)
    echo "unknown test: $what" >&2
    exit 2
    ;;
esac
exit "$failed"
