// The UTF-8 survey: validation, what the text holds, and the layout's start,
// fed the cutter's blocks. Its blocks are compiled once per instruction set,
// Isa supplying the kernels.
#pragma once

#include <algorithm>
#include <cstdint>

#include "block_cutter.h"
#include "blocks.h"
#include "sets/kernels.h"
#include "survey.h"
#include "utf8_validator.h"

namespace pennwick::detail {

// Which line breaks a text holds.
struct BreaksFound {
    bool cr = false, crLf = false, lf = false;

    // The masks of a block: each CR, each LF, and each CR with an LF behind.
    template <class Mask>
    PENNWICK_INLINE void Add(Mask crs, Mask lfs, Mask crLfs) {
        cr = cr || crs != 0;
        lf = lf || lfs != 0;
        crLf = crLf || crLfs != 0;
    }
};

struct Utf8SurveyState {
    Utf8SurveyState(Layout layout, const FormatOptions& options, bool countLength, const Engine& engine,
                    const Utf8Kernels& kernels)
        : layout(layout), options(options), engine(engine), kernels(kernels),
          modes(options.keepLatinSpaces, countLength) {}

    Layout layout;
    FormatOptions options;
    Engine engine;
    const Utf8Kernels& kernels;

    Utf8Validator validator;
    BlockCutter cutter;
    std::uint64_t spill = 0;
    BothModes modes;
    BreaksFound breaks;
    bool byteOrderMark = false, nul = false;
    bool ended = false;

    // What the cutter hands on: block by block while a mode still counts,
    // the rest at once.
    template <KernelSet Isa>
    PENNWICK_INLINE void Blocks(const unsigned char* p, std::size_t n, std::uint64_t offset) {
        std::size_t at = 0;
        for (; at < n && modes.Walking(); at += Utf8Block::kWidth) {
            Block<Isa>(p + at, std::min(Utf8Block::kWidth, n - at), offset + at);
        }
        if (at < n) Rest<Isa>(p + at, n - at, offset + at);
    }

    // At the end of the input, once the cutter has handed on its last blocks.
    void End() {
        validator.End();
        modes.End();
        ended = true;
    }

private:
    template <KernelSet Isa>
    PENNWICK_INLINE void Block(const unsigned char* p, std::size_t n, std::uint64_t offset) {
        Utf8Block b = Classify<Isa>(p, n, spill);
        validator.Block<Isa>(p, n, b.high, offset);
        if (offset == 0 && StartsWithByteOrderMark(p, n)) {
            byteOrderMark = true;
            PassOverByteOrderMark(b);
        }
        breaks.Add(b.crs, b.lfs, b.crs & ((b.lfs >> 1) | (p[n] == '\n' ? std::uint64_t{1} << (n - 1) : 0)));
        nul = nul || b.nuls != 0;
        modes.Block<Isa>(b);
    }

    // The masks still looked for: from the set where it finds them alone,
    // else from all of a block's masks.
    template <KernelSet Isa>
    PENNWICK_INLINE static Utf8Breaks FindBreaks(const unsigned char* p, std::size_t n) {
        if constexpr (FindsUtf8Breaks<Isa>) {
            if (n == Utf8Block::kWidth) return Isa::Breaks8(p);
        }
        const Utf8Raw r = n == Utf8Block::kWidth ? Isa::Raw8(p) : ScalarRaw(p, n);
        return {r.cr, r.lf, r.nul, r.high};
    }

    // Once neither mode counts any further: validation, and the line breaks
    // and NULs the text holds.
    template <KernelSet Isa>
    PENNWICK_INLINE void Rest(const unsigned char* p, std::size_t n, std::uint64_t offset) {
        if constexpr (ChecksUtf8AcrossBlocks<Isa> && FindsUtf8Breaks<Isa>) {
            // Whole blocks one after another: each checked with the 16 bytes
            // before it where they lie, the masks gathered for the run.
            if (n >= Utf8Block::kWidth && validator.Carried()) {
                const std::size_t whole = n / Utf8Block::kWidth * Utf8Block::kWidth;
                std::uint64_t cr = 0, lf = 0, nuls = 0, crLf = 0;
                const unsigned char* before = validator.Tail();
                for (std::size_t at = 0; at < whole; at += Utf8Block::kWidth) {
                    const unsigned char* block = p + at;
                    const Utf8Breaks b = Isa::Breaks8(block);
                    if (Isa::Utf8Invalid(block, before)) validator.Refuse(block, before, offset + at);
                    cr |= b.cr;
                    lf |= b.lf;
                    nuls |= b.nul;
                    crLf |= b.cr & ((b.lf >> 1) | (std::uint64_t{block[Utf8Block::kWidth] == '\n'} << 63));
                    before = block + Utf8Block::kWidth - 16;
                }
                validator.KeepTail(p + whole, offset + whole);
                breaks.Add(cr, lf, crLf);
                nul = nul || nuls != 0;
                if (whole == n) return;
                p += whole;
                n -= whole;
                offset += whole;
            }
        }
        for (std::size_t at = 0; at < n; at += Utf8Block::kWidth) {
            const unsigned char* block = p + at;
            const std::size_t size = std::min(Utf8Block::kWidth, n - at);
            const Utf8Breaks b = FindBreaks<Isa>(block, size);
            validator.Block<Isa>(block, size, b.high, offset + at);
            breaks.Add(b.cr, b.lf, b.cr & ((b.lf >> 1) | (block[size] == '\n' ? std::uint64_t{1} << (size - 1) : 0)));
            nul = nul || b.nul != 0;
        }
    }
};

}  // namespace pennwick::detail
