#!/usr/bin/env bash
# Runs the 64-bit program under Wine on a virtual display and drives it with
# the project's Windows test driver. Needs build/win64 (preset win64).
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/ui/wine-session.sh

out=build/ui-test
rm -rf "$out"
mkdir -p "$out/bin"
# The link opens web addresses through winebrowser, which tries xdg-open
# first: this one only records what it was asked to open.
cat >"$out/bin/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$*" >>"$PWD/$out/browser.log"
SCRIPT
chmod +x "$out/bin/xdg-open"
export PATH="$PWD/$out/bin:$PATH"

PENNWICK_OWN_DISPLAY=1
wine_session_start
trap wine_session_end EXIT

win() { echo "Z:$(realpath "$1" | tr / '\\')"; }
status=0
"$WINE" build/win64/tests/pennwick_ui_driver.exe \
    "$(win build/win64/Pennwick.exe)" "$(win build/win64/tests/PennwickEmptyLink.exe)" \
    "$(win build/win64/tests/boundary_app.exe)" "$(win "$out")\\browser.log" "$(win "$out")\\screenshot.bmp" \
    | tr -d '\r' || status=$?
if [ -f "$out/screenshot.bmp" ]; then
    convert "$out/screenshot.bmp" "$out/screenshot.png"
    echo "Screenshot: $out/screenshot.png"
fi
exit $status
