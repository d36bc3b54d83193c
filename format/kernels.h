// What each instruction set's file provides: the formatter's entry points
// compiled for that set.
#pragma once

#include <string>
#include <string_view>

#include "format.h"

namespace pennwick::detail {

struct Utf8SurveyState;
struct Utf8WriterState;

struct Kernels {
    std::u16string (*formatUtf16)(std::u16string_view text, Layout layout, const FormatOptions& options,
                                  std::uint64_t maxLength);
    void (*surveyFeed)(Utf8SurveyState& state, const unsigned char* bytes, std::size_t size);
    void (*surveyEnd)(Utf8SurveyState& state);
    void (*writerFeed)(Utf8WriterState& state, const unsigned char* bytes, std::size_t size);
    void (*writerEnd)(Utf8WriterState& state);
};

// Null where the build has no such set.
const Kernels* PortableKernels();
const Kernels* Sse2Kernels();
const Kernels* Avx2Kernels();
const Kernels* Avx512Kernels();

// Best resolved to the fastest set the processor runs.
const Kernels& KernelsFor(InstructionSet set);

}  // namespace pennwick::detail
