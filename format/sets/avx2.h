// The kernels in AVX2, chosen at run time where the processor has it. GCC and
// clang compile these functions alone for AVX2; MSVC takes the intrinsics as
// they are.
#pragma once

#include "blocks.h"
#include "characters.h"
#include "sets/kernel_set.h"
#include "sets/kernels.h"
#include "sets/utf8_tables.h"

#if PENNWICK_X86
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#if defined(__GNUC__) || defined(__clang__)
#define PENNWICK_TARGET_AVX2 __attribute__((target("avx2,popcnt")))
#else
#define PENNWICK_TARGET_AVX2
#endif

namespace pennwick::detail {
namespace {

// For each mask of dropped units of eight, the byte shuffle that moves the
// kept ones to the front (for 16-bit units, for bytes), and how many there
// are. Separate tables, so that a file holds only the ones it uses.
template <std::size_t kUnitBytes>
constexpr std::array<std::array<std::uint8_t, 16>, 256> CompressShuffles() {
    std::array<std::array<std::uint8_t, 16>, 256> table{};
    for (std::size_t drop = 0; drop < 256; ++drop) {
        std::size_t to = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            if ((drop >> i) & 1) continue;
            for (std::size_t b = 0; b < kUnitBytes; ++b) {
                table[drop][kUnitBytes * to + b] = static_cast<std::uint8_t>(kUnitBytes * i + b);
            }
            ++to;
        }
        for (std::size_t b = kUnitBytes * to; b < 16; ++b) table[drop][b] = 0x80;
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> KeptCounts() {
    std::array<std::uint8_t, 256> kept{};
    for (std::size_t drop = 0; drop < 256; ++drop) kept[drop] = static_cast<std::uint8_t>(8 - std::popcount(drop));
    return kept;
}
alignas(16) constexpr auto kShuffleUnits = CompressShuffles<2>();
alignas(16) constexpr auto kShuffleBytes = CompressShuffles<1>();
constexpr auto kKept = KeptCounts();

// Whether each element lies in [low, low + span], unsigned.
PENNWICK_TARGET_AVX2 inline __m256i InRange16(__m256i v, short low, short span) {
    return _mm256_cmpeq_epi16(
        _mm256_subs_epu16(_mm256_sub_epi16(v, _mm256_set1_epi16(low)), _mm256_set1_epi16(span)),
        _mm256_setzero_si256());
}
PENNWICK_TARGET_AVX2 inline __m256i InRange8(__m256i v, char low, char span) {
    return _mm256_cmpeq_epi8(_mm256_subs_epu8(_mm256_sub_epi8(v, _mm256_set1_epi8(low)), _mm256_set1_epi8(span)),
                             _mm256_setzero_si256());
}

// Packing works within each 128-bit half; the permute puts the 64-bit
// quarters back in text order before the byte mask is taken.
PENNWICK_TARGET_AVX2 inline std::uint32_t Bits16(__m256i a, __m256i b) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(packed));
}
PENNWICK_TARGET_AVX2 inline std::uint64_t Bits8(__m256i a, __m256i b) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(a))) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(b))) << 32);
}

PENNWICK_TARGET_AVX2 inline std::uint32_t Eq16(__m256i v0, __m256i v1, char16_t c) {
    const __m256i s = _mm256_set1_epi16(static_cast<short>(c));
    return Bits16(_mm256_cmpeq_epi16(v0, s), _mm256_cmpeq_epi16(v1, s));
}
PENNWICK_TARGET_AVX2 inline std::uint64_t Eq8(__m256i v0, __m256i v1, unsigned char c) {
    const __m256i s = _mm256_set1_epi8(static_cast<char>(c));
    return Bits8(_mm256_cmpeq_epi8(v0, s), _mm256_cmpeq_epi8(v1, s));
}
// Whether each unit is one of kSpaces [kFrom, kTo).
template <std::size_t kFrom = 0, std::size_t kTo = kSpaces.size()>
PENNWICK_TARGET_AVX2 inline __m256i Spaces16(__m256i v) {
    if constexpr (kTo - kFrom == 1) {
        return _mm256_cmpeq_epi16(v, _mm256_set1_epi16(static_cast<short>(kSpaces[kFrom])));
    } else {
        constexpr std::size_t kMiddle = (kFrom + kTo) / 2;
        return _mm256_or_si256(Spaces16<kFrom, kMiddle>(v), Spaces16<kMiddle, kTo>(v));
    }
}
// Whether each unit or byte lies in one of kAlnumRanges [kFrom, kTo).
template <std::size_t kFrom = 0, std::size_t kTo = kAlnumRanges.size()>
PENNWICK_TARGET_AVX2 inline __m256i Alnum16(__m256i v) {
    if constexpr (kTo - kFrom == 1) {
        constexpr AsciiRange r = kAlnumRanges[kFrom];
        if constexpr (r.fold != 0) v = _mm256_or_si256(v, _mm256_set1_epi16(r.fold));
        return InRange16(v, r.low, r.span);
    } else {
        constexpr std::size_t kMiddle = (kFrom + kTo) / 2;
        return _mm256_or_si256(Alnum16<kFrom, kMiddle>(v), Alnum16<kMiddle, kTo>(v));
    }
}
template <std::size_t kFrom = 0, std::size_t kTo = kAlnumRanges.size()>
PENNWICK_TARGET_AVX2 inline __m256i Alnum8(__m256i v) {
    if constexpr (kTo - kFrom == 1) {
        constexpr AsciiRange r = kAlnumRanges[kFrom];
        if constexpr (r.fold != 0) v = _mm256_or_si256(v, _mm256_set1_epi8(r.fold));
        return InRange8(v, r.low, r.span);
    } else {
        constexpr std::size_t kMiddle = (kFrom + kTo) / 2;
        return _mm256_or_si256(Alnum8<kFrom, kMiddle>(v), Alnum8<kMiddle, kTo>(v));
    }
}
// 80 to BF: below -64 as signed bytes.
PENNWICK_TARGET_AVX2 inline __m256i Continuation(__m256i v) { return _mm256_cmpgt_epi8(_mm256_set1_epi8(-64), v); }
// F0 to FF: -16 to -1 as signed bytes.
PENNWICK_TARGET_AVX2 inline __m256i FourByteLead(__m256i v) {
    return _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8(-17)), _mm256_cmpgt_epi8(_mm256_setzero_si256(), v));
}

// A table of sixteen bytes in both halves, for a lookup by byte shuffle.
template <std::size_t... I>
PENNWICK_TARGET_AVX2 inline __m256i Table(const utf8_tables::Table& t, std::index_sequence<I...>) {
    return _mm256_setr_epi8(t[I]..., t[I]...);
}
PENNWICK_TARGET_AVX2 inline __m256i Table(const utf8_tables::Table& t) {
    return Table(t, std::make_index_sequence<16>());
}

// UTF-8 checked 32 bytes at a time by the tables of utf8_tables.h. prev
// holds the 32 bytes before.
PENNWICK_TARGET_AVX2 inline __m256i Utf8Check(__m256i input, __m256i prev) {
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    const __m256i before = _mm256_permute2x128_si256(prev, input, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(input, before, 15);
    const __m256i prev2 = _mm256_alignr_epi8(input, before, 14);
    const __m256i prev3 = _mm256_alignr_epi8(input, before, 13);
    const __m256i byte1High = _mm256_shuffle_epi8(Table(utf8_tables::kByte1High),
                                                  _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low4));
    const __m256i byte1Low = _mm256_shuffle_epi8(Table(utf8_tables::kByte1Low), _mm256_and_si256(prev1, low4));
    const __m256i byte2High = _mm256_shuffle_epi8(Table(utf8_tables::kByte2High),
                                                  _mm256_and_si256(_mm256_srli_epi16(input, 4), low4));
    const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(utf8_tables::kThirdByteLead));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(utf8_tables::kFourthByteLead));
    const __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(must23, special);
}

struct Avx2 {
    // A bit for each byte of the 64 where UTF-8 goes wrong, taking the bytes
    // before them as ASCII.
    PENNWICK_TARGET_AVX2 static std::uint64_t Utf8Errors(const unsigned char* p) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i zero = _mm256_setzero_si256();
        return ~Bits8(_mm256_cmpeq_epi8(Utf8Check(v0, zero), zero), _mm256_cmpeq_epi8(Utf8Check(v1, v0), zero));
    }

    // Every processor with AVX2 has POPCNT as well.
    PENNWICK_TARGET_AVX2 static std::size_t Ones(std::uint64_t mask) {
        return static_cast<std::size_t>(std::popcount(mask));
    }

    PENNWICK_TARGET_AVX2 static Utf16Raw Raw16(const char16_t* p) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
        return {Bits16(Spaces16(v0), Spaces16(v1)), Eq16(v0, v1, kBlank), Eq16(v0, v1, 0x0D), Eq16(v0, v1, 0x0A),
                Bits16(Alnum16(v0), Alnum16(v1))};
    }

    PENNWICK_TARGET_AVX2 static Utf8Raw Raw8(const unsigned char* p) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        Utf8Raw r;
        r.blank = Eq8(v0, v1, kBlank);
        r.cr = Eq8(v0, v1, 0x0D);
        r.lf = Eq8(v0, v1, 0x0A);
        r.nul = Eq8(v0, v1, 0x00);
        r.asciiSpaces = 0;
        for (const unsigned char c : kAsciiSpaces) r.asciiSpaces |= Eq8(v0, v1, c);
        for (std::size_t j = 0; j < kWideSpaceBytes.size(); ++j) r.wide[j] = Eq8(v0, v1, kWideSpaceBytes[j]);
        r.alnum = Bits8(Alnum8(v0), Alnum8(v1));
        r.continuation = Bits8(Continuation(v0), Continuation(v1));
        r.fourByte = Bits8(FourByteLead(v0), FourByteLead(v1));
        r.high = Bits8(v0, v1);
        return r;
    }

    PENNWICK_TARGET_AVX2 static char16_t* Compress16(char16_t* out, const char16_t* p, unsigned drop) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffleUnits[drop].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(units, shuffle));
        return out + kKept[drop];
    }
    PENNWICK_TARGET_AVX2 static unsigned char* Compress8(unsigned char* out, const unsigned char* p,
                                                         unsigned drop) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i shuffle = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kShuffleBytes[drop].data()));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, shuffle));
        return out + kKept[drop];
    }
};
static_assert(KernelSet<Avx2>);

}  // namespace

}  // namespace pennwick::detail

#endif
