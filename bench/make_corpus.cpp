// Writes the benchmark article as a UTF-8 file of at least the given size.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corpus.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus OUTPUT MEBIBYTES\n");
        return 2;
    }
    const std::size_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    // The article is mostly three-byte CJK in UTF-8.
    const std::u16string text = corpus::Article(bytes / 2);
    std::string out;
    out.reserve(bytes * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];  // the article holds no surrogates
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
