// The HTML form of a result.
#include "html.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "characters.h"

namespace pennwick {
namespace {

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

// The text of a line in UTF-8, with what HTML would read as markup escaped
// and a CR or LF, which the layout left inside the line, as a line break.
void AppendText(std::string& out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            out += "<br>";
        } else if (c == u'<') {
            out += "&lt;";
        } else if (c == u'>') {
            out += "&gt;";
        } else if (c == u'&') {
            out += "&amp;";
        } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || c == u'\0') {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
}

// One line of the result as a block; nothing for a line of spaces alone.
// Its leading spaces go out as no-break spaces and the block keeps its white
// space, which is what every editor measured keeps: CSS alone (an indent, an
// alignment) is dropped by most, and some drop styles altogether. A <div>
// rather than a <p>: editors that wrap pasted paragraphs in empty ones, or
// leave one empty at the end, take a div as one line.
void AppendBlock(std::string& out, std::u16string_view line) {
    bool blank = true;
    for (std::size_t i = 0; i < line.size() && blank; ++i) blank = detail::IsSpace(line[i]);
    if (blank) return;
    out += "<div style=\"white-space:pre-wrap\">";
    std::size_t at = 0;
    for (; at < line.size() && line[at] == u' '; ++at) out += "&nbsp;";
    AppendText(out, line.substr(at));
    out += "</div>";
}

}  // namespace

std::string ResultAsHtml(std::u16string_view result, LineBreak lineBreak) {
    const std::u16string_view separator = lineBreak == LineBreak::Lf ? u"\n" : u"\r\n";
    std::string html;
    html.reserve(result.size() * 3 + 64);
    while (true) {
        const std::size_t end = result.find(separator);
        AppendBlock(html, result.substr(0, end));
        if (end == std::u16string_view::npos) break;
        result.remove_prefix(end + separator.size());
    }
    return html;
}

std::string EscapedHtml(std::u16string_view text) {
    std::string html;
    AppendText(html, text);
    return html;
}

std::string WindowsClipboardHtml(std::string_view fragment) {
    constexpr const char* kHeader =
        "Version:0.9\r\nStartHTML:%010u\r\nEndHTML:%010u\r\nStartFragment:%010u\r\nEndFragment:%010u\r\n";
    const std::string before = "<html><head><meta charset=\"utf-8\"></head><body>\r\n<!--StartFragment-->";
    const std::string after = "<!--EndFragment-->\r\n</body></html>\r\n";
    char header[160];
    const auto headerSize = static_cast<std::size_t>(std::snprintf(header, sizeof header, kHeader, 0u, 0u, 0u, 0u));
    const std::size_t startFragment = headerSize + before.size();
    const std::size_t endFragment = startFragment + fragment.size();
    const auto offset = [](std::size_t n) { return static_cast<unsigned>(n); };
    std::snprintf(header, sizeof header, kHeader, offset(headerSize), offset(endFragment + after.size()),
                  offset(startFragment), offset(endFragment));
    return std::string(header, headerSize) + before + std::string(fragment) + after;
}

}  // namespace pennwick
