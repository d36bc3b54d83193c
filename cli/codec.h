// Conversion between bytes in a multi-byte encoding and UTF-16, through the
// platform's converters (ICU, or the Windows code-page functions).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pennwick::cli {

enum class MultiByte { Utf8, Gb18030 };

// Raised for bytes that are not valid in the encoding, with the offset of the
// first invalid byte.
struct DecodeError : std::runtime_error {
    explicit DecodeError(std::size_t at) : std::runtime_error("invalid bytes"), offset(at) {}
    std::size_t offset;
};

std::u16string DecodeMultiByte(std::string_view bytes, MultiByte encoding);
std::string EncodeMultiByte(std::u16string_view text, MultiByte encoding);

}  // namespace pennwick::cli
