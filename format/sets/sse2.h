// The kernels in SSE2: every x86-64 processor, and the 32-bit Windows
// build's minimum.
#pragma once

#include "blocks.h"
#include "characters.h"
#include "sets/kernel_set.h"
#include "sets/kernels.h"

#if PENNWICK_X86
#include <emmintrin.h>

#include <cstddef>

namespace pennwick::detail {
namespace {

// Compares give 0 or -1 per unit; packing to bytes keeps that, and the byte
// mask is then one bit per unit.
PENNWICK_INLINE std::uint32_t Bits16(__m128i a, __m128i b, __m128i c, __m128i d) {
    // The signed saturating pack keeps the order of its operands, so the units of a fill bits 0 to
    // 7 and those of b bits 8 to 15. A match of -1 becomes the byte 0xFF, whose top bit is the one
    // collected.
    const auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
    const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(c, d)));
    return low | (high << 16);
}

// Takes the top bit of each byte, so it serves compare results and raw bytes alike. Each 16-bit
// part is widened before its shift, since the upper two land past bit 31.
PENNWICK_INLINE std::uint64_t Bits8(__m128i a, __m128i b, __m128i c, __m128i d) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(a)) & 0xFFFF) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(b)) & 0xFFFF) << 16) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(c)) & 0xFFFF) << 32) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(d)) & 0xFFFF) << 48);
}

// Whether each unit lies in [low, low + span], unsigned.
PENNWICK_INLINE __m128i InRange16(__m128i v, short low, short span) {
    // The first subtraction wraps, so a unit below low turns into a large offset; the saturating
    // one then leaves zero only for offsets up to span. With low 0x30 and span 9, 0x35 gives 5,
    // then 0, a match; 0x2F gives 0xFFFF, then 0xFFF6, no match.
    return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(low)), _mm_set1_epi16(span)),
                           _mm_setzero_si128());
}
PENNWICK_INLINE __m128i InRange8(__m128i v, char low, char span) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8(low)), _mm_set1_epi8(span)),
                          _mm_setzero_si128());
}

// Whether each unit is one of kSpaces [kFrom, kTo).
template <std::size_t kFrom = 0, std::size_t kTo = kSpaces.size()>
PENNWICK_INLINE __m128i Spaces16(__m128i v) {
    if constexpr (kTo - kFrom == 1) {
        return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(kSpaces[kFrom])));
    } else {
        // With at least two entries left, the middle lies strictly between the ends, so neither
        // half is empty and the recursion ends at single entries.
        constexpr std::size_t kMiddle = (kFrom + kTo) / 2;
        return _mm_or_si128(Spaces16<kFrom, kMiddle>(v), Spaces16<kMiddle, kTo>(v));
    }
}

// Whether each unit or byte lies in one of kAlnumRanges [kFrom, kTo).
template <std::size_t kFrom = 0, std::size_t kTo = kAlnumRanges.size()>
PENNWICK_INLINE __m128i Alnum16(__m128i v) {
    if constexpr (kTo - kFrom == 1) {
        constexpr AsciiRange r = kAlnumRanges[kFrom];
        // Setting the fold bits makes units that differ only there compare alike, so one range
        // test covers both forms. v is this call's own copy; the other ranges still see the unit
        // unfolded.
        if constexpr (r.fold != 0) v = _mm_or_si128(v, _mm_set1_epi16(r.fold));
        return InRange16(v, r.low, r.span);
    } else {
        constexpr std::size_t kMiddle = (kFrom + kTo) / 2;
        return _mm_or_si128(Alnum16<kFrom, kMiddle>(v), Alnum16<kMiddle, kTo>(v));
    }
}
template <std::size_t kFrom = 0, std::size_t kTo = kAlnumRanges.size()>
PENNWICK_INLINE __m128i Alnum8(__m128i v) {
    if constexpr (kTo - kFrom == 1) {
        constexpr AsciiRange r = kAlnumRanges[kFrom];
        if constexpr (r.fold != 0) v = _mm_or_si128(v, _mm_set1_epi8(r.fold));
        return InRange8(v, r.low, r.span);
    } else {
        constexpr std::size_t kMiddle = (kFrom + kTo) / 2;
        return _mm_or_si128(Alnum8<kFrom, kMiddle>(v), Alnum8<kMiddle, kTo>(v));
    }
}

// Stateless kernels, passed to the front ends as their Isa parameter. There is no Breaks8 here, so
// FindBreaks takes its masks for a full block from Raw8.
struct Sse2 {
    PENNWICK_INLINE static std::size_t Ones(std::uint64_t mask) { return CountBits(mask); }

    // Reads 32 units at p, which needs no alignment; bit i of each mask stands for p[i].
    PENNWICK_INLINE static Utf16Raw Raw16(const char16_t* p) {
        __m128i v[4];
        for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * i));
        const auto eq = [&](char16_t c) {
            const __m128i s = _mm_set1_epi16(static_cast<short>(c));
            return Bits16(_mm_cmpeq_epi16(v[0], s), _mm_cmpeq_epi16(v[1], s), _mm_cmpeq_epi16(v[2], s),
                          _mm_cmpeq_epi16(v[3], s));
        };
        // The masks are matched to the fields of Utf16Raw by position, so their order here must
        // follow its declaration.
        return {Bits16(Spaces16(v[0]), Spaces16(v[1]), Spaces16(v[2]), Spaces16(v[3])), eq(kBlank), eq(0x0D),
                eq(0x0A), Bits16(Alnum16(v[0]), Alnum16(v[1]), Alnum16(v[2]), Alnum16(v[3]))};
    }

    // Reads a full 64 bytes, so Classify and FindBreaks call it only for whole blocks and give
    // shorter ones to ScalarRaw.
    PENNWICK_INLINE static Utf8Raw Raw8(const unsigned char* p) {
        __m128i v[4];
        for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto each = [&](auto f) { return Bits8(f(v[0]), f(v[1]), f(v[2]), f(v[3])); };
        const auto eq = [&](unsigned char c) {
            return each([&](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(c))); });
        };
        Utf8Raw r;
        r.blank = eq(kBlank);
        r.cr = eq(0x0D);
        r.lf = eq(0x0A);
        r.nul = eq(0x00);
        r.asciiSpaces = 0;
        for (const unsigned char c : kAsciiSpaces) r.asciiSpaces |= eq(c);
        for (std::size_t j = 0; j < kWideSpaceBytes.size(); ++j) r.wide[j] = eq(kWideSpaceBytes[j]);
        r.alnum = each([](__m128i x) { return Alnum8(x); });
        // SSE2 compares bytes as signed: continuations 0x80 to 0xBF are -128 to -65, the only
        // values below -64.
        r.continuation = each([](__m128i x) { return _mm_cmplt_epi8(x, _mm_set1_epi8(-64)); });
        r.fourByte = each([](__m128i x) {
            // As signed bytes 0xF0 to 0xFF are -16 to -1; the second compare keeps ASCII out.
            // Bytes that can't lead a valid sequence, such as 0xFF, are marked too.
            return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-17)), _mm_cmplt_epi8(x, _mm_setzero_si128()));
        });
        // No compare is needed, as the top bit Bits8 collects is itself the sign of a non-ASCII
        // byte.
        r.high = each([](__m128i x) { return x; });
        return r;
    }

    PENNWICK_INLINE static char16_t* Compress16(char16_t* out, const char16_t* p, unsigned drop) {
        // A set bit in drop leaves out the unit at that place. The vector path below copies all
        // eight units unchanged, so it is right only when drop is zero.
        if (drop != 0) return CompressScalar(out, p, 8, drop);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        return out + 8;
    }
    PENNWICK_INLINE static unsigned char* Compress8(unsigned char* out, const unsigned char* p, unsigned drop) {
        if (drop != 0) return CompressScalar(out, p, 8, drop);
        // The low-half load and store touch exactly eight bytes, so nothing past p + 8 is read or
        // past out + 8 written.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        return out + 8;
    }
};
static_assert(KernelSet<Sse2>);

}  // namespace

}  // namespace pennwick::detail

#endif
