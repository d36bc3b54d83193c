// Writing results and messages: standard output and error, devices and
// FIFOs, with errors the user can act on.
#pragma once

#include <filesystem>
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

// Whether `path` names the very file standard output already has open
// (/dev/stdout, or the file it was redirected to), which is then written
// through standard output, where it stands, as a redirection would be.
bool NamesStandardOutput(const std::filesystem::path& path);

// The regular file standard output writes into, if it does.
std::optional<FileId> StandardOutputFile();

// A result's bytes, in `encoding`, to standard output: as they are, or to a
// console (on Windows) as the text they hold.
class StandardOutput {
public:
    explicit StandardOutput(TextEncoding encoding);
    ~StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;
    void Write(std::string_view bytes);

private:
#ifdef _WIN32
    struct Console;  // what a console has been sent
    std::unique_ptr<Console> console_;
#endif
};

// For --output naming a device or a FIFO: written as it is, never created;
// a console is sent the text the bytes hold in `encoding`.
class DeviceOutput {
public:
    DeviceOutput(const std::filesystem::path& path, TextEncoding encoding);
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

// Gathers small pieces of output into fixed-size writes; pieces at least as
// large as the buffer go straight through.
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
