// What every part of the command-line formatter shares: the error a read or
// write raises, the receiver of output, file names, and the sizes of the buffers.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <string>

namespace pennwick::cli {

// A read or write that failed; what() says what and why, without the file name.
struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A read that failed, or an input that changed between two passes over it.
struct ReadError : IoError {
    using IoError::IoError;
};

// A receiver of output in pieces, each valid only during the call.
using Sink = std::function<void(std::string_view)>;

// A file's name as the system calls take it: a wide string on Windows, bytes
// elsewhere. std::filesystem::path would link the C++ library's locale
// machinery, some 1.1 MiB where the library is linked in, into the program
// for its conversions, and nothing here needs more.
#ifdef _WIN32
using FilePath = std::wstring;
#else
using FilePath = std::string;
#endif

// The encodings of texts and results.
enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Gb18030 };

// The buffer a pass reads through, and the size of the writes of a result.
inline constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
// What a stream keeps in memory before it goes on in a temporary file.
inline constexpr std::size_t kStreamMemoryLimit = std::size_t{8} << 20;
// A regular file up to this size is read once, when it is opened, and every
// pass reads the copy: an article is read from the file once however many
// passes it takes.
inline constexpr std::size_t kHeldFileLimit = std::size_t{1} << 20;

}  // namespace pennwick::cli
