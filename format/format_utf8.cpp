// Utf8Survey and Utf8Writer: the cutter driven from here, the blocks handed
// to the chosen instruction set's UTF-8 front end.
#include <algorithm>
#include <string>

#include "format.h"
#include "sets/kernels.h"
#include "utf8_survey.h"
#include "utf8_writer.h"

namespace pennwick {

// Formats UTF-8 bytes in two passes, each running its input through a cutter that calls back with
// blocks, their size and their offset for the chosen kernels to work on. The survey gathers what
// the text holds, and after its end Plan turns that into what the writer needs. Both passes end in
// the same order: first the cutter gives up what it still holds, then the state is closed.
InvalidUtf8Error::InvalidUtf8Error(std::uint64_t at)
    : std::runtime_error("invalid UTF-8 at byte offset " + std::to_string(at)), offset(at) {}

namespace {

using detail::InstructionSet;
using detail::Utf8Kernels;

const Utf8Kernels& Utf8For(InstructionSet set) {
    switch (detail::Resolve(set)) {
#if PENNWICK_X86
        case InstructionSet::Sse2: return detail::kSse2Utf8;
        case InstructionSet::Avx2: return detail::kAvx2Utf8;
#endif
#if PENNWICK_AVX512
        case InstructionSet::Avx512: return detail::kAvx512Utf8;
#endif
        default: return detail::kPortableUtf8;
    }
}

// Unsigned, so that a byte such as 0xE3 reads as 227 and not as a negative number where char is
// signed.
const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

Utf8Survey::Utf8Survey(Layout layout, const FormatOptions& options, bool countLength, const detail::Engine& engine)
    : state_(std::make_unique<detail::Utf8SurveyState>(layout, detail::Checked(options), countLength, engine,
                                                       Utf8For(engine.set))) {}

Utf8Survey::~Utf8Survey() = default;

// Taking bytes for units never guesses too low: U+3000 is three bytes and one unit, and a
// four-byte sequence is a surrogate pair, two units.
bool Utf8Survey::MayPassLimit(std::uint64_t inputBytes, std::uint64_t maxLength) {
    // A byte is at most one code unit of text.
    return detail::MayPassLimit(inputBytes, maxLength, LineBreak::Lf);
}

void Utf8Survey::Feed(std::string_view bytes) {
    // The empty second callback is where the writer makes room; the survey has no output to move
    // on.
    detail::Utf8SurveyState& s = *state_;
    s.cutter.Feed(
        Bytes(bytes), bytes.size(),
        [&](const unsigned char* p, std::size_t n, std::uint64_t offset) { s.kernels.surveyBlocks(s, p, n, offset); },
        [] {});
}

void Utf8Survey::EndOfInput() {
    detail::Utf8SurveyState& s = *state_;
    s.cutter.End(
        [&](const unsigned char* p, std::size_t n, std::uint64_t offset) { s.kernels.surveyBlocks(s, p, n, offset); });
    // Comes after the cutter's last blocks, so the state is closed only once they have been
    // surveyed.
    s.End();
}

bool Utf8Survey::HasByteOrderMark() const { return state_->byteOrderMark; }
bool Utf8Survey::HasCr() const { return state_->breaks.cr; }
bool Utf8Survey::HasLf() const { return state_->breaks.lf; }
bool Utf8Survey::HasNul() const { return state_->nul; }
// The writer compares its own cutter's offset with this number, so both passes count in the same
// way.
std::uint64_t Utf8Survey::InputBytes() const { return state_->cutter.Offset(); }

// Not the same as HasCr and HasLf together: a text with a CR, a letter and then an LF has both but
// no pair.
bool detail::HasCrLf(const Utf8Survey& survey) { return survey.state_->breaks.crLf; }

std::uint64_t detail::ResultLength(const Utf8Survey& survey, LineBreak mode) {
    const detail::Utf8SurveyState& s = *survey.state_;
    // The counts are complete only after the end, and are kept only when countLength was asked
    // for.
    if (!s.ended || !s.modes.countLength) throw std::logic_error("the survey did not count the result");
    // Works on a copy, because the mode asked about may differ from the one the survey's options
    // name.
    FormatOptions options = s.options;
    options.lineBreak = mode;
    return detail::StartOf(s.modes.count[detail::BothModes::Index(mode)], s.layout, options, mode).length;
}

FormatPlan Utf8Survey::Plan(LineBreak mode) const {
    const detail::Utf8SurveyState& s = *state_;
    if (!s.ended) throw std::logic_error("the survey has not seen the end of its input");
    FormatPlan plan = detail::PlannedFor(s.modes, s.layout, s.options, mode, InputBytes(), s.engine);
    plan.unit = PlanUnit::Utf8Byte;
    // The mark is not part of the text, so the plan has to tell the writer to put it back in
    // front.
    plan.byteOrderMark = s.byteOrderMark;
    return plan;
}

FormatPlan Utf8Survey::Plan() const { return Plan(state_->options.lineBreak); }

// CheckedFor runs inside the argument list, ahead of the choice of kernels, so a UTF-16 plan is
// refused before a state exists.
Utf8Writer::Utf8Writer(const FormatPlan& plan, Output output, std::size_t bufferBytes)
    : state_(std::make_unique<detail::Utf8WriterState>(
          plan, std::move(output), bufferBytes,
          Utf8For((detail::CheckedFor(plan, PlanUnit::Utf8Byte), plan.engine.set)))) {}

Utf8Writer::~Utf8Writer() = default;

// The blocks held back as they stand are the caller's bytes or the cutter's:
// they are handed on before either changes.
void Utf8Writer::Feed(std::string_view bytes) {
    detail::Utf8WriterState& s = *state_;
    s.cutter.Feed(
        Bytes(bytes), bytes.size(),
        [&](const unsigned char* p, std::size_t n, std::uint64_t offset) { s.kernels.writerBlocks(s, p, n, offset); },
        [&] { s.writer.MakeRoom(); });
}

void Utf8Writer::EndOfInput() {
    detail::Utf8WriterState& s = *state_;
    s.cutter.End(
        [&](const unsigned char* p, std::size_t n, std::uint64_t offset) { s.kernels.writerBlocks(s, p, n, offset); });
    s.End();
    // A survey of 100 bytes followed by 99 here throws. By then the last piece has gone out, so
    // the caller must be ready to discard what was written.
    if (s.cutter.Offset() != s.plan.inputUnits) {
        throw InputChangedError();
    }
}

}  // namespace pennwick
