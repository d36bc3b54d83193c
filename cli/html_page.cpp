#include "html_page.h"

#include "codec.h"
#include "html.h"

namespace pennwick::cli {
namespace {

// UTF-8 that the survey has validated, as UTF-16.
std::u16string FromUtf8(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
        i += length;
    }
    return units;
}

std::u16string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return units;
}

std::u16string Text(std::string_view bytes, TextEncoding encoding) {
    std::u16string units;
    switch (encoding) {
        case TextEncoding::Utf8: units = FromUtf8(bytes); break;
        case TextEncoding::Utf16LE: units = FromUtf16(bytes, false); break;
        case TextEncoding::Utf16BE: units = FromUtf16(bytes, true); break;
        case TextEncoding::Gb18030: {
            Gb18030Decoder decoder;
            decoder.Decode(bytes, true, [&](std::u16string_view piece) { units += piece; });
            break;
        }
    }
    return units;
}

std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

}  // namespace

std::string HtmlPage(std::string_view text, TextEncoding encoding, LineBreak lineBreak, std::string_view title) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + Escaped(title) +
           "</title>\n</head>\n<body>\n" + ResultAsHtml(Text(text, encoding), lineBreak) + "\n</body>\n</html>\n";
}

}  // namespace pennwick::cli
