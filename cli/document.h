// One input as text in its encoding, and its layout in the same encoding,
// byte-order mark and line ends, a buffer at a time, holding neither the input
// nor the result whole: UTF-8 is formatted as bytes, UTF-16 and GB18030 as
// code units decoded and encoded as they go.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "format.h"
#include "source.h"

namespace pennwick::cli {

enum class EncodingChoice { Auto, Utf8, Utf16LE, Utf16BE, Gb18030 };

// Auto: a text with LF line ends and no CR at all is laid out with each LF as
// the line break, and written with LF; a text holding any CR is laid out
// exactly as it stands, so a result is read with the same line breaks again.
// Exact: only CR LF is a line break.
enum class EolMode { Auto, Exact };

// The line break a text is laid out with, from the mode and what it holds.
LineBreak ChooseLineBreak(EolMode eol, bool hasLf, bool hasCr);

struct DocumentSettings {
    Layout layout = Layout::QQZone;
    FormatOptions options;  // its lineBreak is chosen from the text and the mode
    EncodingChoice encoding = EncodingChoice::Auto;
    EolMode eol = EolMode::Auto;
};

// Input that cannot be read as text; what() is the message for the user.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Document {
public:
    // Reads the input as far as deciding the result needs: all of it, to
    // refuse what is not text before anything is written. EncodingChoice::Auto
    // reads UTF-8 unless a byte-order mark names UTF-16 or GB18030; it refuses
    // a UTF-32 mark, and UTF-8 holding NUL bytes (which is what UTF-16 without
    // a mark looks like). Throws InputError, TextTooLongError, IoError,
    // std::bad_alloc, or std::runtime_error when a converter fails.
    Document(Source& source, const DocumentSettings& settings);
    ~Document();

    // The encoding of the result's bytes (the input's).
    TextEncoding Encoding() const;

    // The line break the text is laid out with.
    LineBreak LaidOutWith() const;

    // Whether the result differs from the input.
    bool Changes();

    // Hands the result to `sink`, a piece at a time.
    void Write(const Sink& sink);

    // Hands the result to `take` as UTF-16 code units, a piece at a time,
    // less the byte-order mark in front of it (the input's own, which is not
    // text).
    void WriteUnits(const std::function<void(std::u16string_view)>& take);

    class Body;

private:
    Source& source_;
    std::unique_ptr<Body> body_;
};

}  // namespace pennwick::cli
