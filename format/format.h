// The two posting layouts: pure functions from UTF-16 text to UTF-16 text.
//
//   FormatForQQZone(u"标题\r\n\r\n\u3000\u3000第一段。\r\n第二段。")
//     == 48 spaces + u"标题\r\n" + 8 spaces + u"第一段。\r\n" + 8 spaces + u"第二段。"
//
// Both layouts remove every space, tab, no-break space and ideographic space,
// reduce each run of CR LF line breaks (blank lines included) to one CR LF and
// indent the line behind every CR LF (eight spaces for QQ Zone, four for a
// blog). The blog layout drops a CR LF that opens the text. When the first line
// is shorter than 20 code units, or the text has no CR LF at all, 48 spaces go
// in front. Only the pair CR LF is a line break; a lone CR or LF is text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised when a result would be longer than the longest text (2^31 - 1 code
// units). Nothing is written before it is raised.
class TextTooLongError : public std::length_error {
public:
    TextTooLongError();
};

// QQ Zone layout. Throws std::bad_alloc or TextTooLongError; never a partial result.
[[nodiscard]] std::u16string FormatForQQZone(std::u16string_view text);

// Ordinary blog layout. Throws std::bad_alloc or TextTooLongError.
[[nodiscard]] std::u16string FormatForBlog(std::u16string_view text);

namespace detail {

enum class Layout { QQZone, Blog };

inline constexpr std::uint64_t kMaxTextLength = 2147483647;

// How the text is scanned: Best picks the fastest the processor supports. All
// give the same result; tests run each one the processor supports.
enum class Scanner { Best, Portable, Sse2, Avx2 };

[[nodiscard]] bool Supported(Scanner scanner);

// The formatter with the length limit and the scanner as parameters, so that
// tests can reach the limit without gigabytes of input and try every scanner.
// A scanner the processor does not support is a fault in the caller.
[[nodiscard]] std::u16string Format(std::u16string_view text, Layout layout,
                                    std::uint64_t maxLength = kMaxTextLength,
                                    Scanner scanner = Scanner::Best);

}  // namespace detail
