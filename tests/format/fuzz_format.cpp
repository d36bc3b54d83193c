// Differential fuzzing: the fast formatter, for a text in memory and in
// pieces, must equal the step-by-step oracle, with every choice of options
// and the length limit, through every instruction set. The first byte picks
// the options, the second the limit's distance from the true length and the
// size of the pieces; each byte after picks a piece of text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "chunked.h"
#include "format.h"
#include "instruction_sets.h"
#include "literal_format.h"
#include "random_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const pennwick::FormatOptions options = testing_support::OptionsFrom(data[0]);
    const std::size_t pieces = std::size(testing_support::kPieces);
    std::u16string text;
    for (std::size_t i = 2; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b < pieces * 8) {
            text += testing_support::kPieces[b % pieces];
        } else {
            text.append(b % 24 + 1, static_cast<char16_t>(u'一' + b));
        }
    }
    for (pennwick::Layout layout : {pennwick::Layout::QQZone, pennwick::Layout::Blog}) {
        const std::u16string expected = literal::Format(text, layout, options);
        for (auto set : testing_support::InstructionSets()) {
            if (pennwick::detail::Format(text, layout, options, {pennwick::detail::kMaxTextLength, set}) != expected) {
                std::abort();
            }
            testing_support::StreamRun run;
            run.layout = layout;
            run.options = options;
            run.engine.set = set;
            run.chunks = {std::size_t{data[1]} / 5 + 1};
            if (testing_support::FormatUtf16InChunks(text, run) != expected) std::abort();
        }
        // A limit near the true length: the formatter must throw exactly
        // when the result would pass it.
        const std::uint64_t limit = expected.size() + (data[1] % 5) - 2;
        bool threw = false;
        try {
            (void)pennwick::detail::Format(text, layout, options, {limit});
        } catch (const pennwick::TextTooLongError&) {
            threw = true;
        }
        if (threw != (expected.size() > limit)) std::abort();
    }
    return 0;
}
