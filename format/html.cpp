// The HTML form of a result.
#include "html.h"

#include <cstddef>
#include <cstdint>

namespace pennwick {
namespace {

// The spaces in front of a title, as the layouts put them.
constexpr std::size_t kTitlePush = 48;

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsSpaceLike(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u00A0' || c == u'\u3000'; }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text in UTF-8, with what HTML would read as markup escaped.
void AppendText(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'<') {
            out += "&lt;";
        } else if (c == u'>') {
            out += "&gt;";
        } else if (c == u'&') {
            out += "&amp;";
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
}

// An indent of `quarters` quarter ems, as CSS writes it ("2em", "0.25em").
std::string Ems(std::size_t quarters) {
    static constexpr const char* kFractions[] = {"", ".25", ".5", ".75"};
    return std::to_string(quarters / 4) + kFractions[quarters % 4] + "em";
}

// One line of the result as a paragraph; nothing for a line of spaces alone.
void AppendParagraph(std::string& out, std::u16string_view line, bool first) {
    std::size_t spaces = 0, ideographic = 0, at = 0;
    for (; at < line.size() && (line[at] == u' ' || line[at] == u'\u3000'); ++at) {
        (line[at] == u' ' ? spaces : ideographic) += 1;
    }
    bool blank = true;
    for (std::size_t i = at; i < line.size() && blank; ++i) blank = IsSpaceLike(line[i]);
    if (blank) return;
    if (first && spaces >= kTitlePush) {
        out += "<p style=\"text-align:center\">";
    } else if (spaces + ideographic == 0) {
        out += "<p>";
    } else {
        out += "<p style=\"text-indent:" + Ems(spaces + 4 * ideographic) + "\">";
    }
    AppendText(out, line.substr(at));
    out += "</p>";
}

}  // namespace

std::string ResultAsHtml(std::u16string_view result) {
    std::string html;
    html.reserve(result.size() * 3 + 64);
    bool first = true;
    while (true) {
        std::size_t end = 0;
        while (end < result.size() && !IsLineBreak(result[end])) ++end;
        AppendParagraph(html, result.substr(0, end), first);
        first = false;
        if (end == result.size()) break;
        end += result[end] == u'\r' && end + 1 < result.size() && result[end + 1] == u'\n' ? 2 : 1;
        result.remove_prefix(end);
    }
    return html;
}

}  // namespace pennwick
