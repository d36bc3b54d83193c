#!/usr/bin/env bash
# Runs scripts/release in two fresh clones of HEAD, one after the other, at
# paths of different lengths, the second with another time zone and umask, and
# checks the second's archives against the first's build/SHA256SUMS, and
# what each archive holds.
#
#     tests/app/test_reproducible.sh   (from the top folder; commit first)
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first=$work/a
second=$work/second/checkout
git clone -q --local . "$first"
"$first/scripts/release" >/dev/null
(umask 077 && git clone -q --local . "$second" && TZ=Asia/Shanghai "$second/scripts/release" >/dev/null)
(cd "$second/build" && sha256sum -c "$first/build/SHA256SUMS")
/usr/bin/python3 - "$first/build" <<'PY'
import glob, os, sys, zipfile
windows = ["Pennwick.exe", "README.md", "pennwick-format.exe", "pennwick-format.txt", "screenshot.png", "使用说明.txt"]
expected = {"win32": windows, "win64": windows,
            "web": ["README.md", "index.html", "web-screenshot.png", "使用说明.txt"]}
failed = False
for kind, names in expected.items():
    [path] = glob.glob(f"{sys.argv[1]}/Pennwick-*-{kind}.zip")
    archive = os.path.basename(path)
    held = zipfile.ZipFile(path).namelist()
    if held != ["Pennwick/" + name for name in names]:
        print(f"{archive} holds {held}, not {names}")
        failed = True
    else:
        print(f"{archive}: {', '.join(names)}")
sys.exit(failed)
PY
