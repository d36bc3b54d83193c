// The UTF-8 writer: the cutter's blocks laid out through the writer shared
// with UTF-16. Its blocks are compiled once per instruction set, Isa
// supplying the kernels.
#pragma once

#include <algorithm>
#include <functional>
#include <string_view>

#include "block_cutter.h"
#include "blocks.h"
#include "sets/kernels.h"
#include "survey.h"
#include "writer.h"

namespace pennwick::detail {

struct Utf8WriterState {
    Utf8WriterState(const FormatPlan& p, std::function<void(std::string_view)> out, std::size_t bufferBytes,
                    const Utf8Kernels& kernels)
        : plan(p), kernels(kernels), output(std::move(out)),
          rules(p.options.lineBreak, p.options.keepLatinSpaces), writer(p, {this, Take}, bufferBytes) {
        std::copy_n(writer.IndentText(), writer.IndentLength(), indent);
    }

    FormatPlan plan;
    const Utf8Kernels& kernels;
    std::function<void(std::string_view)> output;
    BlockCutter cutter;
    std::uint64_t spill = 0;
    EitherRules rules;
    WriterState<unsigned char> writer;
    // The indent, with room for a set's loop to store it whole.
    unsigned char indent[Utf8Loop::kIndentRoom] = {};

    // What the cutter hands on, block by block: through the set's own loop
    // where it has one and the layout allows, and through the rules for a
    // block that loop leaves to them.
    template <KernelSet Isa>
    PENNWICK_INLINE void Blocks(const unsigned char* p, std::size_t n, std::uint64_t offset) {
        WriterOps<Utf8Block, Isa> ops{writer};
        for (std::size_t at = 0; at < n; at += Utf8Block::kWidth) {
            if constexpr (WritesUtf8Blocks<Isa>) {
                const std::size_t whole = (n - at) / Utf8Block::kWidth * Utf8Block::kWidth;
                if (whole != 0 && !plan.options.keepLatinSpaces && !writer.DropsNextBreak() &&
                    !(offset + at == 0 && plan.byteOrderMark)) {
                    at += Loop<Isa>(p + at, whole);
                    if (at == n) return;
                    if (writer.Out() > writer.Limit()) {  // the buffer is full: on after it is handed on
                        at -= Utf8Block::kWidth;
                        continue;
                    }
                }
            }
            Utf8Block b = Classify<Isa>(p + at, std::min(Utf8Block::kWidth, n - at), spill);
            if (offset + at == 0 && plan.byteOrderMark) PassOverByteOrderMark(b);
            rules.Block(b, ops);
        }
    }

    // The set's own loop from p on, as far as it goes; the bytes it took.
    template <KernelSet Isa>
    PENNWICK_INLINE std::size_t Loop(const unsigned char* p, std::size_t n) {
        writer.MakeRoom();
        const LayoutRules<false>::Between between = rules.plain.Pause();
        Utf8Loop loop{writer.Out(), writer.Limit(), indent, writer.IndentLength(),
                      plan.options.lineBreak == LineBreak::Lf, between.afterBreak, between.pendingCr, spill};
        const std::size_t taken = Isa::WriteUtf8Blocks(loop, p, n);
        writer.MoveTo(loop.out);
        rules.plain.Resume({loop.afterBreak, loop.pendingCr});
        spill = loop.spill;
        return taken;
    }

    // At the end of the input, once the cutter has handed on its last blocks.
    void End() {
        rules.End(writer);
        writer.Flush();
    }

private:
    static void Take(void* self, const unsigned char* p, std::size_t n) {
        static_cast<Utf8WriterState*>(self)->output({reinterpret_cast<const char*>(p), n});
    }
};

}  // namespace pennwick::detail
