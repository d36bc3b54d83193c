// Reading and writing on POSIX systems, straight on the descriptors.
#include "io.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace pennwick::cli {
namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

void WriteDescriptor(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw IoError("write failed: " + Reason(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WriteStandardOutput(std::string_view bytes) { WriteDescriptor(STDOUT_FILENO, bytes); }

DeviceOutput::DeviceOutput(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw IoError("cannot open for writing: " + Reason(errno));
}

DeviceOutput::~DeviceOutput() { ::close(fd_); }

void DeviceOutput::Write(std::string_view bytes) { WriteDescriptor(fd_, bytes); }

void WriteText(Stream stream, std::string_view utf8) {
    WriteDescriptor(stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO, utf8);
}

void PrepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace pennwick::cli
