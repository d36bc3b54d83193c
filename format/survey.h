// What a survey of either encoding shares: the layout's start counted for both
// line-break modes at once, so that the mode may be chosen from what the
// survey finds.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "layout.h"

namespace pennwick::detail {

// The rules for both values of keepLatinSpaces, one of them used.
struct EitherRules {
    EitherRules(LineBreak lineBreak, bool keepLatin) : keepLatin(keepLatin), plain(lineBreak), latin(lineBreak) {}
    bool keepLatin;
    LayoutRules<false> plain;
    LayoutRules<true> latin;

    template <ClassifiedBlock B, LayoutSink<B> Sink>
    PENNWICK_INLINE void Block(const B& b, Sink& sink) {
        if (keepLatin) latin.Block(b, sink);
        else plain.Block(b, sink);
    }
    template <EndSink Sink>
    void End(Sink& sink) {
        if (keepLatin) latin.End(sink);
        else plain.End(sink);
    }
};

// The start of the layout in both modes: each counts until it has its two
// line breaks, or to the end when the whole length is asked for.
struct BothModes {
    BothModes(bool keepLatin, bool countLength)
        : countLength(countLength),
          rules{EitherRules(LineBreak::CrLf, keepLatin), EitherRules(LineBreak::Lf, keepLatin)} {}

    bool countLength;
    EitherRules rules[2];
    ResultCount count[2];
    bool walking[2] = {true, true};

    static int Index(LineBreak mode) { return mode == LineBreak::Lf ? 1 : 0; }
    bool Walking() const { return walking[0] || walking[1]; }

    template <KernelSet Isa, ClassifiedBlock B>
    PENNWICK_INLINE void Block(const B& b) {
        for (int mode = 0; mode < 2; ++mode) {
            if (!walking[mode]) continue;
            Counting<Isa> counting{count[mode]};
            rules[mode].Block(b, counting);
            walking[mode] = countLength || !count[mode].HasTwoBreaks();
        }
    }
    void End() {
        for (int mode = 0; mode < 2; ++mode) {
            if (walking[mode]) rules[mode].End(count[mode]);
        }
    }
};

// The writer's plan in mode, once the survey has seen all of a text of
// inputUnits positions (bytes or code units, each at most one code unit of
// text). Throws TextTooLongError for a counted result past the engine's
// maxLength, and std::logic_error for an input that could pass it and was
// not counted.
inline FormatPlan PlannedFor(const BothModes& modes, Layout layout, const FormatOptions& options, LineBreak mode,
                             std::uint64_t inputUnits, const Engine& engine) {
    FormatOptions inMode = options;
    inMode.lineBreak = mode;
    const ResultStart start = StartOf(modes.count[BothModes::Index(mode)], layout, inMode, mode);
    if (modes.countLength) {
        if (start.length > engine.maxLength) throw TextTooLongError();
    } else if (MayPassLimit(inputUnits, engine.maxLength, mode)) {
        throw std::logic_error("an input this large needs a survey that counts the result");
    }
    FormatPlan plan = PlanOf(layout, inMode, start, inputUnits);
    plan.engine = engine;
    return plan;
}

}  // namespace pennwick::detail
