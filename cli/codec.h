// GB18030 to and from UTF-16, through the platform's converters (ICU, or the
// Windows code-page functions).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "source.h"

namespace pennwick::cli {

// Raised for bytes that are not valid GB18030, with the offset of the first
// invalid byte counted from where decoding began.
struct DecodeError : std::runtime_error {
    explicit DecodeError(std::uint64_t at) : std::runtime_error("invalid bytes"), offset(at) {}
    std::uint64_t offset;
};

// The text of `source` from byte `from` on.
std::u16string DecodeGb18030(Source& source, std::uint64_t from);

// Whether `source` from byte `from` on is valid GB18030.
bool IsGb18030(Source& source, std::uint64_t from);

void EncodeGb18030(std::u16string_view text, const Sink& sink);

}  // namespace pennwick::cli
