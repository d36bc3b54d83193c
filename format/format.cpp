// The layouts in two linear passes: one counts the result, one writes it.
#include "format.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define PENNWICK_HAVE_SSE2 1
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

constexpr bool IsSpecial(char16_t c) { return c == kCR || IsSpaceLike(c); }

// The text is scanned in blocks of 32 code units; a block's specials (the
// space-like units and CR) come as one bit each, lowest bit first.
constexpr std::size_t kBlock = 32;

std::uint32_t SpecialMaskScalar(const char16_t* p, std::size_t n) {
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (IsSpecial(p[i])) mask |= std::uint32_t{1} << i;
    }
    return mask;
}

#if PENNWICK_HAVE_SSE2
inline std::uint32_t SpecialMask(const char16_t* p, std::size_t n) {
    if (n < kBlock) return SpecialMaskScalar(p, n);  // the text's last, short block
    const __m128i space = _mm_set1_epi16(0x0020);
    const __m128i tab = _mm_set1_epi16(0x0009);
    const __m128i nbsp = _mm_set1_epi16(0x00A0);
    const __m128i ideographic = _mm_set1_epi16(0x3000);
    const __m128i cr = _mm_set1_epi16(kCR);
    const auto eight = [&](const char16_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i a = _mm_or_si128(_mm_cmpeq_epi16(v, space), _mm_cmpeq_epi16(v, tab));
        const __m128i b = _mm_or_si128(_mm_cmpeq_epi16(v, nbsp), _mm_cmpeq_epi16(v, ideographic));
        return _mm_or_si128(_mm_or_si128(a, b), _mm_cmpeq_epi16(v, cr));
    };
    // Each compare gives 0 or -1 per unit; packing to bytes keeps that, and
    // the byte mask is then one bit per unit.
    const auto low = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(eight(p), eight(p + 8))));
    const auto high = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(eight(p + 16), eight(p + 24))));
    return low | (high << 16);
}
#else
std::uint32_t SpecialMask(const char16_t* p, std::size_t n) { return SpecialMaskScalar(p, n); }
#endif

// Walks the text as the layouts see it: space-like units gone, every run of
// CR LF pairs (with nothing but space-like units between them) one Break().
// A CR is held back until the next kept unit shows whether it pairs with an LF.
template <class Sink>
class Walker {
public:
    explicit Walker(Sink& sink) : sink_(sink) {}

    void Walk(std::u16string_view text) {
        const char16_t* const s = text.data();
        const std::size_t n = text.size();
        std::size_t kept = 0;  // first unit not yet handed on
        for (std::size_t block = 0; block < n; block += kBlock) {
            for (std::uint32_t mask = SpecialMask(s + block, std::min(kBlock, n - block)); mask != 0;
                 mask &= mask - 1) {
                const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(mask));
                Kept(s + kept, s + at);
                if (s[at] == kCR) Carriage();
                kept = at + 1;
            }
        }
        Kept(s + kept, s + n);
        if (pendingCR_) sink_.Unit(kCR);
    }

private:
    void Kept(const char16_t* p, const char16_t* end) {
        if (p == end) return;
        if (pendingCR_) {
            pendingCR_ = false;
            if (*p == kLF) {
                if (!afterBreak_) sink_.Break();
                afterBreak_ = true;
                if (++p == end) return;
            } else {
                sink_.Unit(kCR);
            }
        }
        sink_.Run(p, static_cast<std::size_t>(end - p));
        afterBreak_ = false;
    }

    void Carriage() {
        if (pendingCR_) {
            sink_.Unit(kCR);
            afterBreak_ = false;
        }
        pendingCR_ = true;
    }

    Sink& sink_;
    bool pendingCR_ = false;
    bool afterBreak_ = false;
};

template <class Sink>
void Walk(std::u16string_view text, Sink& sink) {
    Walker<Sink>(sink).Walk(text);
}

struct Counter {
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    std::uint64_t units = 0;   // kept code units, line breaks not counted
    std::uint64_t breaks = 0;  // line breaks after collapsing
    std::uint64_t firstBreakAt = kNone;
    std::uint64_t secondBreakAt = kNone;

    void Run(const char16_t*, std::size_t n) { units += n; }
    void Unit(char16_t) { ++units; }
    void Break() {
        if (breaks == 0) firstBreakAt = units;
        else if (breaks == 1) secondBreakAt = units;
        ++breaks;
    }
};

// Writes into a buffer that already holds spaces, so the title prefix and the
// indents are written by skipping over them.
struct Writer {
    char16_t* out;
    std::size_t indent;
    bool dropNextLineBreak;

    void Run(const char16_t* p, std::size_t n) {
        std::memcpy(out, p, n * sizeof(char16_t));
        out += n;
    }
    void Unit(char16_t c) { *out++ = c; }
    void Break() {
        if (dropNextLineBreak) {
            dropNextLineBreak = false;
        } else {
            out[0] = kCR;
            out[1] = kLF;
            out += 2;
        }
        out += indent;
    }
};

}  // namespace

std::u16string Format(std::u16string_view text, Layout layout, std::uint64_t maxLength) {
    Counter count;
    Walk(text, count);

    const std::uint64_t indent = layout == Layout::QQZone ? 8 : 4;
    const bool dropOpening = layout == Layout::Blog && count.firstBreakAt == 0;

    // Index of the first CR LF in the indented text, or kNone.
    std::uint64_t firstLineEnd = count.firstBreakAt;
    if (dropOpening) {
        firstLineEnd = count.secondBreakAt == Counter::kNone ? Counter::kNone
                                                             : indent + count.secondBreakAt;
    }
    const bool prefix = firstLineEnd == Counter::kNone || firstLineEnd < kShortLine;

    const std::uint64_t length = count.units + count.breaks * (2 + indent) -
                                 (dropOpening ? 2 : 0) + (prefix ? kTitlePrefix : 0);
    if (length > maxLength) throw TextTooLongError();
    // A 32-bit process cannot hold every text the limit allows: that is a
    // shortage of memory, not a text too long.
    if (length > std::u16string().max_size()) throw std::bad_alloc();

    std::u16string result(static_cast<std::size_t>(length), u' ');
    Writer writer{result.data() + (prefix ? kTitlePrefix : 0), static_cast<std::size_t>(indent),
                  dropOpening};
    Walk(text, writer);
    return result;
}

}  // namespace detail
