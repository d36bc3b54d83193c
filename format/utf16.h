// The UTF-16 front end for a text in memory: counted as far as the layout's
// start needs (all of it when the result might pass the length limit), then
// written in one pass. Compiled once per instruction set, Isa supplying the kernels.
#pragma once

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "blocks.h"
#include "layout.h"
#include "platform.h"
#include "writer.h"

namespace pennwick::detail {

// Hands the text's blocks to the rules until stop() says enough; true when
// the whole text was walked.
template <KernelSet Isa, bool KeepLatin, class Sink, class Stop>
PENNWICK_INLINE bool WalkUtf16(std::u16string_view text, LayoutRules<KeepLatin>& rules, Sink& sink, Stop stop) {
    const char16_t* const s = text.data();
    for (std::size_t at = 0; at < text.size(); at += Utf16BlockFor<Isa>::kWidth) {
        if (stop()) return false;
        rules.Block(Classify<Isa>(s + at, std::min(Utf16BlockFor<Isa>::kWidth, text.size() - at)), sink);
    }
    rules.End(sink);
    return true;
}

// A result in memory as the writer's output: grown as a text that grows more
// than usual needs, on fresh memory asked for in large pages as the first
// room was.
class Utf16Result {
public:
    explicit Utf16Result(std::u16string& result) : result_(result) {}
    WriterOutput<char16_t> Output() { return {this, Take}; }

private:
    static void Take(void* self, const char16_t* p, std::size_t n) {
        std::u16string& result = static_cast<Utf16Result*>(self)->result_;
        if (result.capacity() - result.size() < n) Grow(result, n);
        result.append(p, n);
    }
    // Twice the room.
    static void Grow(std::u16string& result, std::size_t n) {
        const std::size_t most = result.max_size();
        if (n > most - result.size()) throw std::bad_alloc();
        const std::size_t twice = result.capacity() > most / 2 ? most : 2 * result.capacity();
        std::u16string larger;
        larger.reserve(std::max(twice, result.size() + n));
        AdviseLargePages(larger.data(), larger.capacity() * sizeof(char16_t));
        larger.append(result);
        result.swap(larger);
    }

    std::u16string& result_;
};

template <KernelSet Isa, bool KeepLatin>
PENNWICK_INLINE std::u16string FormatUtf16With(std::u16string_view text, Layout layout, const FormatOptions& options,
                               std::uint64_t maxLength) {
    // What decides the layout's start is the text up to its second line
    // break. When even the longest possible result is within the limit, that
    // is all that is read before writing; otherwise the whole text is
    // counted first, so that a result too long is refused before any of it
    // is written.
    const bool countAll = MayPassLimit(text.size(), maxLength, options.lineBreak);
    ResultCount count;
    Counting<Isa> counting{count};
    LayoutRules<KeepLatin> survey(options.lineBreak);
    const bool counted =
        WalkUtf16<Isa>(text, survey, counting, [&] { return !countAll && count.HasTwoBreaks(); });
    const ResultStart start = StartOf(count, layout, options, options.lineBreak);

    // The exact length when the whole text was counted; otherwise room for
    // an article's usual growth, more being added as it is needed.
    std::uint64_t room = text.size() + text.size() / 8 + kTitlePrefix;
    if (counted) {
        room = start.length;
        if (room > maxLength) throw TextTooLongError();
    }
    // A 32-bit process cannot hold every text the limit allows: that is a
    // shortage of memory, not a text too long.
    if (room > std::u16string().max_size()) throw std::bad_alloc();

    std::u16string result;
    result.reserve(static_cast<std::size_t>(room));
    AdviseLargePages(result.data(), result.capacity() * sizeof(char16_t));
    Utf16Result output(result);
    WriterState<char16_t> writer(PlanOf(layout, options, start, text.size()), output.Output(),
                                 WriterState<char16_t>::kLeastBuffer);
    WriterOps<Utf16BlockFor<Isa>, Isa> ops{writer};
    LayoutRules<KeepLatin> rules(options.lineBreak);
    WalkUtf16<Isa>(text, rules, ops, [] { return false; });
    writer.Flush();
    // A text that shrinks a lot (one of mostly spaces, say) should not keep
    // the room it was given.
    if (result.capacity() / 2 > result.size()) result.shrink_to_fit();
    return result;
}

template <KernelSet Isa>
PENNWICK_INLINE std::u16string FormatUtf16(std::u16string_view text, Layout layout, const FormatOptions& options,
                           std::uint64_t maxLength) {
    return options.keepLatinSpaces ? FormatUtf16With<Isa, true>(text, layout, options, maxLength)
                                   : FormatUtf16With<Isa, false>(text, layout, options, maxLength);
}

}  // namespace pennwick::detail
