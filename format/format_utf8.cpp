// Utf8Survey and Utf8Writer: the cutter driven from here, the blocks handed
// to the chosen instruction set's UTF-8 front end.
#include <algorithm>
#include <string>

#include "format.h"
#include "kernels.h"
#include "layout.h"
#include "utf8.h"

namespace pennwick {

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

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

int ModeIndex(LineBreak mode) { return mode == LineBreak::Lf ? 1 : 0; }

}  // namespace

Utf8Survey::Utf8Survey(Layout layout, const FormatOptions& options, bool countLength, const detail::Engine& engine)
    : state_(std::make_unique<detail::Utf8SurveyState>()) {
    detail::CheckOptions(options);
    (void)detail::Resolve(engine.set);
    state_->layout = layout;
    state_->options = options;
    state_->countLength = countLength;
    state_->engine = engine;
}

Utf8Survey::~Utf8Survey() = default;

bool Utf8Survey::MayPassLimit(std::uint64_t inputBytes, std::uint64_t maxLength) {
    // A byte is at most one code unit of text.
    return detail::MayPassLimit(inputBytes, maxLength, LineBreak::Lf);
}

void Utf8Survey::Feed(std::string_view bytes) {
    detail::Utf8SurveyState& s = *state_;
    const auto blocks = Utf8For(s.engine.set).surveyBlocks;
    s.cutter.Feed(
        Bytes(bytes), bytes.size(),
        [&](const unsigned char* p, std::size_t n, std::uint64_t offset) { blocks(s, p, n, offset); }, [] {});
}

void Utf8Survey::EndOfInput() {
    detail::Utf8SurveyState& s = *state_;
    const auto blocks = Utf8For(s.engine.set).surveyBlocks;
    s.cutter.End([&](const unsigned char* p, std::size_t n, std::uint64_t offset) { blocks(s, p, n, offset); });
    detail::SurveyEnd(s);
}

bool Utf8Survey::HasByteOrderMark() const { return state_->byteOrderMark; }
bool Utf8Survey::HasCr() const { return state_->cr; }
bool Utf8Survey::HasCrLf() const { return state_->crLf; }
bool Utf8Survey::HasLf() const { return state_->lf; }
bool Utf8Survey::HasNul() const { return state_->nul; }
std::uint64_t Utf8Survey::InputBytes() const { return state_->cutter.Offset(); }

std::uint64_t Utf8Survey::ResultLength(LineBreak mode) const {
    if (!state_->ended || !state_->countLength) throw std::logic_error("the survey did not count the result");
    const detail::ResultStart start =
        detail::StartOf(state_->count[ModeIndex(mode)], state_->layout, state_->options, mode);
    return start.length;
}

Utf8Plan Utf8Survey::Plan(LineBreak mode) const {
    const detail::Utf8SurveyState& s = *state_;
    if (!s.ended) throw std::logic_error("the survey has not seen the end of its input");
    FormatOptions options = s.options;
    options.lineBreak = mode;
    const detail::ResultStart start = detail::StartOf(s.count[ModeIndex(mode)], s.layout, options, mode);
    if (s.countLength) {
        if (start.length > s.engine.maxLength) throw TextTooLongError();
    } else if (detail::MayPassLimit(InputBytes(), s.engine.maxLength, mode)) {
        throw std::logic_error("an input this large needs a survey that counts the result");
    }
    Utf8Plan plan;
    plan.layout = s.layout;
    plan.options = options;
    plan.byteOrderMark = s.byteOrderMark;
    plan.titlePrefix = start.titlePrefix;
    plan.dropOpeningBreak = start.dropOpeningBreak;
    plan.inputBytes = InputBytes();
    plan.engine = s.engine;
    return plan;
}

Utf8Plan Utf8Survey::Plan() const { return Plan(state_->options.lineBreak); }

Utf8Writer::Utf8Writer(const Utf8Plan& plan, Output output, std::size_t bufferBytes)
    : state_(std::make_unique<detail::Utf8WriterState>(plan, std::move(output),
                                                       std::max<std::size_t>(bufferBytes, 4096))) {
    detail::CheckOptions(plan.options);
    (void)detail::Resolve(plan.engine.set);
    state_->Start();
}

Utf8Writer::~Utf8Writer() = default;

// The blocks held back as they stand are the caller's bytes or the cutter's:
// they are handed on before either changes.
void Utf8Writer::Feed(std::string_view bytes) {
    detail::Utf8WriterState& s = *state_;
    const auto blocks = Utf8For(s.plan.engine.set).writerBlocks;
    s.cutter.Feed(
        Bytes(bytes), bytes.size(),
        [&](const unsigned char* p, std::size_t n, std::uint64_t offset) { blocks(s, p, n, offset); },
        [&] { s.MakeRoom(); });
}

void Utf8Writer::EndOfInput() {
    detail::Utf8WriterState& s = *state_;
    const auto blocks = Utf8For(s.plan.engine.set).writerBlocks;
    s.cutter.End([&](const unsigned char* p, std::size_t n, std::uint64_t offset) { blocks(s, p, n, offset); });
    detail::WriterEnd(s);
    if (state_->cutter.Offset() != state_->plan.inputBytes) {
        throw std::runtime_error("the input changed between the survey and the writing");
    }
}

}  // namespace pennwick
