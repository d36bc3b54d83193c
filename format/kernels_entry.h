// The entry points of one instruction set's file: the front ends compiled
// with that set's kernels, everything they call inlined into them.
#pragma once

#include "kernels.h"
#include "utf16.h"
#include "utf8.h"

// x86 with SSE2 at least (every x86-64 build, and the 32-bit Windows build
// with -msse2): the SSE2, AVX2 and AVX-512 files compile their kernels only
// here, and are empty tables elsewhere.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define PENNWICK_X86 1
#else
#define PENNWICK_X86 0
#endif

#if defined(__GNUC__) || defined(__clang__)
#define PENNWICK_FLATTEN __attribute__((flatten))
#else
#define PENNWICK_FLATTEN
#endif

// Defines a Kernels table named table for Isa; attributes go on each entry.
#define PENNWICK_DEFINE_KERNELS(table, Isa, attributes)                                                      \
    attributes PENNWICK_FLATTEN std::u16string table##Utf16(std::u16string_view text, Layout layout,         \
                                                            const FormatOptions& options,                   \
                                                            std::uint64_t maxLength) {                      \
        return FormatUtf16<Isa>(text, layout, options, maxLength);                                           \
    }                                                                                                        \
    attributes PENNWICK_FLATTEN void table##SurveyFeed(Utf8SurveyState& s, const unsigned char* p,          \
                                                       std::size_t n) {                                     \
        SurveyFeed<Isa>(s, p, n);                                                                            \
    }                                                                                                        \
    attributes PENNWICK_FLATTEN void table##SurveyEnd(Utf8SurveyState& s) { SurveyEnd<Isa>(s); }            \
    attributes PENNWICK_FLATTEN void table##WriterFeed(Utf8WriterState& s, const unsigned char* p,          \
                                                       std::size_t n) {                                     \
        WriterFeed<Isa>(s, p, n);                                                                            \
    }                                                                                                        \
    attributes PENNWICK_FLATTEN void table##WriterEnd(Utf8WriterState& s) { WriterEnd<Isa>(s); }            \
    const Kernels table = {table##Utf16, table##SurveyFeed, table##SurveyEnd, table##WriterFeed,            \
                           table##WriterEnd}
