// The UTF-16 entry points for a text in memory.
#include "format.h"

#include <string>

#include "sets/kernels.h"
#include "layout.h"

namespace pennwick {

// Lays out a whole UTF-16 text in one call: the public functions arrive at detail::Format with the
// default engine, and it picks an instruction set's kernel and runs it with the checked options
// and the length limit.
std::u16string Format(std::u16string_view text, Layout layout, const FormatOptions& options) {
    return detail::Format(text, layout, options, {});
}

std::u16string FormatForQQZone(std::u16string_view text) { return Format(text, Layout::QQZone); }

std::u16string FormatForBlog(std::u16string_view text) { return Format(text, Layout::Blog); }

namespace detail {

namespace {

// Resolve never returns Best and throws for a set this build lacks, so the default is reached for
// Portable alone.
const Utf16Kernels& Utf16For(InstructionSet set) {
    switch (Resolve(set)) {
#if PENNWICK_X86
        case InstructionSet::Sse2: return kSse2Utf16;
        case InstructionSet::Avx2: return kAvx2Utf16;
#endif
#if PENNWICK_AVX512
        case InstructionSet::Avx512: return kAvx512Utf16;
#endif
        default: return kPortableUtf16;
    }
}

}  // namespace

std::u16string Format(std::u16string_view text, Layout layout, const FormatOptions& options,
                      const Engine& engine) {
    return Utf16For(engine.set).format(text, layout, Checked(options), engine.maxLength);
}

}  // namespace detail

}  // namespace pennwick
