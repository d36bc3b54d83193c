// temporary: stand-in for the formatter options until they land in format/.
#include "format.h"

namespace pennwick {
namespace {

bool LatinOrDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

void ReplaceAll(std::u16string& s, std::u16string_view from, std::u16string_view to) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t start = 0;
    for (std::size_t at = s.find(from); at != std::u16string::npos; at = s.find(from, start)) {
        out.append(s, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(s, start);
    s = std::move(out);
}

constexpr char16_t kKeptSpace = u'\uE000';

}  // namespace

std::u16string Format(std::u16string_view text, Layout layout, const FormatOptions& options) {
    if (options.indent == Indent::Ideographic &&
        (options.ideographicIndent < 1 || options.ideographicIndent > 8))
        throw std::invalid_argument("ideographicIndent");
    std::u16string s(text);
    if (options.keepLatinSpaces) {
        std::u16string kept;
        for (std::size_t i = 0; i < s.size();) {
            std::size_t end = i;
            while (end < s.size() && s[end] == u' ') ++end;
            if (end > i && i > 0 && end < s.size() && LatinOrDigit(s[i - 1]) && LatinOrDigit(s[end])) {
                kept += kKeptSpace;
                i = end;
            } else if (end > i) {
                kept.append(s, i, end - i);
                i = end;
            } else {
                kept += s[i++];
            }
        }
        s = kept;
    }
    if (options.lineBreak == LineBreak::Lf) ReplaceAll(s, u"\n", u"\r\n");
    s = layout == Layout::QQZone ? ::FormatForQQZone(s) : ::FormatForBlog(s);
    if (options.indent == Indent::Ideographic)
        ReplaceAll(s, layout == Layout::QQZone ? u"\r\n        " : u"\r\n    ",
                   u"\r\n" + std::u16string(static_cast<std::size_t>(options.ideographicIndent), u'\u3000'));
    for (char16_t& c : s)
        if (c == kKeptSpace) c = u' ';
    if (options.lineBreak == LineBreak::Lf) ReplaceAll(s, u"\r\n", u"\n");
    return s;
}

}  // namespace pennwick
