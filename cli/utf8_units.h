// UTF-8 that the formatter has validated, as UTF-16 code units.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pennwick::cli {

// Decodes a piece at a time; a character cut between pieces is finished by
// the next one.
class Utf8Units {
public:
    explicit Utf8Units(std::function<void(std::u16string_view)> take) : take_(std::move(take)) {}

    void Feed(std::string_view bytes) {
        units_.clear();
        for (const char byte : bytes) {
            const auto b = static_cast<unsigned char>(byte);
            if (b < 0x80) {
                code_ = b;
                left_ = 0;
            } else if (b >= 0xC0) {
                left_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
                code_ = b & (0x3F >> left_);
            } else {
                code_ = (code_ << 6) | (b & 0x3F);
                --left_;
            }
            if (left_ != 0) continue;
            if (code_ >= 0x10000) {
                units_ += static_cast<char16_t>(0xD800 + ((code_ - 0x10000) >> 10));
                units_ += static_cast<char16_t>(0xDC00 + ((code_ - 0x10000) & 0x3FF));
            } else {
                units_ += static_cast<char16_t>(code_);
            }
        }
        if (!units_.empty()) take_(units_);
    }

private:
    std::function<void(std::u16string_view)> take_;
    std::u16string units_;
    char32_t code_ = 0;
    int left_ = 0;  // continuation bytes still to come
};

// `text` whole, as UTF-16.
inline std::u16string Utf16Of(std::string_view text) {
    std::u16string units;
    Utf8Units([&](std::u16string_view piece) { units += piece; }).Feed(text);
    return units;
}

}  // namespace pennwick::cli
