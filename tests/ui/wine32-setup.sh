#!/usr/bin/env bash
# Makes this machine run 32-bit Windows programs under Wine, idempotently:
# the 32-bit half of Wine and, where the kernel refuses 32-bit x86 code,
# qemu's user-mode emulation registered with binfmt_misc plus a preload
# library that keeps 32-bit Wine's start-up fast under it. Writes
# build/wine32/status: "ready", or "skipped: REASON" when it cannot be done,
# and build/wine32/runs-as: "native" or "qemu".
set -uo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh

out=build/wine32
mkdir -p "$out"
rm -f "$out/runs-as"
binfmt=/proc/sys/fs/binfmt_misc
# An i386 ELF executable (class 32-bit, little-endian, version 1, machine 3),
# whatever its OS/ABI bytes, except an ABI version other than 0.
registration=':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F'

skip() {
    echo "skipped: $*" >"$out/status"
    echo "32-bit Windows program: SKIPPED ($*)"
    exit 0
}

[ "$(id -u)" -eq 0 ] || skip "setting up 32-bit emulation needs root"
gcc -m32 -O2 -static -nostdlib -ffreestanding -fno-pie -no-pie -o "$out/native-probe" \
    tests/ui/qemu/native_probe.c 2>"$out/probe.log" || skip "gcc cannot build i386 code"
cp "$out/native-probe" "$out/abi-probe"
printf '\001' | dd of="$out/abi-probe" bs=1 seek=8 conv=notrunc status=none

if "$out/abi-probe" 2>/dev/null; then
    echo "32-bit Windows program: this kernel runs i386 code itself"
    echo native >"$out/runs-as"
else
    [ -d "$binfmt" ] || skip "this kernel has no binfmt_misc"
    [ -f "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
        skip "binfmt_misc cannot be mounted"
    ensure_packages qemu-user-static
    if [ ! -f "$binfmt/qemu-i386" ]; then
        printf '%s' "$registration" >"$binfmt/register" 2>/dev/null || skip "qemu-i386 cannot be registered"
    fi
    grep -qx enabled "$binfmt/qemu-i386" || echo 1 >"$binfmt/qemu-i386"
    "$out/native-probe" 2>/dev/null || skip "the kernel does not hand i386 programs to qemu"
    gcc -m32 -O2 -fPIC -shared -nostdlib -ffreestanding -fno-stack-protector -o "$out/mmap_fix.so" \
        tests/ui/qemu/mmap_fix.c || skip "the start-up fix does not build"
    echo qemu >"$out/runs-as"
fi

dpkg --add-architecture i386
ensure_packages --no-install-recommends wine32:i386 || skip "wine32:i386 cannot be installed"
echo ready >"$out/status"
