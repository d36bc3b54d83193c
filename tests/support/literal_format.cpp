/*
 * Computes expected results by direct means: Format applies the layout rules as successive
 * replace-all passes over the whole UTF-16 text, and DecodeUtf8 and EncodeUtf8 convert one
 * character at a time. The passes depend on their order, since each works on what the last one
 * left. FormatUtf8ThroughUtf16 joins the two conversions around pennwick::Format, not around the
 * Format defined here. The functions share no state, and invalid UTF-8 is reported as an offset
 * instead of an exception.
 */
#include "literal_format.h"

namespace literal {
namespace {

std::u16string Spaces(std::size_t n, char16_t space = u' ') { return std::u16string(n, space); }

bool IsAsciiAlnum(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A code unit the text does not hold, to stand for a kept space while the
// spaces are removed.
char16_t UnusedUnit(const std::u16string& text) {
    // Starts at the first private-use code unit and moves up past those the text does hold.
    char16_t c = 0xE000;
    while (text.find(c) != std::u16string::npos) ++c;
    return c;
}

// Each run of U+0020 alone with an ASCII letter or digit directly on both
// sides becomes the marker.
std::u16string MarkLatinSpaces(const std::u16string& text, char16_t marker) {
    std::u16string t;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != u' ') {
            t += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] == u' ') ++end;
        // Neighbours are read from the source text, so a run at either end, or next to a tab, gets
        // no marker. A marked run shrinks to one unit: "a  b" ends as "a b".
        if (i > 0 && end < text.size() && IsAsciiAlnum(text[i - 1]) && IsAsciiAlnum(text[end])) {
            t += marker;
        } else {
            t.append(end - i, u' ');
        }
        i = end;
    }
    return t;
}

}  // namespace

int ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to) {
    // An empty `from` would be found at the same position forever.
    if (from.empty() || text.empty()) return 0;
    std::u16string result;
    int count = 0;
    std::size_t pos = 0;
    for (;;) {
        const auto hit = text.find(from, pos);
        if (hit == std::u16string::npos) break;
        result.append(text, pos, hit - pos);
        result += to;
        // Continues after the match, so overlaps are left for another call: three breaks, with
        // pairs replaced by one, become two.
        pos = hit + from.size();
        ++count;
    }
    if (count == 0) return 0;
    result.append(text, pos, std::u16string::npos);
    text = std::move(result);
    return count;
}

std::u16string Format(const std::u16string& text, pennwick::Layout layout, const pennwick::FormatOptions& options) {
    const std::u16string lineBreak = options.lineBreak == pennwick::LineBreak::Lf ? u"\n" : u"\r\n";
    const bool blog = layout == pennwick::Layout::Blog;
    // The ideographic count must not be negative, as the cast would turn it into a huge size.
    const std::u16string indent = options.indent == pennwick::Indent::Ideographic
                                      ? Spaces(static_cast<std::size_t>(options.ideographicIndent), u'\u3000')
                                      : Spaces(blog ? 4 : 8);
    const char16_t marker = UnusedUnit(text);
    // Must come before the removal below, which would take the Latin spaces too.
    std::u16string t = options.keepLatinSpaces ? MarkLatinSpaces(text, marker) : text;
    // Removed before line breaks are looked for, so that "\r\n \r\n" becomes two adjacent breaks
    // and "\r \n" becomes one.
    for (char16_t c : {u'\u00A0', u' ', u'\t', u'\u3000'}) {
        while (ReplaceAll(t, std::u16string(1, c), u"") != 0) {
        }
    }
    // Repeats until no pair is left, since one pass just about halves a run: four breaks, two,
    // one.
    while (ReplaceAll(t, lineBreak + lineBreak, lineBreak) != 0) {
    }
    // A single pass, because the replacement contains the break and a loop would never end. It
    // follows the space removal, which would strip the indent, and the merging, which would miss
    // breaks with an indent between them.
    ReplaceAll(t, lineBreak, lineBreak + indent);
    // Drops the break but keeps its indent, which then counts towards the 20 units below: four
    // spaces and 16 letters are enough.
    if (blog && t.substr(0, lineBreak.size()) == lineBreak) t = t.substr(lineBreak.size());
    const auto firstBreak = t.find(lineBreak);
    if (firstBreak == std::u16string::npos || firstBreak < 20) t = Spaces(48) + t;
    // Comes last so the kept spaces survive; one unit replaces one, so the first line's length was
    // already right.
    if (options.keepLatinSpaces) ReplaceAll(t, std::u16string(1, marker), u" ");
    return t;
}

std::u16string FormatForQQZone(const std::u16string& text) { return Format(text, pennwick::Layout::QQZone, {}); }

std::u16string FormatForBlog(const std::u16string& text) { return Format(text, pennwick::Layout::Blog, {}); }

Decoded DecodeUtf8(std::string_view bytes) {
    Decoded d;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Plain char may be signed, which would make bytes from 0x80 up compare as negative.
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
        const unsigned char lead = b(i);
        std::size_t length = 0;
        char32_t c = 0;
        // Smallest value that needs this many bytes; a lower one is an overlong form, as C0 80,
        // which decodes to 0.
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if (lead >= 0xC0 && lead < 0xE0) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else {
            d.invalidAt = i;
            return d;
        }
        // The sequence is invalid at its start as soon as a byte cannot go
        // on with it, so its prefix is checked as it grows.
        for (std::size_t k = 1; k < length; ++k) {
            // The bounds test comes first, so a sequence cut off by the end is refused without
            // reading past it.
            if (i + k >= bytes.size() || (b(i + k) & 0xC0) != 0x80) {
                d.invalidAt = i;
                return d;
            }
            c = (c << 6) | (b(i + k) & 0x3F);
        }
        // F4 90 80 80 passes the lead test but gives 0x110000, above the last code point.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            d.invalidAt = i;
            return d;
        }
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction and becomes D83D DE00.
            d.text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            d.text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            d.text += static_cast<char16_t>(c);
        }
        i += length;
    }
    return d;
}

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a high surrogate just with a low one directly after it, and the ++i below consumes
        // that second unit.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Lone surrogates come here too: D800 becomes ED A0 80, which DecodeUtf8 refuses.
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
    return out;
}

Utf8Result FormatUtf8ThroughUtf16(std::string_view bytes, pennwick::Layout layout,
                                  const pennwick::FormatOptions& options) {
    const std::string_view mark = "\xEF\xBB\xBF";
    const bool hasMark = bytes.substr(0, 3) == mark;
    const Decoded decoded = DecodeUtf8(hasMark ? bytes.substr(3) : bytes);
    // Decoding started after the mark, so its three bytes are added back: mark, "a", 0x80 gives 1
    // + 3 = 4.
    if (decoded.invalidAt) return {{}, *decoded.invalidAt + (hasMark ? 3 : 0)};
    return {(hasMark ? std::string(mark) : std::string()) +
                EncodeUtf8(pennwick::Format(decoded.text, layout, options)),
            std::nullopt};
}

}  // namespace literal
