// Writing results and messages: standard output and error, devices and
// FIFOs, with errors the user can act on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common.h"
#include "file_rules.h"

namespace pennwick::cli {

enum class Stream { Input, Output, Error };

// Makes the standard streams safe to use: one that is closed at start keeps
// its number taken (so that no file the program opens becomes standard
// output) and is reported as closed when used; a closed pipe is a write
// error, not a signal; no text-mode translation.
void PrepareStandardStreams();

// Whether the stream was closed when the program started.
bool IsClosed(Stream stream);

// Text for the user (messages, lists of files, help, UTF-8 results) in UTF-8,
// in pieces that may end inside a character: on a Windows console as wide
// characters, elsewhere as the bytes themselves.
void WriteText(Stream stream, std::string_view utf8);

// An output the program was handed open, by its number: 1 standard output,
// 2 standard error, on POSIX systems any descriptor.
using HandedOutput = int;
inline constexpr HandedOutput kStandardOutput = 1;

// The handed output that `path` names, if it names one: standard output or
// error by /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N, or by
// being the very file or console one of them has open; on POSIX systems also
// another descriptor the program was started with (/dev/fd/5). Asked before
// the program opens anything, so that a number names what it was handed.
// Such a path is written through what is open, where it stands, as a
// redirection would be, never replaced.
std::optional<HandedOutput> HandedOutputNamedBy(const FilePath& path);

// The regular file a handed output writes into, if it does.
std::optional<FileId> RegularFileOf(HandedOutput output);

// A result's bytes, in `encoding`, to a handed output: as they are, or to a
// console (on Windows) as the text they hold.
class HandedOutputWriter {
public:
    HandedOutputWriter(HandedOutput output, TextEncoding encoding);
    ~HandedOutputWriter();
    HandedOutputWriter(const HandedOutputWriter&) = delete;
    HandedOutputWriter& operator=(const HandedOutputWriter&) = delete;
    void Write(std::string_view bytes);

private:
    HandedOutput output_;
#ifdef _WIN32
    struct Console;  // what a console has been sent
    std::unique_ptr<Console> console_;
#endif
};

// For --output naming a device or a FIFO: written as it is, never created;
// a console is sent the text the bytes hold in `encoding`.
class DeviceOutput {
public:
    DeviceOutput(const FilePath& path, TextEncoding encoding);
    ~DeviceOutput();
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;
    void Write(std::string_view bytes);

private:
#ifdef _WIN32
    struct Device;  // the handle, and for a console what it has been sent
    std::unique_ptr<Device> device_;
#else
    int fd_;
#endif
};

// Gathers small pieces of output into writes of up to a fixed size; pieces of
// a quarter of that or more go straight through.
class OutputBuffer {
public:
    explicit OutputBuffer(Sink write);
    void Write(std::string_view piece);
    void Flush();

private:
    Sink write_;
    std::string buffer_;
};

}  // namespace pennwick::cli
