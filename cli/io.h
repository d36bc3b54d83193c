// Reading inputs and writing results and messages: whole files, the
// standard streams, devices and FIFOs, with errors the user can act on.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pennwick::cli {

// A read or write that failed; what() says what and why, without the file name.
struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Any path that can be read: a regular file, a FIFO, a device.
std::string ReadPath(const std::filesystem::path& path);
std::string ReadStandardInput();

void WriteStandardOutput(std::string_view bytes);

// For --output naming a device or a FIFO: written as it is, never created.
void WriteStraight(const std::filesystem::path& path, std::string_view bytes);

enum class Stream { Output, Error };

// Text for the user (messages, lists of files, help) in UTF-8: on a Windows
// console as wide characters, elsewhere as the bytes themselves.
void WriteText(Stream stream, std::string_view utf8);

// Standard streams in binary mode, a closed pipe a write error, not a signal.
void PrepareStandardStreams();

// Whole reads and writes on a descriptor or handle, retried where the system
// stops short.
#ifdef _WIN32
std::string ReadHandle(void* handle);
void WriteHandle(void* handle, std::string_view bytes);
#else
std::string ReadDescriptor(int fd);
void WriteDescriptor(int fd, std::string_view bytes);
#endif

}  // namespace pennwick::cli
