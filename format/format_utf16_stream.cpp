// Utf16Survey and Utf16Writer: pieces handed to the chosen instruction set's
// UTF-16 front end for a text in pieces.
#include <string>

#include "format.h"
#include "sets/kernels.h"
#include "utf16_stream.h"

namespace pennwick {

namespace {

using detail::InstructionSet;
using detail::Utf16StreamKernels;

// Formats UTF-16 text in pieces, in two passes that each keep their progress in a state object
// holding the kernels chosen at construction. Feed hands a piece straight to those kernels, and
// EndOfInput closes the state. The survey must be ended before Plan is called, and the plan then
// carries the options, the engine and the input's length to the writer.
const Utf16StreamKernels& Utf16StreamFor(InstructionSet set) {
    switch (detail::Resolve(set)) {
#if PENNWICK_X86
        case InstructionSet::Sse2: return detail::kSse2Utf16Stream;
        case InstructionSet::Avx2: return detail::kAvx2Utf16Stream;
#endif
#if PENNWICK_AVX512
        case InstructionSet::Avx512: return detail::kAvx512Utf16Stream;
#endif
        default: return detail::kPortableUtf16Stream;
    }
}

}  // namespace

Utf16Survey::Utf16Survey(Layout layout, const FormatOptions& options, bool countLength,
                         const detail::Engine& engine)
    : state_(std::make_unique<detail::Utf16SurveyState>(layout, detail::Checked(options), countLength, engine,
                                                        Utf16StreamFor(engine.set))) {}

// Defined here because the header only declares the state type, and unique_ptr needs the whole
// type to delete it.
Utf16Survey::~Utf16Survey() = default;

bool Utf16Survey::MayPassLimit(std::uint64_t inputUnits, std::uint64_t maxLength) {
    // The line-break mode may still be chosen after the survey, so the estimate takes Lf, where a
    // single unit is enough to make a break.
    return detail::MayPassLimit(inputUnits, maxLength, LineBreak::Lf);
}

void Utf16Survey::Feed(std::u16string_view units) {
    state_->kernels.surveyUnits(*state_, units.data(), units.size());
}

void Utf16Survey::EndOfInput() { state_->End(); }

bool Utf16Survey::HasCr() const { return state_->cr; }
bool Utf16Survey::HasLf() const { return state_->lf; }
std::uint64_t Utf16Survey::InputUnits() const { return state_->units; }

FormatPlan Utf16Survey::Plan(LineBreak mode) const {
    const detail::Utf16SurveyState& s = *state_;
    if (!s.ended) throw std::logic_error("the survey has not seen the end of its text");
    FormatPlan plan = detail::PlannedFor(s.modes, s.layout, s.options, mode, s.units, s.engine);
    // PlannedFor serves the UTF-8 survey too, and a plan starts out as Utf8Byte: without this line
    // Utf16Writer would refuse it.
    plan.unit = PlanUnit::Utf16CodeUnit;
    return plan;
}

FormatPlan Utf16Survey::Plan() const { return Plan(state_->options.lineBreak); }

// The comma expression runs CheckedFor before the plan's set is read, so a plan of the wrong unit
// or with bad options throws before the state is built.
Utf16Writer::Utf16Writer(const FormatPlan& plan, Output output, std::size_t bufferUnits)
    : state_(std::make_unique<detail::Utf16WriterState>(
          plan, std::move(output), bufferUnits,
          Utf16StreamFor((detail::CheckedFor(plan, PlanUnit::Utf16CodeUnit), plan.engine.set)))) {}

Utf16Writer::~Utf16Writer() = default;

void Utf16Writer::Feed(std::u16string_view units) {
    state_->kernels.writerUnits(*state_, units.data(), units.size());
}

void Utf16Writer::EndOfInput() {
    // The rest is written before the lengths are compared, so the output may already hold a whole
    // result when the error is raised.
    state_->End();
    if (state_->units != state_->plan.inputUnits) {
        throw InputChangedError();
    }
}

}  // namespace pennwick
