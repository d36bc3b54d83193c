// The layouts in two linear passes: one counts the result, one writes it.
#include "format.h"

#include <bit>
#include <cstddef>
#include <cstring>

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

const char16_t* FindSpecialScalar(const char16_t* p, const char16_t* end) {
    for (; p != end; ++p) {
        if (*p == kCR || IsSpaceLike(*p)) return p;
    }
    return end;
}

#if PENNWICK_HAVE_SSE2
// Eight code units per compare; a clean 16-unit stretch costs one branch.
const char16_t* FindSpecial(const char16_t* p, const char16_t* end) {
    const __m128i space = _mm_set1_epi16(0x0020);
    const __m128i tab = _mm_set1_epi16(0x0009);
    const __m128i nbsp = _mm_set1_epi16(0x00A0);
    const __m128i ideographic = _mm_set1_epi16(0x3000);
    const __m128i cr = _mm_set1_epi16(kCR);
    const auto specials = [&](const char16_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i a = _mm_or_si128(_mm_cmpeq_epi16(v, space), _mm_cmpeq_epi16(v, tab));
        const __m128i b = _mm_or_si128(_mm_cmpeq_epi16(v, nbsp), _mm_cmpeq_epi16(v, ideographic));
        return _mm_or_si128(_mm_or_si128(a, b), _mm_cmpeq_epi16(v, cr));
    };
    while (end - p >= 16) {
        const __m128i lo = specials(p);
        const __m128i hi = specials(p + 8);
        if (_mm_movemask_epi8(_mm_or_si128(lo, hi)) != 0) {
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(lo)) |
                                  (static_cast<unsigned>(_mm_movemask_epi8(hi)) << 16);
            return p + std::countr_zero(mask) / 2;
        }
        p += 16;
    }
    return FindSpecialScalar(p, end);
}
#else
const char16_t* FindSpecial(const char16_t* p, const char16_t* end) {
    return FindSpecialScalar(p, end);
}
#endif

// Walks the text as the layouts see it: space-like units gone, every run of
// CR LF pairs (with nothing but space-like units between them) one Break().
// A CR is held back until the next kept unit shows whether it pairs with an LF.
template <class Sink>
void Walk(std::u16string_view text, Sink& sink) {
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    bool pendingCR = false;
    bool afterBreak = false;
    while (p != end) {
        const char16_t* const special = FindSpecial(p, end);
        if (special != p) {
            if (pendingCR) {
                pendingCR = false;
                if (*p == kLF) {
                    if (!afterBreak) sink.Break();
                    afterBreak = true;
                    ++p;
                } else {
                    sink.Unit(kCR);
                }
            }
            if (special != p) {
                sink.Run(p, static_cast<std::size_t>(special - p));
                afterBreak = false;
            }
            if (special == end) return;
        }
        if (*special == kCR) {
            if (pendingCR) {
                sink.Unit(kCR);
                afterBreak = false;
            }
            pendingCR = true;
        }
        p = special + 1;
    }
    if (pendingCR) sink.Unit(kCR);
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

    std::u16string result(static_cast<std::size_t>(length), u' ');
    Writer writer{result.data() + (prefix ? kTitlePrefix : 0), static_cast<std::size_t>(indent),
                  dropOpening};
    Walk(text, writer);
    return result;
}

}  // namespace detail
