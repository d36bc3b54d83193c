// Differential fuzzing: the fast formatter must equal the step-by-step oracle,
// length limit included. Each input byte picks a piece of text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "format.h"
#include "literal_format.h"
#include "random_text.h"
#include "scanners.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t pieces = std::size(testing_support::kPieces);
    std::u16string text;
    for (std::size_t i = 1; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b < pieces * 8) {
            text += testing_support::kPieces[b % pieces];
        } else {
            text.append(b % 24 + 1, static_cast<char16_t>(u'一' + b));
        }
    }
    const std::u16string qq = literal::FormatForQQZone(text);
    const std::u16string blog = literal::FormatForBlog(text);
    for (auto scanner : testing_support::Scanners()) {
        if (detail::Format(text, detail::Layout::QQZone, detail::kMaxTextLength, scanner) != qq ||
            detail::Format(text, detail::Layout::Blog, detail::kMaxTextLength, scanner) != blog) {
            std::abort();
        }
    }

    // A limit near the true length: the formatter must throw exactly when the
    // result would pass it.
    const std::uint64_t limit = qq.size() + (data[0] % 5) - 2;
    bool threw = false;
    try {
        (void)detail::Format(text, detail::Layout::QQZone, limit);
    } catch (const TextTooLongError&) {
        threw = true;
    }
    if (threw != (qq.size() > limit)) std::abort();
    return 0;
}
