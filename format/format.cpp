// The public entry points and the choice of instruction set.
#include "format.h"

#include <string>

#include "kernels.h"
#include "layout.h"
#include "utf8.h"

namespace pennwick {

TextTooLongError::TextTooLongError()
    : std::length_error("text would be longer than 2147483647 UTF-16 code units") {}

InvalidUtf8Error::InvalidUtf8Error(std::uint64_t at)
    : std::runtime_error("invalid UTF-8 at byte offset " + std::to_string(at)), offset(at) {}

std::u16string Format(std::u16string_view text, Layout layout, const FormatOptions& options) {
    return detail::Format(text, layout, options, {});
}

std::u16string FormatForQQZone(std::u16string_view text) { return Format(text, Layout::QQZone); }

std::u16string FormatForBlog(std::u16string_view text) { return Format(text, Layout::Blog); }

namespace detail {

void CheckOptions(const FormatOptions& options) {
    if (options.indent == Indent::Ideographic && (options.ideographicIndent < 1 || options.ideographicIndent > 8)) {
        throw std::invalid_argument("the ideographic indent takes 1 to 8 ideographic spaces");
    }
}

bool Supported(InstructionSet set) {
    switch (set) {
        case InstructionSet::Best:
        case InstructionSet::Portable: return true;
        case InstructionSet::Sse2: return Sse2Kernels() != nullptr;
        case InstructionSet::Avx2: return Avx2Kernels() != nullptr;
        case InstructionSet::Avx512: return Avx512Kernels() != nullptr;
    }
    return false;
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

const Kernels& KernelsFor(InstructionSet set) {
    static const Kernels* const best = [] {
        for (const Kernels* k : {Avx512Kernels(), Avx2Kernels(), Sse2Kernels()}) {
            if (k != nullptr) return k;
        }
        return PortableKernels();
    }();
    const Kernels* k = best;
    if (set == InstructionSet::Portable) k = PortableKernels();
    if (set == InstructionSet::Sse2) k = Sse2Kernels();
    if (set == InstructionSet::Avx2) k = Avx2Kernels();
    if (set == InstructionSet::Avx512) k = Avx512Kernels();
    if (k == nullptr) throw std::logic_error(std::string("this processor does not run ") + Name(set));
    return *k;
}

std::u16string Format(std::u16string_view text, Layout layout, const FormatOptions& options,
                      const Engine& engine) {
    CheckOptions(options);
    return KernelsFor(engine.set).formatUtf16(text, layout, options, engine.maxLength);
}

}  // namespace detail

namespace {

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

int ModeIndex(LineBreak mode) { return mode == LineBreak::Lf ? 1 : 0; }

}  // namespace

Utf8Survey::Utf8Survey(Layout layout, const FormatOptions& options, bool countLength, const detail::Engine& engine)
    : state_(std::make_unique<detail::Utf8SurveyState>()) {
    detail::CheckOptions(options);
    (void)detail::KernelsFor(engine.set);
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
    detail::KernelsFor(state_->engine.set).surveyFeed(*state_, Bytes(bytes), bytes.size());
}

void Utf8Survey::EndOfInput() { detail::KernelsFor(state_->engine.set).surveyEnd(*state_); }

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
    (void)detail::KernelsFor(plan.engine.set);
    state_->Start();
}

Utf8Writer::~Utf8Writer() = default;

void Utf8Writer::Feed(std::string_view bytes) {
    detail::KernelsFor(state_->plan.engine.set).writerFeed(*state_, Bytes(bytes), bytes.size());
}

void Utf8Writer::EndOfInput() {
    detail::KernelsFor(state_->plan.engine.set).writerEnd(*state_);
    if (state_->cutter.Offset() != state_->plan.inputBytes) {
        throw std::runtime_error("the input changed between the survey and the writing");
    }
}

}  // namespace pennwick
