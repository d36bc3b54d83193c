// The UTF-8 writer: the cutter's blocks laid out through the writer shared
// with UTF-16. Its blocks are compiled once per instruction set, Isa
// supplying the kernels.
#pragma once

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
          rules(p.options.lineBreak, p.options.keepLatinSpaces), writer(p, {this, Take}, bufferBytes) {}

    FormatPlan plan;
    const Utf8Kernels& kernels;
    std::function<void(std::string_view)> output;
    BlockCutter cutter;
    std::uint64_t spill = 0;
    EitherRules rules;
    WriterState<unsigned char> writer;

    // What the cutter hands on, block by block.
    template <KernelSet Isa>
    PENNWICK_INLINE void Blocks(const unsigned char* p, std::size_t n, std::uint64_t offset) {
        WriterOps<Utf8Block, Isa> ops{writer};
        for (std::size_t at = 0; at < n; at += Utf8Block::kWidth) {
            Utf8Block b = Classify<Isa>(p + at, std::min(Utf8Block::kWidth, n - at), spill);
            if (offset + at == 0 && plan.byteOrderMark) PassOverByteOrderMark(b);
            rules.Block(b, ops);
        }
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
