#include "literal_format.h"

namespace literal {
namespace {

const std::u16string kCRLF = u"\r\n";

std::u16string Spaces(std::size_t n) { return std::u16string(n, u' '); }

// Steps shared by both layouts: drop the space-like units, collapse blank lines.
std::u16string Normalise(const std::u16string& text) {
    std::u16string t = text;
    for (char16_t c : {u'\u00A0', u' ', u'\t', u'\u3000'}) {
        while (ReplaceAll(t, std::u16string(1, c), u"") != 0) {
        }
    }
    while (ReplaceAll(t, kCRLF + kCRLF, kCRLF) != 0) {
    }
    return t;
}

void PrefixShortTitle(std::u16string& t) {
    const auto firstBreak = t.find(kCRLF);
    if (firstBreak == std::u16string::npos || firstBreak < 20) t = Spaces(48) + t;
}

}  // namespace

int ReplaceAll(std::u16string& text, const std::u16string& from, const std::u16string& to) {
    if (from.empty() || text.empty()) return 0;
    std::u16string result;
    int count = 0;
    std::size_t pos = 0;
    for (;;) {
        const auto hit = text.find(from, pos);
        if (hit == std::u16string::npos) break;
        result.append(text, pos, hit - pos);
        result += to;
        pos = hit + from.size();
        ++count;
    }
    if (count == 0) return 0;
    result.append(text, pos, std::u16string::npos);
    text = std::move(result);
    return count;
}

std::u16string FormatForQQZone(const std::u16string& text) {
    std::u16string t = Normalise(text);
    ReplaceAll(t, kCRLF, kCRLF + Spaces(8));
    PrefixShortTitle(t);
    return t;
}

std::u16string FormatForBlog(const std::u16string& text) {
    std::u16string t = Normalise(text);
    ReplaceAll(t, kCRLF, kCRLF + Spaces(4));
    if (t.substr(0, 2) == kCRLF) t = t.substr(2);
    PrefixShortTitle(t);
    return t;
}

}  // namespace literal
