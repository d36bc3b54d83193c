// The two posting layouts, for UTF-16 text in memory and for UTF-8 bytes in a
// stream.
//
//   pennwick::Format(u"标题\r\n\r\n\u3000\u3000第一段。\r\n第二段。", pennwick::Layout::QQZone)
//     == 48 spaces + u"标题\r\n" + 8 spaces + u"第一段。\r\n" + 8 spaces + u"第二段。"
//
// Both layouts remove every space, tab, no-break space and ideographic space,
// reduce each run of CR LF line breaks (blank lines included) to one CR LF and
// indent the line behind every CR LF (eight spaces for QQ Zone, four for a
// blog). The blog layout drops a CR LF that opens the text. When the first line
// is shorter than 20 code units, or the text has no CR LF at all, 48 spaces go
// in front. Only the pair CR LF is a line break; a lone CR or LF is text.
// FormatOptions adds choices beside the layouts; format/README.md tells how
// the formatter works.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pennwick {

// Raised when a result would be longer than the longest text (2^31 - 1 UTF-16
// code units). Nothing is written before it is raised.
class TextTooLongError : public std::length_error {
public:
    TextTooLongError();
};

enum class Layout { QQZone, Blog };

// Lf: each LF is the line break, laid out as CR LF would be and written as a
// single LF; meant for texts holding no CR (a CR is then ordinary text).
enum class LineBreak { CrLf, Lf };

enum class Indent { Spaces, Ideographic };

// Choices beside the two layouts; a default-constructed FormatOptions gives
// the layouts exactly.
//
// The 48 spaces in front of a short first line stay 48 U+0020 with the
// ideographic indent: they push a title towards the middle of a line, which an
// editor that collapses spaces undoes either way, and ideographic spaces there
// would make the title's line wider than the page on a phone.
//
// keepLatinSpaces keeps one U+0020 for a run made of U+0020 alone whose
// neighbours in the text, directly before and after the run, are both ASCII
// letters or digits: "Hello   World" becomes "Hello World". A run touching any
// other space-like character (tab, U+00A0, U+3000) has that character as a
// neighbour, so it is removed as without the option: "Hello \t World" becomes
// "HelloWorld". The kept space counts toward the first line's length.
struct FormatOptions {
    Indent indent = Indent::Spaces;  // Spaces: the layout's 8 or 4 U+0020 after each line break
    int ideographicIndent = 2;       // with Indent::Ideographic: this many U+3000 (1 to 8; else std::invalid_argument)
    bool keepLatinSpaces = false;    // a run of U+0020 with an ASCII letter or digit directly on both sides becomes one U+0020
    LineBreak lineBreak = LineBreak::CrLf;
};

// The layout with the options. Throws std::bad_alloc, TextTooLongError or
// std::invalid_argument (options out of range); never a partial result.
[[nodiscard]] std::u16string Format(std::u16string_view text, Layout layout, const FormatOptions& options = {});

// QQ Zone layout. Throws std::bad_alloc or TextTooLongError; never a partial result.
[[nodiscard]] std::u16string FormatForQQZone(std::u16string_view text);

// Ordinary blog layout. Throws std::bad_alloc or TextTooLongError.
[[nodiscard]] std::u16string FormatForBlog(std::u16string_view text);

// UTF-8 bytes, formatted in two passes over the same bytes with fixed memory
// whatever their size: a survey that validates them and decides how the
// result starts, then a writer that hands the result on in pieces. Chunks may
// end anywhere, inside a multi-byte sequence or between CR and LF. A leading
// UTF-8 byte-order mark is not text: it does not count toward the first line
// and is written again in front of the result. The result is the UTF-8
// encoding of Format(the decoded text, layout, options).
//
//   // Pass 1. countLength is needed only when the result might pass the
//   // length limit (Utf8Survey::MayPassLimit on the input's size; a pipe of
//   // unknown size: true).
//   pennwick::Utf8Survey survey(layout, options, pennwick::Utf8Survey::MayPassLimit(fileSize));
//   while (std::size_t n = read(file, buffer, sizeof buffer)) survey.Feed({buffer, n});
//   survey.EndOfInput();                  // InvalidUtf8Error: nothing written, e.what() has the offset
//   // A text with LF line ends and no CR at all may be laid out with each LF
//   // as the break (LineBreak::Lf treats a CR as text).
//   options.lineBreak = survey.HasLf() && !survey.HasCr() ? pennwick::LineBreak::Lf
//                                                          : pennwick::LineBreak::CrLf;
//   const pennwick::FormatPlan plan = survey.Plan(options.lineBreak);  // TextTooLongError
//
//   // Pass 2, over the same bytes.
//   pennwick::Utf8Writer writer(plan, [&](std::string_view piece) { WriteAll(out, piece); });
//   rewind(file);
//   while (std::size_t n = read(file, buffer, sizeof buffer)) writer.Feed({buffer, n});
//   writer.EndOfInput();                  // the last piece goes out here
//
// Neither pass keeps more than the writer's buffer and a block or two of the
// input. The survey works out the start of the layout for both line-break
// modes, so that the mode may be chosen from what it found.

// Raised by a writer whose input is not as long as the survey found it: the
// input changed between the two passes.
class InputChangedError : public std::runtime_error {
public:
    InputChangedError();
};

// Raised for bytes that are not UTF-8: offset is that of the first byte of the
// first sequence that is not valid (a truncated sequence at the end of the
// input is invalid at its start), counted from the start of the input,
// byte-order mark included.
class InvalidUtf8Error : public std::runtime_error {
public:
    explicit InvalidUtf8Error(std::uint64_t offset);
    std::uint64_t offset;
};

namespace detail {

inline constexpr std::uint64_t kMaxTextLength = 2147483647;

// The ways the text is scanned: Best picks the fastest the processor runs.
// All give the same result; tests run each one the processor supports.
enum class InstructionSet { Best, Portable, Sse2, Avx2, Avx512 };

// Compiled: whether this build carries the set; Supported: whether it
// carries it and the processor runs it.
[[nodiscard]] bool Compiled(InstructionSet set);
[[nodiscard]] bool Supported(InstructionSet set);
[[nodiscard]] const char* Name(InstructionSet set);

// The choices tests make: the length limit (so that it can be reached
// without gigabytes of input) and the instruction set (a set the processor
// does not run is a fault in the caller).
struct Engine {
    std::uint64_t maxLength = kMaxTextLength;
    InstructionSet set = InstructionSet::Best;
};

[[nodiscard]] std::u16string Format(std::u16string_view text, Layout layout, const FormatOptions& options,
                                    const Engine& engine);

struct Utf8SurveyState;
struct Utf8WriterState;
struct Utf16SurveyState;
struct Utf16WriterState;

}  // namespace detail

class Utf8Survey;

namespace detail {

// What tests read of a survey after EndOfInput beside what the writer needs:
// whether a CR has an LF right behind it, and the result's length in UTF-16
// code units (byte-order mark not counted; only for a survey constructed with
// countLength).
[[nodiscard]] bool HasCrLf(const Utf8Survey& survey);
[[nodiscard]] std::uint64_t ResultLength(const Utf8Survey& survey, LineBreak mode);

}  // namespace detail

// What a plan's input is counted in, and so which writer takes it.
enum class PlanUnit { Utf8Byte, Utf16CodeUnit };

// What a writer needs from its survey, for one line-break mode: made by
// Utf8Survey::Plan or Utf16Survey::Plan and handed to a writer of the same
// encoding (a writer refuses a plan for the other).
struct FormatPlan {
    PlanUnit unit = PlanUnit::Utf8Byte;
    Layout layout = Layout::QQZone;
    FormatOptions options;          // lineBreak is the mode planned for
    bool byteOrderMark = false;     // UTF-8: the input opens with a byte-order mark, written again in front
    bool titlePrefix = false;       // 48 spaces go in front
    bool dropOpeningBreak = false;  // the blog layout's opening line break
    std::uint64_t inputUnits = 0;   // the input's length: UTF-8 bytes (byte-order mark included) or UTF-16 code units
    detail::Engine engine;
};

// Pass 1: validation, what the text holds, and the start of the layout.
class Utf8Survey {
public:
    // countLength: count the whole result, so that Plan() can refuse one
    // that passes the length limit before anything is written.
    Utf8Survey(Layout layout, const FormatOptions& options = {}, bool countLength = false,
               const detail::Engine& engine = {});
    ~Utf8Survey();
    Utf8Survey(const Utf8Survey&) = delete;
    Utf8Survey& operator=(const Utf8Survey&) = delete;

    // Whether an input of this many bytes could give a result past the limit.
    [[nodiscard]] static bool MayPassLimit(std::uint64_t inputBytes,
                                           std::uint64_t maxLength = detail::kMaxTextLength);

    void Feed(std::string_view bytes);  // throws InvalidUtf8Error
    void EndOfInput();                  // throws InvalidUtf8Error

    // After EndOfInput.
    [[nodiscard]] bool HasByteOrderMark() const;
    [[nodiscard]] bool HasCr() const;
    [[nodiscard]] bool HasLf() const;
    [[nodiscard]] bool HasNul() const;
    [[nodiscard]] std::uint64_t InputBytes() const;
    // Throws TextTooLongError, or std::logic_error when the input turned out
    // large enough to pass the limit and countLength was not asked for.
    [[nodiscard]] FormatPlan Plan(LineBreak mode) const;
    [[nodiscard]] FormatPlan Plan() const;  // for the options' own mode

private:
    friend bool detail::HasCrLf(const Utf8Survey& survey);
    friend std::uint64_t detail::ResultLength(const Utf8Survey& survey, LineBreak mode);

    std::unique_ptr<detail::Utf8SurveyState> state_;
};

// Pass 2: the result, handed to output in pieces of at most bufferBytes
// (4096 at least; pieces are only valid during the call). The output may
// throw; the writer is then unusable.
class Utf8Writer {
public:
    using Output = std::function<void(std::string_view)>;
    static constexpr std::size_t kDefaultBuffer = std::size_t{256} << 10;

    // Throws std::invalid_argument for a plan of UTF-16 text or of options
    // out of range.
    Utf8Writer(const FormatPlan& plan, Output output, std::size_t bufferBytes = kDefaultBuffer);
    ~Utf8Writer();
    Utf8Writer(const Utf8Writer&) = delete;
    Utf8Writer& operator=(const Utf8Writer&) = delete;

    void Feed(std::string_view bytes);
    // Writes what is left. Throws std::runtime_error when the bytes were not
    // as many as the survey saw.
    void EndOfInput();

private:
    std::unique_ptr<detail::Utf8WriterState> state_;
};

// UTF-16 text in pieces, formatted in two passes over the same text as UTF-8
// bytes are, with fixed memory whatever its size. Pieces may end anywhere,
// between CR and LF or inside a surrogate pair; the units are in the
// machine's byte order. The result is Format(the whole text, layout,
// options), handed on in pieces.

// Pass 1: what the text holds, and the start of the layout.
class Utf16Survey {
public:
    // countLength: count the whole result, so that Plan() can refuse one
    // that passes the length limit before anything is written.
    Utf16Survey(Layout layout, const FormatOptions& options = {}, bool countLength = false,
                const detail::Engine& engine = {});
    ~Utf16Survey();
    Utf16Survey(const Utf16Survey&) = delete;
    Utf16Survey& operator=(const Utf16Survey&) = delete;

    // Whether a text of this many code units could give a result past the limit.
    [[nodiscard]] static bool MayPassLimit(std::uint64_t inputUnits,
                                           std::uint64_t maxLength = detail::kMaxTextLength);

    void Feed(std::u16string_view units);
    void EndOfInput();

    // After EndOfInput.
    [[nodiscard]] bool HasCr() const;
    [[nodiscard]] bool HasLf() const;
    [[nodiscard]] std::uint64_t InputUnits() const;
    // Throws TextTooLongError, or std::logic_error when the text turned out
    // long enough to pass the limit and countLength was not asked for.
    [[nodiscard]] FormatPlan Plan(LineBreak mode) const;
    [[nodiscard]] FormatPlan Plan() const;  // for the options' own mode

private:
    std::unique_ptr<detail::Utf16SurveyState> state_;
};

// Pass 2: the result, handed to output in pieces of at most bufferUnits
// (4096 at least; pieces are only valid during the call). The output may
// throw; the writer is then unusable.
class Utf16Writer {
public:
    using Output = std::function<void(std::u16string_view)>;
    static constexpr std::size_t kDefaultBuffer = std::size_t{128} << 10;

    // Throws std::invalid_argument for a plan of UTF-8 bytes or of options
    // out of range.
    Utf16Writer(const FormatPlan& plan, Output output, std::size_t bufferUnits = kDefaultBuffer);
    ~Utf16Writer();
    Utf16Writer(const Utf16Writer&) = delete;
    Utf16Writer& operator=(const Utf16Writer&) = delete;

    void Feed(std::u16string_view units);
    // Writes what is left. Throws std::runtime_error when the units were not
    // as many as the survey saw.
    void EndOfInput();

private:
    std::unique_ptr<detail::Utf16WriterState> state_;
};

}  // namespace pennwick
