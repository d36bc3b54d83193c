// Seeded random texts drawn from the code units the layouts care about, and
// random choices of options.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "format.h"

namespace testing_support {

// Pieces that exercise every rule: line breaks whole and split, the four
// space-like units, spaces that are kept, surrogates, CJK, Latin words with
// spaces between them.
inline const std::u16string kPieces[] = {
    u"\r\n", u"\r\n", u"\r\n", u"\r", u"\n", u" ", u"\t", u"\u00A0", u"\u3000",
    u"\u2003", u"\uFEFF", u"\U0001F600", std::u16string(1, char16_t{0xD800}),
    u"中", u"文", u"a", u"B", u"\r \n", u"\r\n \r\n", u"7", u"  ", u"\n\n", u"x y", u"\u00E9",
};

inline std::u16string RandomText(std::mt19937& rng, std::size_t maxPieces) {
    std::uniform_int_distribution<std::size_t> count(0, maxPieces);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces));
    std::uniform_int_distribution<std::size_t> word(1, 24);
    std::u16string text;
    for (std::size_t n = count(rng); n > 0; --n) {
        const std::size_t k = piece(rng);
        if (k == std::size(kPieces)) {
            text.append(word(rng), u'字');  // a line of some length, around the title threshold
        } else {
            text += kPieces[k];
        }
    }
    return text;
}

// Options from a number: every combination of indent, count, Latin spaces
// and line-break mode (0 gives the defaults).
inline pennwick::FormatOptions OptionsFrom(unsigned n) {
    pennwick::FormatOptions o;
    o.keepLatinSpaces = (n & 1) != 0;
    o.lineBreak = (n & 2) != 0 ? pennwick::LineBreak::Lf : pennwick::LineBreak::CrLf;
    if ((n & 4) != 0) {
        o.indent = pennwick::Indent::Ideographic;
        o.ideographicIndent = static_cast<int>((n >> 3) % 8) + 1;
    }
    return o;
}

}  // namespace testing_support
