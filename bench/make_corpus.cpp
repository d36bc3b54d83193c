// Writes the benchmark article as a UTF-8 file of at least the given size.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corpus.h"
#include "literal_format.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus OUTPUT MEBIBYTES\n");
        return 2;
    }
    const std::size_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    // The article is mostly three-byte CJK in UTF-8.
    const std::string out = literal::EncodeUtf8(corpus::Article(bytes / 2));
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
