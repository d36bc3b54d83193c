// The layouts written out step by step with repeated replace-all passes, and
// UTF-8 decoded and encoded a character at a time: slow, but plainly right,
// and the expected answer for the fast formatter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format.h"

namespace literal {

// Replaces every non-overlapping occurrence of `from`, left to right, never
// searching text it has inserted. Returns the count; 0 when `from` or `text`
// is empty.
int ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to);

std::u16string Format(const std::u16string& text, pennwick::Layout layout, const pennwick::FormatOptions& options);
std::u16string FormatForQQZone(const std::u16string& text);
std::u16string FormatForBlog(const std::u16string& text);

// UTF-8 to UTF-16; on invalid input, the offset of the first byte of the first
// sequence that is not valid.
struct Decoded {
    std::u16string text;
    std::optional<std::uint64_t> invalidAt;
};
Decoded DecodeUtf8(std::string_view bytes);

// A lone surrogate is written as its three bytes (which is not UTF-8): a way
// to make invalid input.
std::string EncodeUtf8(std::u16string_view text);

// What formatting UTF-8 bytes must give: a leading byte-order mark set aside
// and put back, the rest decoded, formatted by the UTF-16 formatter and
// encoded.
struct Utf8Result {
    std::string bytes;
    std::optional<std::uint64_t> invalidAt;
    bool operator==(const Utf8Result&) const = default;
};
Utf8Result FormatUtf8ThroughUtf16(std::string_view bytes, pennwick::Layout layout,
                                  const pennwick::FormatOptions& options);

}  // namespace literal
