// The UTF-16 front end for a text in pieces: a survey of the line breaks and
// the layout's start, then a writer, each fed pieces of any size. Compiled
// once per instruction set, Isa supplying the kernels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "blocks.h"
#include "sets/kernels.h"
#include "survey.h"
#include "writer.h"

namespace pennwick::detail {

struct Utf16SurveyState {
    Utf16SurveyState(Layout layout, const FormatOptions& options, bool countLength, const Engine& engine,
                     const Utf16StreamKernels& kernels)
        : layout(layout), options(options), engine(engine), kernels(kernels),
          modes(options.keepLatinSpaces, countLength) {}

    Layout layout;
    FormatOptions options;
    Engine engine;
    const Utf16StreamKernels& kernels;

    BothModes modes;
    bool cr = false, lf = false;
    std::uint64_t units = 0;
    bool ended = false;

    // Block by block while a mode still counts; then only for CR and LF,
    // until both are found.
    template <KernelSet Isa>
    PENNWICK_INLINE void Units(const char16_t* p, std::size_t n) {
        units += n;
        std::size_t at = 0;
        for (; at < n && modes.Walking(); at += Utf16BlockFor<Isa>::kWidth) {
            const auto b = Classify<Isa>(p + at, std::min(Utf16BlockFor<Isa>::kWidth, n - at));
            Found(b.crs, b.lfs);
            modes.Block<Isa>(b);
        }
        for (; at < n && !(cr && lf); at += Utf16BlockFor<Isa>::kWidth) {
            const auto b = Classify<Isa>(p + at, std::min(Utf16BlockFor<Isa>::kWidth, n - at));
            Found(b.crs, b.lfs);
        }
    }

    void End() {
        modes.End();
        ended = true;
    }

private:
    template <class Mask>
    PENNWICK_INLINE void Found(Mask crs, Mask lfs) {
        cr = cr || crs != 0;
        lf = lf || lfs != 0;
    }
};

struct Utf16WriterState {
    Utf16WriterState(const FormatPlan& p, std::function<void(std::u16string_view)> out, std::size_t bufferUnits,
                     const Utf16StreamKernels& kernels)
        : plan(p), kernels(kernels), output(std::move(out)),
          rules(p.options.lineBreak, p.options.keepLatinSpaces), writer(p, {this, Take}, bufferUnits) {}

    FormatPlan plan;
    const Utf16StreamKernels& kernels;
    std::function<void(std::u16string_view)> output;
    EitherRules rules;
    WriterState<char16_t> writer;
    std::uint64_t units = 0;

    // A piece, whose units the writer lets go of before it returns.
    template <KernelSet Isa>
    PENNWICK_INLINE void Units(const char16_t* p, std::size_t n) {
        units += n;
        WriterOps<Utf16BlockFor<Isa>, Isa> ops{writer};
        for (std::size_t at = 0; at < n; at += Utf16BlockFor<Isa>::kWidth) {
            rules.Block(Classify<Isa>(p + at, std::min(Utf16BlockFor<Isa>::kWidth, n - at)), ops);
        }
        writer.MakeRoom();
    }

    void End() {
        rules.End(writer);
        writer.Flush();
    }

private:
    static void Take(void* self, const char16_t* p, std::size_t n) {
        static_cast<Utf16WriterState*>(self)->output({p, n});
    }
};

}  // namespace pennwick::detail
