#!/usr/bin/env bash
# Runs scripts/release in two fresh clones of HEAD, one after the other, at
# paths of different lengths, the second with another time zone and umask, and
# checks the second's archives against the first's build/SHA256SUMS.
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
