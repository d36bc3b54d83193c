// The paths for a text in pieces, run as a command-line formatter would run
// them: a survey and a writer over the same bytes or code units, cut into
// chunks of the given sizes in turn.
#pragma once

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format.h"
#include "literal_format.h"

namespace testing_support {

// How a text in pieces is run.
struct StreamRun {
    pennwick::Layout layout = pennwick::Layout::QQZone;
    pennwick::FormatOptions options;
    pennwick::detail::Engine engine;
    std::vector<std::size_t> chunks{4096};  // sizes, used in turn (each at least 1)
    std::size_t outputBuffer = 4096;
    bool countLength = false;
    // The line-break mode chosen after the survey; none: the options' own.
    std::optional<pennwick::LineBreak> planMode;
};

template <class Char, class Consumer>
void FeedInChunks(std::basic_string_view<Char> bytes, const std::vector<std::size_t>& chunks, Consumer&& feed) {
    std::size_t k = 0;
    for (std::size_t at = 0; at < bytes.size(); k = (k + 1) % chunks.size()) {
        const std::size_t n = std::min(std::max<std::size_t>(chunks[k], 1), bytes.size() - at);
        feed(bytes.substr(at, n));
        at += n;
    }
}

// The result, or the refusal's offset.
inline literal::Utf8Result FormatUtf8InChunks(std::string_view bytes, const StreamRun& run) {
    pennwick::Utf8Survey survey(run.layout, run.options, run.countLength, run.engine);
    try {
        FeedInChunks<char>(bytes, run.chunks, [&](std::string_view c) { survey.Feed(c); });
        survey.EndOfInput();
    } catch (const pennwick::InvalidUtf8Error& e) {
        return {{}, e.offset};
    }
    literal::Utf8Result result;
    pennwick::Utf8Writer writer(run.planMode ? survey.Plan(*run.planMode) : survey.Plan(), [&](std::string_view piece) {
        if (piece.size() > run.outputBuffer) throw std::logic_error("a piece larger than the buffer");
        result.bytes += piece;
    }, run.outputBuffer);
    FeedInChunks<char>(bytes, run.chunks, [&](std::string_view c) { writer.Feed(c); });
    writer.EndOfInput();
    return result;
}

// The same for UTF-16, the output buffer in code units.
inline std::u16string FormatUtf16InChunks(std::u16string_view text, const StreamRun& run) {
    pennwick::Utf16Survey survey(run.layout, run.options, run.countLength, run.engine);
    FeedInChunks<char16_t>(text, run.chunks, [&](std::u16string_view c) { survey.Feed(c); });
    survey.EndOfInput();
    std::u16string result;
    pennwick::Utf16Writer writer(run.planMode ? survey.Plan(*run.planMode) : survey.Plan(),
                                 [&](std::u16string_view piece) {
                                     if (piece.size() > run.outputBuffer) throw std::logic_error("a piece larger than the buffer");
                                     result += piece;
                                 },
                                 run.outputBuffer);
    FeedInChunks<char16_t>(text, run.chunks, [&](std::u16string_view c) { writer.Feed(c); });
    writer.EndOfInput();
    return result;
}

}  // namespace testing_support
