// The classified blocks of each encoding: 32 UTF-16 code units (64 where a
// set classifies that many at once) or 64 UTF-8 bytes, made from the
// equality masks an instruction set computes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "characters.h"
#include "layout.h"
#include "sets/kernel_set.h"

namespace pennwick::detail {

// Copies n units (at most 8) less the ones whose bit is set in drop. Each
// unit is written and the output moves on only for a kept one, so a dropped
// unit is overwritten by what comes next.
template <class Unit>
inline Unit* CompressScalar(Unit* out, const Unit* p, std::size_t n, unsigned drop) {
    for (std::size_t i = 0; i < n; ++i) {
        *out = p[i];
        out += 1 - ((drop >> i) & 1);
    }
    return out;
}

// A block of 32 UTF-16 code units, or of 64 for a set that classifies that
// many at once.
template <class M>
struct Utf16BlockOf {
    using Unit = char16_t;
    using Mask = M;
    static constexpr std::size_t kWidth = kMaskBits<M>;
    // Where a block is compressed in one step, a block with nothing to change
    // is compressed like any other rather than held back as it stands.
    static constexpr bool kPlainStretches = false;

    const char16_t* data;
    std::size_t size;
    Mask spaces, blanks, alnums, crs, lfs;

    template <KernelSet Isa>
    PENNWICK_INLINE static std::uint64_t Units(const Utf16BlockOf&, Mask kept) {
        return Isa::Ones(kept);
    }
    // A whole block less the units in drop, at out.
    template <KernelSet Isa>
    PENNWICK_INLINE static char16_t* Compress(char16_t* out, const char16_t* p, Mask drop) {
        if constexpr (kWidth == 64) {
            out = Isa::CompressBlock16(out, p, static_cast<std::uint32_t>(drop));
            return Isa::CompressBlock16(out, p + 32, static_cast<std::uint32_t>(drop >> 32));
        } else if constexpr (CompressesBlocks<Isa>) {
            return Isa::CompressBlock16(out, p, drop);
        } else {
            out = Isa::Compress16(out, p, drop & 0xFF);
            out = Isa::Compress16(out, p + 8, (drop >> 8) & 0xFF);
            out = Isa::Compress16(out, p + 16, (drop >> 16) & 0xFF);
            return Isa::Compress16(out, p + 24, drop >> 24);
        }
    }
};
using Utf16Block = Utf16BlockOf<std::uint32_t>;

// The UTF-16 block of a set.
template <KernelSet Isa>
using Utf16BlockFor = Utf16BlockOf<Utf16MaskFor<Isa>>;

template <class Mask = std::uint32_t>
inline Utf16RawOf<Mask> ScalarRaw(const char16_t* p, std::size_t n) {
    Utf16RawOf<Mask> r{};
    for (std::size_t i = 0; i < n; ++i) {
        const Mask bit = Mask{1} << i;
        const char16_t c = p[i];
        if (IsSpace(c)) r.spaces |= bit;
        if (c == kBlank) r.blank |= bit;
        if (c == 0x0D) r.cr |= bit;
        if (c == 0x0A) r.lf |= bit;
        if (IsAsciiAlnum(c)) r.alnum |= bit;
    }
    return r;
}

template <class Mask>
PENNWICK_INLINE Utf16BlockOf<Mask> MakeBlock(const char16_t* p, std::size_t n, const Utf16RawOf<Mask>& r) {
    return {p, n, r.spaces, r.blank, r.alnum, r.cr, r.lf};
}

struct Utf8Block {
    using Unit = unsigned char;
    using Mask = std::uint64_t;
    static constexpr std::size_t kWidth = 64;
    // A block with nothing to change is held back and goes out as it stands,
    // even where a block is compressed in one step: in CJK text such blocks
    // are common, and a byte compress costs more than the copy (measured);
    // the writer then branches on what a block holds anyway.
    static constexpr bool kPlainStretches = true;

    const unsigned char* data;
    std::size_t size;
    Mask spaces, blanks, alnums, crs, lfs;
    Mask continuation, fourByte, nuls, high;

    // A character is one code unit, two when it takes four bytes.
    template <KernelSet Isa>
    PENNWICK_INLINE static std::uint64_t Units(const Utf8Block& b, Mask kept) {
        return Isa::Ones(kept & ~b.continuation) + Isa::Ones(kept & b.fourByte);
    }
    // A whole block less the bytes in drop, at out; eight bytes at a time
    // past the groups dropped whole (the spaces of a stretch of them).
    template <KernelSet Isa>
    PENNWICK_INLINE static unsigned char* Compress(unsigned char* out, const unsigned char* p, Mask drop) {
        if constexpr (CompressesBlocks<Isa>) {
            return Isa::CompressBlock8(out, p, drop);
        } else {
            for (std::size_t at = 0; at < kWidth; at += 8) {
                const auto bits = static_cast<unsigned>((drop >> at) & 0xFF);
                if (bits != 0xFF) out = Isa::Compress8(out, p + at, bits);
            }
            return out;
        }
    }
};

inline Utf8Raw ScalarRaw(const unsigned char* p, std::size_t n) {
    Utf8Raw r{};
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const unsigned char c = p[i];
        if (c == kBlank) r.blank |= bit;
        for (const unsigned char space : kAsciiSpaces) {
            if (c == space) r.asciiSpaces |= bit;
        }
        if (c == 0x0D) r.cr |= bit;
        if (c == 0x0A) r.lf |= bit;
        if (c == 0x00) r.nul |= bit;
        for (std::size_t j = 0; j < kWideSpaceBytes.size(); ++j) {
            if (c == kWideSpaceBytes[j]) r.wide[j] |= bit;
        }
        if (IsAsciiAlnum(c)) r.alnum |= bit;
        if (c >= 0x80 && c < 0xC0) r.continuation |= bit;
        if (c >= 0xF0) r.fourByte |= bit;
        if (c >= 0x80) r.high |= bit;
    }
    return r;
}

// The positions of one of the spaces of more than one byte, and in carry
// those it spills into the next block: next holds the two bytes after the
// block (zero at the end of the text). last is the block's last position,
// beforeLast the one before it (none in a block of one).
template <std::size_t kSpace>
PENNWICK_INLINE std::uint64_t WideSpacePositions(const Utf8Raw& r, const unsigned char* next, std::uint64_t last,
                                                 std::uint64_t beforeLast, std::uint64_t& carry) {
    using Mask = std::uint64_t;
    constexpr WideSpace kWide = kWideSpaces[kSpace];
    static_assert(kWide.size <= 3, "a block looks two bytes past its end");
    Mask starts = r.wide[kWide.byte[0]];
    for (std::size_t k = 1; k < kWide.size; ++k) {
        // Byte k of the space, k positions after its start: in the block, or
        // among the bytes after it.
        const unsigned char byte = kWideSpaceBytes[kWide.byte[k]];
        Mask after = r.wide[kWide.byte[k]] >> k;
        if (next[0] == byte) after |= k == 1 ? last : beforeLast;
        if (k == 2 && next[1] == byte) after |= last;
        starts &= after;
    }
    Mask positions = 0;
    for (std::size_t k = 0; k < kWide.size; ++k) positions |= starts << k;
    for (std::size_t k = kWide.size - 1; k >= 1; --k) carry |= starts >> (64 - k);
    return positions;
}

template <std::size_t... kSpace>
PENNWICK_INLINE std::uint64_t WideSpaces(const Utf8Raw& r, const unsigned char* next, std::uint64_t last,
                                         std::uint64_t beforeLast, std::uint64_t& carry,
                                         std::index_sequence<kSpace...>) {
    return (WideSpacePositions<kSpace>(r, next, last, beforeLast, carry) | ...);
}

// The space-like characters of more than one byte may run past the block:
// next holds the two bytes after it (zero at the end of the text), and spill
// carries the positions they take in the next block.
PENNWICK_INLINE Utf8Block MakeBlock(const unsigned char* p, std::size_t n, const Utf8Raw& r, const unsigned char* next,
                           std::uint64_t& spill) {
    using Mask = std::uint64_t;
    const Mask last = Mask{1} << (n - 1);
    const Mask beforeLast = n >= 2 ? last >> 1 : 0;
    Mask carry = 0;
    const Mask sequences =
        WideSpaces(r, next, last, beforeLast, carry, std::make_index_sequence<kWideSpaces.size()>()) | spill;
    spill = carry;
    const Mask valid = LowBits<Mask>(n);
    return {p,       n,         (r.asciiSpaces | sequences) & valid, r.blank, r.alnum, r.cr, r.lf, r.continuation,
            r.fourByte, r.nul, r.high};
}

// Blocks as the rules see them, from the set's kernels where the block is
// whole.
template <KernelSet Isa>
PENNWICK_INLINE Utf16BlockFor<Isa> Classify(const char16_t* p, std::size_t n) {
    using B = Utf16BlockFor<Isa>;
    return MakeBlock(p, n, n == B::kWidth ? Isa::Raw16(p) : ScalarRaw<typename B::Mask>(p, n));
}
template <KernelSet Isa>
PENNWICK_INLINE Utf8Block Classify(const unsigned char* p, std::size_t n, std::uint64_t& spill) {
    const Utf8Raw raw = n == Utf8Block::kWidth ? Isa::Raw8(p) : ScalarRaw(p, n);
    return MakeBlock(p, n, raw, p + n, spill);
}

inline constexpr unsigned char kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

inline bool StartsWithByteOrderMark(const unsigned char* p, std::size_t n) {
    return n >= 3 && p[0] == kByteOrderMark[0] && p[1] == kByteOrderMark[1] && p[2] == kByteOrderMark[2];
}

// The UTF-8 mark is not text: the rules pass over it as over a space.
PENNWICK_INLINE void PassOverByteOrderMark(Utf8Block& b) {
    b.spaces |= 7;
    b.blanks &= ~std::uint64_t{7};
}

}  // namespace pennwick::detail
