// The layouts in one linear pass that writes the result, after a look at the
// text up to its second line break; when the result might pass the length
// limit, a counting pass over the whole text comes first.
#include "format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define PENNWICK_HAVE_SSE2 1
#endif

// AVX2 is used when the processor has it. GCC and clang compile the AVX2
// functions for that target only; MSVC takes the intrinsics as they are.
#if PENNWICK_HAVE_SSE2
#include <immintrin.h>
#define PENNWICK_HAVE_AVX2 1
#if defined(__GNUC__) || defined(__clang__)
#define PENNWICK_TARGET_AVX2 __attribute__((target("avx2,popcnt")))
#define PENNWICK_FLATTEN __attribute__((flatten))
#else
#define PENNWICK_TARGET_AVX2
#define PENNWICK_FLATTEN
#endif
#if defined(_MSC_VER)
#include <intrin.h>  // __cpuid, for MSVC and clang-cl
#endif
#endif

TextTooLongError::TextTooLongError()
    : std::length_error("text would be longer than 2147483647 UTF-16 code units") {}

std::u16string FormatForQQZone(std::u16string_view text) {
    return detail::Format(text, detail::Layout::QQZone);
}

std::u16string FormatForBlog(std::u16string_view text) {
    return detail::Format(text, detail::Layout::Blog);
}

namespace detail {
namespace {

constexpr char16_t kCR = 0x000D;
constexpr char16_t kLF = 0x000A;
constexpr std::uint64_t kTitlePrefix = 48;
constexpr std::uint64_t kShortLine = 20;

// Space, tab, no-break space and ideographic space are dropped; CR may begin a
// line break. Everything else is copied as it stands.
constexpr bool IsSpaceLike(char16_t c) {
    return c == 0x0020 || c == 0x0009 || c == 0x00A0 || c == 0x3000;
}

// The text is scanned in blocks of 32 code units. A block comes as masks, one
// bit per unit, lowest bit first: the space-like units, the CRs and the LFs.
constexpr std::size_t kBlock = 32;

struct Masks {
    std::uint32_t spaces;
    std::uint32_t crs;
    std::uint32_t lfs;
};

constexpr std::uint32_t LowBits(std::size_t n) {
    return n >= kBlock ? ~std::uint32_t{0} : (std::uint32_t{1} << n) - 1;
}

// Portable: without a popcount instruction in the target, std::popcount
// becomes a library call.
constexpr std::size_t CountBits(std::uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return static_cast<std::size_t>((v * 0x01010101u) >> 24);
}

// Bits [from, to) of a block's mask, moved down to bit 0.
constexpr std::uint32_t Slice(std::uint32_t mask, std::size_t from, std::size_t to) {
    return (mask >> from) & LowBits(to - from);
}

Masks ScanScalar(const char16_t* p, std::size_t n) {
    Masks m{0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        if (IsSpaceLike(p[i])) m.spaces |= std::uint32_t{1} << i;
        if (p[i] == kCR) m.crs |= std::uint32_t{1} << i;
        if (p[i] == kLF) m.lfs |= std::uint32_t{1} << i;
    }
    return m;
}

// Copies n units (at most 32) less the ones whose bit is set in drop. Each
// unit is written and the output moves on only for a kept one, so a dropped
// unit is overwritten by what comes next.
inline char16_t* CompressScalar(char16_t* out, const char16_t* p, std::size_t n, std::uint32_t drop) {
    for (std::size_t i = 0; i < n; ++i) {
        *out = p[i];
        out += 1 - ((drop >> i) & 1);
    }
    return out;
}

// The ways to scan and compress, all giving the same result: the portable
// one, SSE2 (every x86-64 processor, and the 32-bit Windows build's minimum),
// and AVX2.
struct Portable {
    static std::size_t Ones(std::uint32_t mask) { return CountBits(mask); }
    static Masks Scan(const char16_t* p, std::size_t n) { return ScanScalar(p, n); }
    static char16_t* Compress8(char16_t* out, const char16_t* p, std::uint32_t drop) {
        if (drop != 0) return CompressScalar(out, p, 8, drop);
        std::memcpy(out, p, 8 * sizeof(char16_t));
        return out + 8;
    }
};

#if PENNWICK_HAVE_SSE2
struct Sse2 {
    static std::size_t Ones(std::uint32_t mask) { return CountBits(mask); }
    static Masks Scan(const char16_t* p, std::size_t n) {
        if (n < kBlock) return ScanScalar(p, n);  // the text's last, short block
        const __m128i space = _mm_set1_epi16(0x0020);
        const __m128i tab = _mm_set1_epi16(0x0009);
        const __m128i nbsp = _mm_set1_epi16(0x00A0);
        const __m128i ideographic = _mm_set1_epi16(0x3000);
        const __m128i cr = _mm_set1_epi16(kCR);
        const __m128i lf = _mm_set1_epi16(kLF);
        __m128i spaces[4];
        __m128i crs[4];
        __m128i lfs[4];
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * i));
            const __m128i a = _mm_or_si128(_mm_cmpeq_epi16(v, space), _mm_cmpeq_epi16(v, tab));
            const __m128i b = _mm_or_si128(_mm_cmpeq_epi16(v, nbsp), _mm_cmpeq_epi16(v, ideographic));
            spaces[i] = _mm_or_si128(a, b);
            crs[i] = _mm_cmpeq_epi16(v, cr);
            lfs[i] = _mm_cmpeq_epi16(v, lf);
        }
        // Each compare gives 0 or -1 per unit; packing to bytes keeps that,
        // and the byte mask is then one bit per unit.
        const auto bits = [](const __m128i* v) {
            const auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(v[0], v[1])));
            const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(v[2], v[3])));
            return low | (high << 16);
        };
        return {bits(spaces), bits(crs), bits(lfs)};
    }
    static char16_t* Compress8(char16_t* out, const char16_t* p, std::uint32_t drop) {
        return Portable::Compress8(out, p, drop);
    }
};
#endif

#if PENNWICK_HAVE_AVX2
// For each mask of dropped units, the byte shuffle that moves the kept units
// of eight to the front, and how many there are.
struct CompressTable {
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> shuffle{};
    std::array<std::uint8_t, 256> kept{};

    constexpr CompressTable() {
        for (std::size_t drop = 0; drop < 256; ++drop) {
            std::size_t to = 0;
            for (std::size_t unit = 0; unit < 8; ++unit) {
                if ((drop >> unit) & 1) continue;
                shuffle[drop][2 * to] = static_cast<std::uint8_t>(2 * unit);
                shuffle[drop][2 * to + 1] = static_cast<std::uint8_t>(2 * unit + 1);
                ++to;
            }
            kept[drop] = static_cast<std::uint8_t>(to);
            for (std::size_t byte = 2 * to; byte < 16; ++byte) shuffle[drop][byte] = 0x80;
        }
    }
};
constexpr CompressTable kCompress;

struct Avx2 {
    // Every processor with AVX2 has POPCNT as well.
    PENNWICK_TARGET_AVX2 static std::size_t Ones(std::uint32_t mask) {
        return static_cast<std::size_t>(std::popcount(mask));
    }
    PENNWICK_TARGET_AVX2 static __m256i Spaces(__m256i v) {
        const __m256i a = _mm256_or_si256(_mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x0020)),
                                          _mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x0009)));
        const __m256i b = _mm256_or_si256(_mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x00A0)),
                                          _mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x3000)));
        return _mm256_or_si256(a, b);
    }
    // Packing works within each 128-bit half; the permute puts the 64-bit
    // quarters back in text order before the byte mask is taken.
    PENNWICK_TARGET_AVX2 static std::uint32_t Bits(__m256i a, __m256i b) {
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(packed));
    }
    PENNWICK_TARGET_AVX2 static Masks Scan(const char16_t* p, std::size_t n) {
        if (n < kBlock) return ScanScalar(p, n);
        const __m256i cr = _mm256_set1_epi16(kCR);
        const __m256i lf = _mm256_set1_epi16(kLF);
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
        return {Bits(Spaces(v0), Spaces(v1)), Bits(_mm256_cmpeq_epi16(v0, cr), _mm256_cmpeq_epi16(v1, cr)),
                Bits(_mm256_cmpeq_epi16(v0, lf), _mm256_cmpeq_epi16(v1, lf))};
    }
    PENNWICK_TARGET_AVX2 static char16_t* Compress8(char16_t* out, const char16_t* p, std::uint32_t drop) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kCompress.shuffle[drop].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(units, shuffle));
        return out + kCompress.kept[drop];
    }
};

bool HasAvx2() {
#if defined(__GNUC__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else  // MSVC and clang-cl: the processor's features, and whether the system saves the 256-bit registers
    int info[4];
    __cpuid(info, 0);
    if (info[0] < 7) return false;
    __cpuid(info, 1);
    const bool popcnt = (info[2] & (1 << 23)) != 0;
    const bool osSavesYmm = (info[2] & (1 << 27)) != 0 && (_xgetbv(0) & 6) == 6;
    __cpuidex(info, 7, 0);
    return popcnt && osSavesYmm && (info[1] & (1 << 5)) != 0;
#endif
}
#endif

// A fresh result of many megabytes costs more in page faults than in
// formatting: on Linux, ask for transparent huge pages before it is first
// touched (they are granted where the system's policy is "madvise" or
// "always"). Elsewhere, and when refused, it is ordinary memory.
void AdviseLargePages([[maybe_unused]] void* buffer, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    if (bytes < 2 * kHugePage) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(kHugePage - 1);
    if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// Walks the text as the layouts see it: space-like units gone, every run of
// CR LF pairs (with nothing but space-like units between them) one Break().
//
// Most blocks hold no CR, or only CRs with their LF right behind in the same
// block. Such a block is worked out from its masks alone and handed to the
// sink whole, with the units to drop and the pairs that start a line break
// (a sink that needs each break on its own says so with WantsEachBreak()).
// Any other CR stops the block scan: whether it pairs with an LF is seen by
// looking past the space-like units behind it. The walk stops early when the
// sink is Finished(), and tells it Finish() when it reaches the text's end.
template <class Simd, class Sink>
void Walk(std::u16string_view text, Sink& sink) {
    const char16_t* const s = text.data();
    const std::size_t n = text.size();
    bool afterBreak = false;  // nothing kept since the last Break()
    const auto kept = [&](std::size_t at, std::size_t count, std::uint32_t drop) {
        if (count == 0) return;
        if (drop != LowBits(count)) afterBreak = false;
        sink.Kept(s + at, count, drop);
    };

    std::size_t block = 0;
    while (block < n) {
        if (sink.Finished()) return;
        const std::size_t size = std::min(kBlock, n - block);
        const Masks m = Simd::Scan(s + block, size);
        const std::uint32_t pairs = m.crs & (m.lfs >> 1);  // CRs with their LF right behind
        if (m.crs == pairs && !sink.WantsEachBreak()) {
            const std::uint32_t units = LowBits(size) & ~m.spaces;  // all that is not space-like
            const std::uint32_t pairLfs = pairs << 1;
            const std::uint32_t others = units & ~pairs & ~pairLfs;
            // A pair starts a line break when the unit before it, space-like
            // units skipped, is one of the others (or was, before the block).
            // Adding a bit just above each of the others to the space mask
            // carries it over the spaces to that next unit.
            const std::uint64_t carried =
                (std::uint64_t{m.spaces} + ((std::uint64_t{others} << 1) | (afterBreak ? 0 : 1))) &
                ~std::uint64_t{m.spaces};
            sink.Block(s + block, size, m.spaces | pairs | pairLfs, static_cast<std::uint32_t>(carried) & pairs);
            if (units != 0) afterBreak = ((pairLfs >> (31 - std::countl_zero(units))) & 1) != 0;
            block += size;
            continue;
        }
        std::size_t done = 0;  // units of the block handed on so far
        std::size_t next = block + size;
        for (std::uint32_t crs = m.crs; crs != 0;) {
            const auto bit = static_cast<std::size_t>(std::countr_zero(crs));
            kept(block + done, bit - done, Slice(m.spaces, done, bit));
            const std::size_t cr = block + bit;
            std::size_t after = cr + 1;
            while (after < n && IsSpaceLike(s[after])) ++after;
            std::size_t resume = cr + 1;
            if (after < n && s[after] == kLF) {
                if (!afterBreak) sink.Break();
                afterBreak = true;
                resume = after + 1;
            } else {
                sink.Unit(kCR);
                afterBreak = false;
            }
            if (resume >= block + size) {
                next = resume;
                done = size;
                break;
            }
            done = resume - block;
            crs &= ~LowBits(done);
        }
        if (done < size) kept(block + done, size - done, Slice(m.spaces, done, size));
        block = next;
    }
    sink.Finish();
}

// Counts the result: all of it, or only as far as the second line break.
template <class Simd>
struct Counter {
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    enum Extent { kWholeText, kTwoBreaks };

    explicit Counter(Extent extent) : extent(extent) {}

    Extent extent;
    bool ended = false;        // the walk reached the end of the text
    std::uint64_t units = 0;   // kept code units, line breaks not counted
    std::uint64_t breaks = 0;  // line breaks after collapsing
    std::uint64_t firstBreakAt = kNone;
    std::uint64_t secondBreakAt = kNone;

    bool Complete() const { return ended; }
    bool Finished() const { return extent == kTwoBreaks && breaks >= 2; }
    // Until the second break is placed, each one comes on its own.
    bool WantsEachBreak() const { return breaks < 2; }
    void Block(const char16_t*, std::size_t n, std::uint32_t drop, std::uint32_t breakAt) {
        units += n - Simd::Ones(drop);
        breaks += Simd::Ones(breakAt);
    }
    void Kept(const char16_t*, std::size_t n, std::uint32_t drop) { units += n - Simd::Ones(drop); }
    void Unit(char16_t) { ++units; }
    void Break() {
        if (breaks == 0) firstBreakAt = units;
        else if (breaks == 1) secondBreakAt = units;
        ++breaks;
    }
    void Finish() { ended = true; }
};

// Writes the layout into a small buffer that stays in the cache and appends
// it to the result a few thousand units at a time, so that the result's
// memory is written once, in order, and never filled first.
template <class Simd>
class Writer {
public:
    Writer(std::u16string& result, std::u16string_view text, std::size_t indent, bool dropOpening)
        : result_(result), textEnd_(text.data() + text.size()), indent_(indent), dropNextLineBreak_(dropOpening) {}

    static constexpr bool WantsEachBreak() { return false; }
    static constexpr bool Finished() { return false; }

    // A block whose pairs at breakAt each become a line break; every pair's
    // CR and LF are in drop.
    void Block(const char16_t* p, std::size_t n, std::uint32_t drop, std::uint32_t breakAt) {
        if ((drop | breakAt) == 0) {
            if (plainLength_ == 0) plain_ = p;
            plainLength_ += n;
            return;
        }
        MakeRoom();
        // Each stretch between breaks is the whole block with the units
        // outside the stretch dropped too, so that it is compressed in whole
        // groups of eight whatever its length.
        std::uint32_t before = 0;  // units already written
        for (; breakAt != 0; breakAt &= breakAt - 1) {
            const std::uint32_t upTo = LowBits(static_cast<std::size_t>(std::countr_zero(breakAt)));
            Compress(p, n, drop | before | ~upTo);
            LineBreak();
            before = upTo;
        }
        Compress(p, n, drop | before);
    }
    void Kept(const char16_t* p, std::size_t n, std::uint32_t drop) {
        MakeRoom();
        Compress(p, n, drop);
    }
    void Unit(char16_t c) {
        MakeRoom();
        *out_++ = c;
    }
    void Break() {
        MakeRoom();
        LineBreak();
    }
    void Finish() {
        MakeRoom();
        Drain();
    }

private:
    // One call writes at most a block's units and sixteen line breaks, and a
    // group of eight or a line break is stored whole, a little past its end.
    static constexpr std::size_t kBuffer = 4096;
    static constexpr std::size_t kMostPerCall = kBlock + 16 * 10 + 10;

    // Before anything is written: the plain stretch held back goes first,
    // and the buffer is emptied if it may not hold another call's output.
    void MakeRoom() {
        if (plainLength_ != 0) {
            Drain();
            Append(plain_, plainLength_);
            plainLength_ = 0;
        } else if (out_ - buffer_ >= static_cast<std::ptrdiff_t>(kBuffer)) {
            Drain();
        }
    }
    void Drain() {
        Append(buffer_, static_cast<std::size_t>(out_ - buffer_));
        out_ = buffer_;
    }
    void Append(const char16_t* p, std::size_t n) {
        if (result_.capacity() - result_.size() < n) Grow(n);
        result_.append(p, n);
    }
    // Twice the room, and on fresh memory asked for in large pages as the
    // first room was.
    void Grow(std::size_t n) {
        const std::size_t most = result_.max_size();
        if (n > most - result_.size()) throw std::bad_alloc();
        const std::size_t twice = result_.capacity() > most / 2 ? most : 2 * result_.capacity();
        std::u16string larger;
        larger.reserve(std::max(twice, result_.size() + n));
        AdviseLargePages(larger.data(), larger.capacity() * sizeof(char16_t));
        larger.append(result_);
        result_.swap(larger);
    }
    // Eight units at a time, also for the last few of a piece: the units
    // past its end are read (when the text goes on) and dropped.
    void Compress(const char16_t* p, std::size_t n, std::uint32_t drop) {
        if (n == kBlock) {  // a whole block: four groups, all inside the text
            out_ = Simd::Compress8(out_, p, drop & 0xFF);
            out_ = Simd::Compress8(out_, p + 8, (drop >> 8) & 0xFF);
            out_ = Simd::Compress8(out_, p + 16, (drop >> 16) & 0xFF);
            out_ = Simd::Compress8(out_, p + 24, drop >> 24);
            return;
        }
        for (std::size_t at = 0; at < n; at += 8) {
            const std::size_t count = std::min<std::size_t>(8, n - at);
            const std::uint32_t bits = ((drop >> at) | ~LowBits(count)) & 0xFF;
            out_ = textEnd_ - (p + at) >= 8 ? Simd::Compress8(out_, p + at, bits)
                                            : CompressScalar(out_, p + at, count, bits);
        }
    }
    // CR LF and the indent, stored whole (eight spaces, of which the blog
    // layout keeps four).
    void LineBreak() {
        if (dropNextLineBreak_) {
            dropNextLineBreak_ = false;
            out_ = std::fill_n(out_, indent_, u' ');
            return;
        }
        static constexpr char16_t kBreak[2 + 8] = {kCR, kLF, u' ', u' ', u' ', u' ', u' ', u' ', u' ', u' '};
        std::memcpy(out_, kBreak, sizeof kBreak);
        out_ += 2 + indent_;
    }

    std::u16string& result_;
    const char16_t* textEnd_;
    std::size_t indent_;
    bool dropNextLineBreak_;
    char16_t buffer_[kBuffer + kMostPerCall];
    char16_t* out_ = buffer_;
    // Whole blocks with nothing to drop and no break, not yet copied: long
    // stretches of plain text go out in one copy.
    const char16_t* plain_ = nullptr;
    std::size_t plainLength_ = 0;
};

// No unit grows into more than five: CR LF, two units, becomes CR LF and an
// indent of at most eight.
constexpr std::uint64_t kMostGrowth = 5;

template <class Simd>
std::u16string FormatWith(std::u16string_view text, Layout layout, std::uint64_t maxLength) {
    const std::uint64_t indent = layout == Layout::QQZone ? 8 : 4;
    // What decides the layout's start is the text up to its second line
    // break. When even the longest possible result is within the limit, that
    // is all that is read before writing; otherwise the whole text is
    // counted first, so that a result too long is refused before any of it
    // is written.
    const bool mayBeTooLong = maxLength < kTitlePrefix || (maxLength - kTitlePrefix) / kMostGrowth < text.size();
    Counter<Simd> count(mayBeTooLong ? Counter<Simd>::kWholeText : Counter<Simd>::kTwoBreaks);
    Walk<Simd>(text, count);

    const bool dropOpening = layout == Layout::Blog && count.firstBreakAt == 0;
    // Index of the first CR LF in the indented text, or kNone.
    std::uint64_t firstLineEnd = count.firstBreakAt;
    if (dropOpening) {
        firstLineEnd = count.secondBreakAt == Counter<Simd>::kNone ? Counter<Simd>::kNone
                                                                   : indent + count.secondBreakAt;
    }
    const bool prefix = firstLineEnd == Counter<Simd>::kNone || firstLineEnd < kShortLine;

    // The exact length when the whole text was counted; otherwise room for
    // an article's usual growth, more being added as it is needed.
    std::uint64_t room = text.size() + text.size() / 8 + kTitlePrefix;
    if (count.Complete()) {
        room = count.units + count.breaks * (2 + indent) - (dropOpening ? 2 : 0) + (prefix ? kTitlePrefix : 0);
        if (room > maxLength) throw TextTooLongError();
    }
    // A 32-bit process cannot hold every text the limit allows: that is a
    // shortage of memory, not a text too long.
    if (room > std::u16string().max_size()) throw std::bad_alloc();

    std::u16string result;
    result.reserve(static_cast<std::size_t>(room));
    AdviseLargePages(result.data(), result.capacity() * sizeof(char16_t));
    if (prefix) result.append(kTitlePrefix, u' ');
    Writer<Simd> writer(result, text, static_cast<std::size_t>(indent), dropOpening);
    Walk<Simd>(text, writer);
    // A text that shrinks a lot (one of mostly spaces, say) should not keep
    // the room it was given.
    if (result.capacity() / 2 > result.size()) result.shrink_to_fit();
    return result;
}

#if PENNWICK_HAVE_AVX2
// The whole formatter compiled for AVX2, everything it calls inlined, so that
// its scans and copies are inlined into the walk.
PENNWICK_TARGET_AVX2 PENNWICK_FLATTEN std::u16string FormatAvx2(std::u16string_view text, Layout layout,
                                               std::uint64_t maxLength) {
    return FormatWith<Avx2>(text, layout, maxLength);
}
#endif

}  // namespace

bool Supported(Scanner scanner) {
    switch (scanner) {
    case Scanner::Portable:
    case Scanner::Best:
        return true;
    case Scanner::Sse2:
#if PENNWICK_HAVE_SSE2
        return true;
#else
        return false;
#endif
    case Scanner::Avx2:
#if PENNWICK_HAVE_AVX2
        return HasAvx2();
#else
        return false;
#endif
    }
    return false;
}

std::u16string Format(std::u16string_view text, Layout layout, std::uint64_t maxLength, Scanner scanner) {
    if (scanner == Scanner::Best) {
        static const bool avx2 = Supported(Scanner::Avx2);
        scanner = avx2 ? Scanner::Avx2 : Supported(Scanner::Sse2) ? Scanner::Sse2 : Scanner::Portable;
    }
    switch (scanner) {
#if PENNWICK_HAVE_AVX2
    case Scanner::Avx2:
        return FormatAvx2(text, layout, maxLength);
#endif
#if PENNWICK_HAVE_SSE2
    case Scanner::Sse2:
        return FormatWith<Sse2>(text, layout, maxLength);
#endif
    default:
        return FormatWith<Portable>(text, layout, maxLength);
    }
}

}  // namespace detail
