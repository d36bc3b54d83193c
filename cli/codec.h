// GB18030 to and from UTF-16, a piece at a time, through the platform's
// converters (ICU, or the Windows code-page functions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common.h"
#include "source.h"

namespace pennwick::cli {

// Raised for bytes that are not valid GB18030, with the offset of the first
// invalid byte counted from where decoding began.
struct DecodeError : std::runtime_error {
    explicit DecodeError(std::uint64_t at) : std::runtime_error("invalid bytes"), offset(at) {}
    std::uint64_t offset;
};

// The length of the character that starts with `lead`, followed by `next`,
// in valid GB18030: one byte below 0x80, four when the second byte is a
// digit, otherwise two. 0x80 and 0xFF, which begin nothing, count as one.
constexpr std::size_t Gb18030CharBytes(unsigned char lead, unsigned char next) {
    if (lead < 0x81 || lead == 0xFF) return 1;
    return next >= 0x30 && next <= 0x39 ? 4 : 2;
}

// Decodes GB18030 a piece at a time; a character split between pieces waits
// for the rest. Memory stays the same whatever the input's length.
class Gb18030Decoder {
public:
    Gb18030Decoder();  // std::runtime_error when the system has no GB18030 converter
    ~Gb18030Decoder();
    Gb18030Decoder(const Gb18030Decoder&) = delete;
    Gb18030Decoder& operator=(const Gb18030Decoder&) = delete;

    // Hands the text of `bytes` to `take`, a stretch at a time, each view
    // valid only during the call (no call for no text). `last`: no bytes
    // follow, so a character left incomplete is invalid. Throws DecodeError
    // with the offset of the first byte of the first invalid sequence, counted
    // from the first byte ever fed to this decoder; the decoder is not to be
    // used after that.
    void Decode(std::string_view bytes, bool last, const std::function<void(std::u16string_view)>& take);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Encodes UTF-16 a piece at a time; a surrogate pair split between pieces is
// joined. Memory stays the same whatever the text's length.
class Gb18030Encoder {
public:
    Gb18030Encoder();  // std::runtime_error when the system has no GB18030 converter
    ~Gb18030Encoder();
    Gb18030Encoder(const Gb18030Encoder&) = delete;
    Gb18030Encoder& operator=(const Gb18030Encoder&) = delete;

    // Hands the bytes of `units` to `sink`, a stretch at a time (no call for
    // no bytes). `last`: no units follow, so a high surrogate at the end
    // stands alone.
    void Encode(std::u16string_view units, bool last, const Sink& sink);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pennwick::cli
