// The native formatter's answers for the web test: reads cases from standard
// input and writes each result to standard output, every text laid out with
// LF as the line break, as the page does.
//
// A case: layout (0 QQ Zone, 1 blog), ideographic indent count (0 for spaces),
// keep Latin spaces (0 or 1), a zero byte, the length in code units (32 bits),
// then the UTF-16 code units; all little-endian. A result: its length, then its
// code units.
#include <cstdint>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "format.h"

namespace {

bool Read(void* data, std::size_t size) {
    return size == 0 || std::fread(data, size, 1, stdin) == 1;
}

void Write(const void* data, std::size_t size) {
    if (size != 0 && std::fwrite(data, size, 1, stdout) != 1) throw std::runtime_error("write failed");
}

}  // namespace

int main() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    unsigned char head[4];
    std::uint32_t length = 0;
    while (Read(head, sizeof head)) {
        if (!Read(&length, sizeof length)) return 2;
        std::u16string text(length, u'\0');
        if (!Read(text.data(), length * sizeof(char16_t))) return 2;
        using namespace pennwick;
        FormatOptions options;
        if (head[1] != 0) {
            options.indent = Indent::Ideographic;
            options.ideographicIndent = head[1];
        }
        options.keepLatinSpaces = head[2] != 0;
        options.lineBreak = LineBreak::Lf;
        const std::u16string result = Format(text, head[0] == 1 ? Layout::Blog : Layout::QQZone, options);
        const auto resultLength = static_cast<std::uint32_t>(result.size());
        Write(&resultLength, sizeof resultLength);
        Write(result.data(), result.size() * sizeof(char16_t));
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}
