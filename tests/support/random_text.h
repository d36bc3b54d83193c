// Seeded random texts drawn from the code units the layouts care about.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace testing_support {

// Pieces that exercise every rule: line breaks whole and split, the four
// space-like units, spaces that are kept, surrogates, CJK and Latin.
inline const std::u16string kPieces[] = {
    u"\r\n", u"\r\n", u"\r\n", u"\r", u"\n", u" ", u"\t", u"\u00A0", u"\u3000",
    u"\u2003", u"\uFEFF", u"\U0001F600", std::u16string(1, char16_t{0xD800}),
    u"中", u"文", u"a", u"B", u"\r \n", u"\r\n \r\n",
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

}  // namespace testing_support
