// The entry points of one instruction set's files: a front end compiled with
// that set's kernels, its hot loop inlined into them (PENNWICK_INLINE).
// attributes (a target, for GCC and clang) goes on each entry point.
#pragma once

#include "sets/kernels.h"
#include "utf16.h"
#include "utf16_stream.h"
#include "utf8_survey.h"
#include "utf8_writer.h"

// Turns one instruction set's struct into plain functions that can be called through a table of
// pointers. Each macro pastes its table name into the names of static wrappers, so kAvx2Utf16
// gives kAvx2Utf16Format, then defines the table that kernels.h declares. A call goes from the
// table to a wrapper and on to the front end's template for Isa. The wrappers keep nothing between
// calls; the survey and writer states belong to the caller. attributes must name the target of
// Isa's kernels, since GCC and clang don't inline a function into a caller that lacks its target.
#define PENNWICK_DEFINE_UTF16_KERNELS(table, Isa, attributes)                                                 \
    attributes static std::u16string table##Format(std::u16string_view text, Layout layout,                   \
                                                   const FormatOptions& options, std::uint64_t maxLength) {   \
        return FormatUtf16<Isa>(text, layout, options, maxLength);                                            \
    }                                                                                                         \
    extern const Utf16Kernels table = {table##Format}

// A piece may end anywhere, so whatever must carry over to the next one has to be in s. The table
// is filled by position: survey first, then writer, as Utf16StreamKernels declares them.
#define PENNWICK_DEFINE_UTF16_STREAM_KERNELS(table, Isa, attributes)                                          \
    attributes static void table##Survey(Utf16SurveyState& s, const char16_t* p, std::size_t n) {             \
        s.Units<Isa>(p, n);                                                                                   \
    }                                                                                                         \
    attributes static void table##Writer(Utf16WriterState& s, const char16_t* p, std::size_t n) {             \
        s.Units<Isa>(p, n);                                                                                   \
    }                                                                                                         \
    extern const Utf16StreamKernels table = {table##Survey, table##Writer}

// offset goes through unchanged and is not advanced here: after 128 bytes at offset 0, the caller
// passes 128 for the next run.
#define PENNWICK_DEFINE_UTF8_KERNELS(table, Isa, attributes)                                                  \
    attributes static void table##Survey(Utf8SurveyState& s, const unsigned char* p, std::size_t n,           \
                                         std::uint64_t offset) {                                              \
        s.Blocks<Isa>(p, n, offset);                                                                          \
    }                                                                                                         \
    attributes static void table##Writer(Utf8WriterState& s, const unsigned char* p, std::size_t n,           \
                                         std::uint64_t offset) {                                              \
        s.Blocks<Isa>(p, n, offset);                                                                          \
    }                                                                                                         \
    extern const Utf8Kernels table = {table##Survey, table##Writer}
