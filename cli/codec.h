// Conversion between bytes in a multi-byte encoding and UTF-16, through the
// platform's converters (ICU, or the Windows code-page functions).
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

enum class MultiByte { Utf8, Gb18030 };

// Raised for bytes that are not valid in the encoding. The offset is that of
// the first invalid byte, where the converter reports it.
struct DecodeError : std::runtime_error {
    DecodeError(std::optional<std::size_t> at) : std::runtime_error("invalid bytes"), offset(at) {}
    std::optional<std::size_t> offset;
};

std::u16string DecodeMultiByte(std::string_view bytes, MultiByte encoding);
std::string EncodeMultiByte(std::u16string_view text, MultiByte encoding);
