// Differential fuzzing of the UTF-8 path on arbitrary bytes: survey and writer
// over chunks of fuzzed sizes must give what decoding, the UTF-16 formatter
// and encoding give, refusals and their offsets included, through every
// instruction set. The first four bytes pick the options, the layout, the
// line-break mode chosen after the survey and the chunk sizes; the rest is
// the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "format.h"
#include "instruction_sets.h"
#include "literal_format.h"
#include "random_text.h"
#include "chunked.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    testing_support::StreamRun run;
    run.options = testing_support::OptionsFrom(data[0]);
    run.layout = (data[1] & 1) != 0 ? pennwick::Layout::Blog : pennwick::Layout::QQZone;
    if ((data[1] & 2) != 0) run.planMode = (data[1] & 4) != 0 ? pennwick::LineBreak::Lf : pennwick::LineBreak::CrLf;
    run.countLength = (data[1] & 8) != 0;
    run.chunks = {std::size_t{data[2]} + 1, std::size_t{data[3]} % 70 + 1};
    const std::string bytes(reinterpret_cast<const char*>(data) + 4, size - 4);

    pennwick::FormatOptions options = run.options;
    if (run.planMode) options.lineBreak = *run.planMode;
    const literal::Utf8Result expected = literal::FormatUtf8ThroughUtf16(bytes, run.layout, options);
    for (auto set : testing_support::InstructionSets()) {
        run.engine.set = set;
        if (testing_support::FormatUtf8InChunks(bytes, run) != expected) std::abort();
    }
    return 0;
}
