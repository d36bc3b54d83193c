// What each instruction set's files provide: the formatter's entry points
// compiled for that set, one table for each front end, and which sets this
// build compiles in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format.h"

// x86 with SSE2 at least (every x86-64 build, and the 32-bit Windows build
// with -msse2): the SSE2 and AVX2 kernels are compiled only here.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define PENNWICK_X86 1
#else
#define PENNWICK_X86 0
#endif

// The AVX-512 kernels, in 64-bit builds whose compiler's intrinsics include
// VBMI2's compress. A 32-bit build carries none: qemu, which runs the 32-bit
// tests on some of our machines, has no AVX-512, so they could not be tested
// there, and GCC 12 compiles them wrongly for i386 (a 32-bit mask widened to
// 64 bits is stored with kmovd to a stack slot whose upper half is then read
// unwritten). Speed gives a 32-bit build nothing: the window's text takes
// microseconds, and the command-line formatter has a 64-bit twin.
#if PENNWICK_X86 && (defined(__x86_64__) || defined(_M_X64)) &&                    \
    ((defined(__clang__) && __clang_major__ >= 8) ||                                \
     (!defined(__clang__) && defined(__GNUC__) && __GNUC__ >= 8) ||                 \
     (!defined(__clang__) && defined(_MSC_VER) && _MSC_VER >= 1920))
#define PENNWICK_AVX512 1
#else
#define PENNWICK_AVX512 0
#endif

namespace pennwick::detail {

struct Utf8SurveyState;
struct Utf8WriterState;
struct Utf16SurveyState;
struct Utf16WriterState;

// The UTF-16 front end (sets/SET_utf16.cpp).
struct Utf16Kernels {
    std::u16string (*format)(std::u16string_view text, Layout layout, const FormatOptions& options,
                             std::uint64_t maxLength);
};

// The UTF-16 front end for a text in pieces (sets/SET_utf16_stream.cpp):
// a piece of any size.
struct Utf16StreamKernels {
    void (*surveyUnits)(Utf16SurveyState& state, const char16_t* units, std::size_t size);
    void (*writerUnits)(Utf16WriterState& state, const char16_t* units, std::size_t size);
};

// The UTF-8 front end's blocks (sets/SET_utf8.cpp): whole blocks of 64
// bytes one after another, the last of the input possibly shorter, each with
// the two bytes after it in memory; offset is where they start in the input.
struct Utf8Kernels {
    void (*surveyBlocks)(Utf8SurveyState& state, const unsigned char* bytes, std::size_t size, std::uint64_t offset);
    void (*writerBlocks)(Utf8WriterState& state, const unsigned char* bytes, std::size_t size, std::uint64_t offset);
};

// Each front end's tables live in files of their own, so that a program
// links a front end only when it uses its entry points.
extern const Utf16Kernels kPortableUtf16;
extern const Utf16StreamKernels kPortableUtf16Stream;
extern const Utf8Kernels kPortableUtf8;
#if PENNWICK_X86
extern const Utf16Kernels kSse2Utf16, kAvx2Utf16;
extern const Utf16StreamKernels kSse2Utf16Stream, kAvx2Utf16Stream;
extern const Utf8Kernels kSse2Utf8, kAvx2Utf8;
#endif
#if PENNWICK_AVX512
extern const Utf16Kernels kAvx512Utf16;
extern const Utf16StreamKernels kAvx512Utf16Stream;
extern const Utf8Kernels kAvx512Utf8;
#endif

// The set that runs for set: itself, or for Best the fastest the processor
// runs. std::logic_error for a set the build or the processor lacks.
InstructionSet Resolve(InstructionSet set);

}  // namespace pennwick::detail
