// Writing results and messages: standard output and error, devices and
// FIFOs, with errors the user can act on.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pennwick::cli {

// A read or write that failed; what() says what and why, without the file name.
struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void WriteStandardOutput(std::string_view bytes);

// For --output naming a device or a FIFO: written as it is, never created.
class DeviceOutput {
public:
    explicit DeviceOutput(const std::filesystem::path& path);
    ~DeviceOutput();
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;
    void Write(std::string_view bytes);

private:
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

// Gathers small pieces of output into fixed-size writes; pieces at least as
// large as the buffer go straight through.
class OutputBuffer {
public:
    explicit OutputBuffer(std::function<void(std::string_view)> write);
    void Write(std::string_view piece);
    void Flush();

private:
    std::function<void(std::string_view)> write_;
    std::string buffer_;
};

enum class Stream { Output, Error };

// Text for the user (messages, lists of files, help, UTF-8 results) in UTF-8,
// in pieces that may end inside a character: on a Windows console as wide
// characters, elsewhere as the bytes themselves.
void WriteText(Stream stream, std::string_view utf8);

// Standard streams in binary mode, a closed pipe a write error, not a signal.
void PrepareStandardStreams();

// Whole writes on a descriptor or handle, retried where the system stops short.
#ifdef _WIN32
void WriteHandle(void* handle, std::string_view bytes);
#else
void WriteDescriptor(int fd, std::string_view bytes);
#endif

}  // namespace pennwick::cli
