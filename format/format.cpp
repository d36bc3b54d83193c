// What every front end shares: the checks of the options, the length error,
// and the choice of instruction set.
#include "format.h"

#include <string>

#include "sets/kernels.h"
#include "layout.h"
#include "platform.h"

namespace pennwick {

// Guards the way into the front ends: the option and plan checks throw on bad input and otherwise
// hand back the reference they were given, so a caller can use them inside an argument list. A
// request for an instruction set goes through Resolve, which asks Supported, which asks Compiled
// before it asks the processor.
TextTooLongError::TextTooLongError()
    : std::length_error("text would be longer than 2147483647 UTF-16 code units") {}

InputChangedError::InputChangedError() : std::runtime_error("the input changed between the survey and the writing") {}

namespace detail {

const FormatOptions& Checked(const FormatOptions& options) {
    // The test for less than 1 comes first, so a negative count is refused before the cast could
    // turn it into a huge unsigned number. With Indent::Spaces the count is not looked at, and 0
    // passes.
    if (options.indent == Indent::Ideographic && (options.ideographicIndent < 1 ||
                                                  static_cast<std::size_t>(options.ideographicIndent) > kMostIndent)) {
        throw std::invalid_argument("the ideographic indent takes 1 to " + std::to_string(kMostIndent) +
                                    " ideographic spaces");
    }
    return options;
}

const FormatPlan& CheckedFor(const FormatPlan& plan, PlanUnit unit) {
    if (plan.unit != unit) {
        throw std::invalid_argument(unit == PlanUnit::Utf8Byte ? "a plan of UTF-16 text handed to the UTF-8 writer"
                                                               : "a plan of UTF-8 bytes handed to the UTF-16 writer");
    }
    // A plan's fields are public, so its options may have changed since the survey checked them.
    Checked(plan.options);
    return plan;
}

bool Compiled(InstructionSet set) {
    switch (set) {
        case InstructionSet::Best:
        case InstructionSet::Portable: return true;
        case InstructionSet::Sse2:
        case InstructionSet::Avx2: return PENNWICK_X86 != 0;
        case InstructionSet::Avx512: return PENNWICK_AVX512 != 0;
    }
    return false;
}

bool Supported(InstructionSet set) {
    if (!Compiled(set)) return false;
    switch (set) {
        case InstructionSet::Avx2: return ProcessorHasAvx2();
        case InstructionSet::Avx512: return ProcessorHasAvx512();
        // Sse2 lands here: where it is compiled in, it counts as supported without asking the
        // processor.
        default: return true;
    }
}

const char* Name(InstructionSet set) {
    switch (set) {
        case InstructionSet::Best: return "Best";
        case InstructionSet::Portable: return "Portable";
        case InstructionSet::Sse2: return "Sse2";
        case InstructionSet::Avx2: return "Avx2";
        case InstructionSet::Avx512: return "Avx512";
    }
    return "?";
}

InstructionSet Resolve(InstructionSet set) {
    // Worked out on the first call and kept for later ones. The widest set is tried first: a
    // processor with AVX2 but no AVX-512 gets Avx2.
    static const InstructionSet best = [] {
        for (InstructionSet s : {InstructionSet::Avx512, InstructionSet::Avx2, InstructionSet::Sse2}) {
            if (Supported(s)) return s;
        }
        return InstructionSet::Portable;
    }();
    if (set == InstructionSet::Best) return best;
    if (!Supported(set)) throw std::logic_error(std::string("this processor does not run ") + Name(set));
    return set;
}

}  // namespace detail

}  // namespace pennwick
