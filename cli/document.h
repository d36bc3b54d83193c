// A whole file through a layout: bytes in, bytes out, in the file's own
// encoding, byte-order mark and line ends.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace pennwick::cli {

enum class Layout { QQZone, Blog };
enum class EncodingChoice { Auto, Utf8, Utf16LE, Utf16BE, Gb18030 };

// Auto: a text with LF line ends and no CR at all is laid out as if each LF
// were CR LF, and written with LF again; a text holding any CR is laid out
// exactly as it stands, so a second run never changes a result. Exact: only
// CR LF is a line break.
enum class EolMode { Auto, Exact };

struct DocumentSettings {
    Layout layout = Layout::QQZone;
    EncodingChoice encoding = EncodingChoice::Auto;
    EolMode eol = EolMode::Auto;
};

// Input that cannot be read as text; what() is the message for the user.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FormattedDocument {
    std::string bytes;
    bool changed;  // whether the text differs from the input's
    bool utf8;     // whether the bytes are UTF-8, which a console can be given as text
};

// EncodingChoice::Auto reads UTF-8 unless a byte-order mark names UTF-16 or
// GB18030; it refuses a UTF-32 mark, and UTF-8 holding NUL bytes (which is
// what UTF-16 without a mark looks like). Takes the input by value and lets
// go of it once it is decoded, to keep the peak memory of a large file low. Throws InputError, std::bad_alloc,
// TextTooLongError, or std::runtime_error when a converter fails.
FormattedDocument FormatDocument(std::string bytes, const DocumentSettings& settings);

}  // namespace pennwick::cli
