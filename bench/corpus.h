// Deterministic inputs for the benchmarks: a pasted Chinese article of any
// length, and the worst cases for the layouts.
#pragma once

#include <cstdint>
#include <string>

namespace corpus {

// A small, fixed pseudo-random sequence, the same on every machine.
class Sequence {
public:
    explicit Sequence(std::uint64_t seed) : state_(seed) {}
    std::uint32_t Below(std::uint32_t n) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33) % n;
    }

private:
    std::uint64_t state_;
};

// Articles as people paste them: a title, blank and whitespace-only lines,
// paragraphs opened by two ideographic spaces, sentences of CJK with Chinese
// punctuation, now and then a Latin word or a web address, trailing spaces.
inline std::u16string Article(std::size_t units) {
    static const char16_t* const kWords[] = {u"iPhone", u"QQ", u"Windows 7", u"SEO",
                                              u"http://www.example.com/news/2013/0412.html"};
    Sequence next(2013);
    std::u16string text;
    text.reserve(units + 256);
    while (text.size() < units) {
        for (std::uint32_t n = 6 + next.Below(10); n > 0; --n) text += char16_t(0x4E00 + next.Below(0x5000));
        text += u"\r\n\r\n";
        for (std::uint32_t p = 3 + next.Below(8); p > 0; --p) {
            text += u"\u3000\u3000";
            for (std::uint32_t s = 2 + next.Below(6); s > 0; --s) {
                for (std::uint32_t n = 8 + next.Below(30); n > 0; --n) {
                    text += char16_t(0x4E00 + next.Below(0x5000));
                }
                if (next.Below(8) == 0) {
                    text += u' ';
                    text += kWords[next.Below(std::size(kWords))];
                    text += u' ';
                }
                text += next.Below(3) == 0 ? u'，' : u'。';
            }
            if (next.Below(4) == 0) text += u"  ";
            text += next.Below(5) == 0 ? u"\r\n \t\r\n" : u"\r\n\r\n";
        }
        text += u"\r\n\r\n\r\n";
    }
    text.resize(units);
    return text;
}

inline std::u16string Repeat(std::u16string_view piece, std::size_t units) {
    std::u16string text;
    text.reserve(units + piece.size());
    while (text.size() < units) text += piece;
    text.resize(units);
    return text;
}

}  // namespace corpus
