// The kernels in AVX-512 (F, BW, VL, VBMI2), chosen at run time where the
// processor and the system have them: a block is one register, its masks go
// straight to mask registers, and a whole block is compressed in a register
// and stored once. GCC and clang compile these functions alone for AVX-512;
// MSVC takes the intrinsics as they are.
#pragma once

#include "blocks.h"
#include "characters.h"
#include "sets/kernel_set.h"
#include "sets/kernels.h"
#include "sets/utf8_tables.h"

#if PENNWICK_AVX512
#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <utility>

// A value the compiler may not reason about, so that work meant to be done
// whatever the value is not made a branch on it.
#if defined(__GNUC__) || defined(__clang__)
#define PENNWICK_OPAQUE(v) __asm__("" : "+r"(v))
#else
#define PENNWICK_OPAQUE(v) static_cast<void>(v)
#endif

#if defined(__GNUC__) || defined(__clang__)
#define PENNWICK_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt,bmi,bmi2")))
#else
#define PENNWICK_TARGET_AVX512
#endif

namespace pennwick::detail {
namespace {

// The 16 bytes in each 128-bit lane. (The masked forms of the broadcast and
// the permute below, with every lane kept, are the same instructions; GCC 12
// warns of an uninitialised value in the others.)
PENNWICK_TARGET_AVX512 inline __m512i Lanes(__m128i bytes) { return _mm512_maskz_broadcast_i32x4(0xFFFF, bytes); }

// A table of sixteen bytes in each lane, for a lookup by byte shuffle.
template <std::size_t... I>
PENNWICK_TARGET_AVX512 inline __m512i Table(const utf8_tables::Table& t, std::index_sequence<I...>) {
    return Lanes(_mm_setr_epi8(t[I]...));
}
PENNWICK_TARGET_AVX512 inline __m512i Table(const utf8_tables::Table& t) {
    return Table(t, std::make_index_sequence<16>());
}

// Non-zero bytes where UTF-8 goes wrong in the 64 bytes of input, by the
// tables of utf8_tables.h. before holds the 16 bytes before input in its last
// lane; one permute puts them ahead of the input's lanes.
PENNWICK_TARGET_AVX512 inline __m512i Utf8Check(__m512i input, __m512i before) {
    const __m512i low4 = _mm512_set1_epi8(0x0F);
    const __m512i lanesBefore = _mm512_maskz_alignr_epi64(0xFF, input, before, 6);
    const __m512i prev1 = _mm512_alignr_epi8(input, lanesBefore, 15);
    const __m512i prev2 = _mm512_alignr_epi8(input, lanesBefore, 14);
    const __m512i prev3 = _mm512_alignr_epi8(input, lanesBefore, 13);
    const __m512i byte1High = _mm512_shuffle_epi8(Table(utf8_tables::kByte1High),
                                                  _mm512_and_si512(_mm512_srli_epi16(prev1, 4), low4));
    const __m512i byte1Low = _mm512_shuffle_epi8(Table(utf8_tables::kByte1Low), _mm512_and_si512(prev1, low4));
    const __m512i byte2High = _mm512_shuffle_epi8(Table(utf8_tables::kByte2High),
                                                  _mm512_and_si512(_mm512_srli_epi16(input, 4), low4));
    // 0x80: the three ANDed.
    const __m512i special = _mm512_ternarylogic_epi32(byte1High, byte1Low, byte2High, 0x80);
    // 0xA8: (third | fourth) & 0x80.
    const __m512i third = _mm512_subs_epu8(prev2, _mm512_set1_epi8(utf8_tables::kThirdByteLead));
    const __m512i fourth = _mm512_subs_epu8(prev3, _mm512_set1_epi8(utf8_tables::kFourthByteLead));
    const __m512i must23 =
        _mm512_ternarylogic_epi32(third, fourth, _mm512_set1_epi8(static_cast<char>(0x80)), 0xA8);
    return _mm512_xor_si512(must23, special);
}

PENNWICK_TARGET_AVX512 inline std::uint32_t Eq16(__m512i v, char16_t c) {
    return _mm512_cmpeq_epi16_mask(v, _mm512_set1_epi16(static_cast<short>(c)));
}
PENNWICK_TARGET_AVX512 inline std::uint64_t Eq8(__m512i v, unsigned char c) {
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(c)));
}

// Whether each unit is one of kSpaces [kFrom, kTo).
template <std::size_t kFrom = 0, std::size_t kTo = kSpaces.size()>
PENNWICK_TARGET_AVX512 inline std::uint32_t Spaces16(__m512i v) {
    if constexpr (kTo - kFrom == 1) {
        return Eq16(v, kSpaces[kFrom]);
    } else {
        constexpr std::size_t kMiddle = (kFrom + kTo) / 2;
        return Spaces16<kFrom, kMiddle>(v) | Spaces16<kMiddle, kTo>(v);
    }
}
// Whether each unit or byte lies in one of kAlnumRanges [kFrom, kTo).
template <std::size_t kFrom = 0, std::size_t kTo = kAlnumRanges.size()>
PENNWICK_TARGET_AVX512 inline std::uint32_t Alnum16(__m512i v) {
    if constexpr (kTo - kFrom == 1) {
        constexpr AsciiRange r = kAlnumRanges[kFrom];
        if constexpr (r.fold != 0) v = _mm512_or_si512(v, _mm512_set1_epi16(r.fold));
        return _mm512_cmple_epu16_mask(_mm512_sub_epi16(v, _mm512_set1_epi16(r.low)), _mm512_set1_epi16(r.span));
    } else {
        constexpr std::size_t kMiddle = (kFrom + kTo) / 2;
        return Alnum16<kFrom, kMiddle>(v) | Alnum16<kMiddle, kTo>(v);
    }
}
template <std::size_t kFrom = 0, std::size_t kTo = kAlnumRanges.size()>
PENNWICK_TARGET_AVX512 inline std::uint64_t Alnum8(__m512i v) {
    if constexpr (kTo - kFrom == 1) {
        constexpr AsciiRange r = kAlnumRanges[kFrom];
        if constexpr (r.fold != 0) v = _mm512_or_si512(v, _mm512_set1_epi8(r.fold));
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(r.low)), _mm512_set1_epi8(r.span));
    } else {
        constexpr std::size_t kMiddle = (kFrom + kTo) / 2;
        return Alnum8<kFrom, kMiddle>(v) | Alnum8<kMiddle, kTo>(v);
    }
}

// The positions of the spaces of more than one byte in the 64 bytes at p
// (at[k] holds the bytes from p + k on), and in carry those they take in the
// next 64.
template <std::size_t kSpace>
PENNWICK_TARGET_AVX512 inline std::uint64_t WideSpaceAt(const __m512i* at, std::uint64_t& carry) {
    constexpr WideSpace kWide = kWideSpaces[kSpace];
    std::uint64_t starts = ~std::uint64_t{0};
    for (std::size_t k = 0; k < kWide.size; ++k) starts &= Eq8(at[k], kWideSpaceBytes[kWide.byte[k]]);
    std::uint64_t positions = 0;
    for (std::size_t k = 0; k < kWide.size; ++k) positions |= starts << k;
    for (std::size_t k = 1; k < kWide.size; ++k) carry |= starts >> (64 - k);
    return positions;
}
template <std::size_t... kSpace>
PENNWICK_TARGET_AVX512 inline std::uint64_t WideSpacesAt(const __m512i* at, std::uint64_t& carry,
                                                         std::index_sequence<kSpace...>) {
    return (WideSpaceAt<kSpace>(at, carry) | ...);
}

struct Avx512 {
    // Whether the 64 bytes at p are not UTF-8 going on from the 16 bytes
    // before them (a sequence left open at the end is not yet wrong).
    PENNWICK_TARGET_AVX512 static bool Utf8Invalid(const unsigned char* p, const unsigned char* before) {
        const __m512i input = _mm512_loadu_si512(p);
        const __m512i previous = Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(before)));
        const __m512i errors = Utf8Check(input, previous);
        return _mm512_test_epi8_mask(errors, errors) != 0;
    }

    PENNWICK_TARGET_AVX512 static std::size_t Ones(std::uint64_t mask) {
        return static_cast<std::size_t>(std::popcount(mask));
    }

    // UTF-16 in blocks of 64 units: two registers a block, so that the work
    // done once a block (settling it, moving the writer on) is halved.
    using Utf16Mask = std::uint64_t;

    PENNWICK_TARGET_AVX512 static Utf16RawOf<std::uint64_t> Raw16(const char16_t* p) {
        const Utf16Raw low = Raw16Half(p);
        const Utf16Raw high = Raw16Half(p + 32);
        const auto join = [](std::uint32_t a, std::uint32_t b) {
            return static_cast<std::uint64_t>(a) | (static_cast<std::uint64_t>(b) << 32);
        };
        return {join(low.spaces, high.spaces), join(low.blank, high.blank), join(low.cr, high.cr),
                join(low.lf, high.lf), join(low.alnum, high.alnum)};
    }
    PENNWICK_TARGET_AVX512 static Utf16Raw Raw16Half(const char16_t* p) {
        const __m512i v = _mm512_loadu_si512(p);
        return {Spaces16(v), Eq16(v, kBlank), Eq16(v, 0x0D), Eq16(v, 0x0A), Alnum16(v)};
    }

    PENNWICK_TARGET_AVX512 static Utf8Raw Raw8(const unsigned char* p) {
        const __m512i v = _mm512_loadu_si512(p);
        Utf8Raw r;
        r.blank = Eq8(v, kBlank);
        r.cr = Eq8(v, 0x0D);
        r.lf = Eq8(v, 0x0A);
        r.nul = _mm512_testn_epi8_mask(v, v);
        r.asciiSpaces = 0;
        for (const unsigned char c : kAsciiSpaces) r.asciiSpaces |= Eq8(v, c);
        for (std::size_t j = 0; j < kWideSpaceBytes.size(); ++j) r.wide[j] = Eq8(v, kWideSpaceBytes[j]);
        r.alnum = Alnum8(v);
        // 80 to BF: below -64 as signed bytes; F0 and above: F0 or more unsigned.
        r.continuation = _mm512_cmplt_epi8_mask(v, _mm512_set1_epi8(-64));
        r.fourByte = _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xF0)));
        r.high = _mm512_movepi8_mask(v);
        return r;
    }

    PENNWICK_TARGET_AVX512 static Utf8Breaks Breaks8(const unsigned char* p) {
        const __m512i v = _mm512_loadu_si512(p);
        return {Eq8(v, 0x0D), Eq8(v, 0x0A), _mm512_testn_epi8_mask(v, v), _mm512_movepi8_mask(v)};
    }

    // A whole block: compressed in a register and stored, only as far as
    // the units kept (a stretch between line breaks is often short, and a
    // whole register stored at any address mostly spans two cache lines).
    PENNWICK_TARGET_AVX512 static char16_t* CompressBlock16(char16_t* out, const char16_t* p, std::uint32_t drop) {
        const __m512i kept = _mm512_maskz_compress_epi16(~drop, _mm512_loadu_si512(p));
        const int count = std::popcount(~drop);
        _mm512_mask_storeu_epi16(out, static_cast<__mmask32>(LowBits<std::uint64_t>(static_cast<std::size_t>(count))), kept);
        return out + count;
    }
    PENNWICK_TARGET_AVX512 static unsigned char* CompressBlock8(unsigned char* out, const unsigned char* p,
                                                                std::uint64_t drop) {
        const __m512i kept = _mm512_maskz_compress_epi8(~drop, _mm512_loadu_si512(p));
        const int count = std::popcount(~drop);
        _mm512_mask_storeu_epi8(out, LowBits<std::uint64_t>(static_cast<std::size_t>(count)), kept);
        return out + count;
    }

    // Whole UTF-8 blocks laid out straight into the result. A block is
    // compressed once, in a register, keeping the first line break of each
    // run with the text; the register is stored, and for each line break its
    // indent after it and the register again, past the indents so far and
    // masked to the bytes after that break, each store over the end of the
    // one before. The first kStraightBreaks breaks take no branch (one
    // missing stores its indent past the block's end and the register with
    // an empty mask); more take a short loop.
    PENNWICK_TARGET_AVX512 static std::size_t WriteUtf8Blocks(Utf8Loop& s, const unsigned char* p, std::size_t n) {
        return s.lfBreaks ? WriteUtf8BlocksWith<true>(s, p, n) : WriteUtf8BlocksWith<false>(s, p, n);
    }

    static constexpr std::size_t kStraightBreaks = 2;

    template <bool kLfBreaks>
    PENNWICK_TARGET_AVX512 static std::size_t WriteUtf8BlocksWith(Utf8Loop& s, const unsigned char* p,
                                                                  std::size_t n) {
        constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
        constexpr std::uint64_t kAll = ~std::uint64_t{0};
        unsigned char* out = s.out;
        const unsigned char* const limit = s.limit;
        const __m256i indent = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.indent));
        const std::size_t step = s.indentBytes;
        bool afterBreak = s.afterBreak;
        bool pendingCr = s.pendingCr;
        std::uint64_t spill = s.spill;
        std::size_t at = 0;
        for (; at < n && out <= limit; at += 64) {
            const unsigned char* const b = p + at;
            // Ahead of the hardware's own prefetch, which stops at each 4 KiB page.
            _mm_prefetch(reinterpret_cast<const char*>(b) + 4096, _MM_HINT_T0);
            // The block, and from one and two bytes on: a space of three
            // bytes is three compares, and the two bytes after the block are
            // there to read.
            const __m512i v[3] = {_mm512_loadu_si512(b), _mm512_loadu_si512(b + 1), _mm512_loadu_si512(b + 2)};
            std::uint64_t carry = 0;
            std::uint64_t spaces =
                WideSpacesAt(v, carry, std::make_index_sequence<kWideSpaces.size()>()) | spill;
            for (const unsigned char c : kAsciiSpaces) spaces |= Eq8(v[0], c);
            const std::uint64_t lf = Eq8(v[0], 0x0A);
            std::uint64_t heads = lf, tails = 0, lastCr = 0, opening = 0;
            if constexpr (!kLfBreaks) {
                // A CR with anything but an LF behind it, or an LF missing
                // where the block before left a CR, is the rules' to settle.
                const std::uint64_t cr = Eq8(v[0], 0x0D);
                heads = cr & (lf >> 1);
                lastCr = cr & kTop & ~heads;
                if (((cr & ~heads & ~lastCr) | (pendingCr & ~lf & 1)) != 0) break;
                tails = heads << 1;
                // The LF opening the block ends a line break whose CR the
                // block before held back; it starts a break unless one came
                // just before, and then its CR goes first.
                if (pendingCr) {
                    tails |= 1;
                    opening = afterBreak ? 0 : 1;
                    afterBreak = true;
                    *out = '\r';
                    out += opening;
                }
            }
            const std::uint64_t units = ~spaces & ~lastCr;
            const std::uint64_t others = units & ~heads & ~tails;
            const std::uint64_t started = StartingBreaks(spaces, others, heads, afterBreak);
            const std::uint64_t ends = kLfBreaks ? started : (started << 1) | opening;  // each kept break's last byte
            const std::uint64_t keep = others | started | ends;
            // Whether the last byte kept is of a line break: the breaks' mask
            // and the others' are apart, so the one with the higher last bit
            // is the larger (both are empty only in a block of spaces).
            const std::uint64_t breakBytes = heads | tails;
            afterBreak = (breakBytes > others) | ((breakBytes == others) & afterBreak);
            pendingCr = lastCr != 0;
            spill = carry;

            const __m512i kept = _mm512_maskz_compress_epi8(keep, v[0]);
            const auto count = static_cast<unsigned>(std::popcount(keep));
            _mm512_storeu_si512(out, kept);
            std::uint64_t breaks = _pext_u64(ends, keep);  // in the kept bytes
            const std::uint64_t all = _bzhi_u64(kAll, count);
            unsigned char* to = out;
            out += count + static_cast<std::size_t>(std::popcount(ends)) * step;
            // Each break's indent goes just after it, and the register again
            // for the bytes above it; a break missing puts its indent 65
            // bytes on, past the block's end, and its mask is empty.
            for (std::size_t k = 0; k < kStraightBreaks; ++k) {
                std::uint64_t above = all & ~(breaks ^ (breaks - 1));
                PENNWICK_OPAQUE(above);  // a store to take whether its mask is empty or not, not a branch
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 1 + _tzcnt_u64(breaks)), indent);
                to += step;
                _mm512_mask_storeu_epi8(to, above, kept);
                breaks &= breaks - 1;
            }
            for (; breaks != 0; breaks &= breaks - 1) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 1 + _tzcnt_u64(breaks)), indent);
                to += step;
                _mm512_mask_storeu_epi8(to, all & ~(breaks ^ (breaks - 1)), kept);
            }
        }
        s.out = out;
        s.afterBreak = afterBreak;
        s.pendingCr = pendingCr;
        s.spill = spill;
        return at;
    }

    // Eight units or bytes, for the pieces of a block.
    PENNWICK_TARGET_AVX512 static char16_t* Compress16(char16_t* out, const char16_t* p, unsigned drop) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_maskz_compress_epi16(static_cast<__mmask8>(~drop), units));
        return out + 8 - std::popcount(drop & 0xFF);
    }
    PENNWICK_TARGET_AVX512 static unsigned char* Compress8(unsigned char* out, const unsigned char* p,
                                                           unsigned drop) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i kept = _mm_maskz_compress_epi8(static_cast<__mmask16>(~drop & 0xFF), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), kept);
        return out + 8 - std::popcount(drop & 0xFF);
    }
};
static_assert(KernelSet<Avx512>);

}  // namespace

}  // namespace pennwick::detail

#endif
