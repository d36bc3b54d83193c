// Reading and writing on POSIX systems, straight on the descriptors.
#include "io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io_posix.h"
#include "posix.h"

namespace pennwick::cli {
namespace {

bool g_closed[3] = {};

int DescriptorOf(Stream stream) {
    switch (stream) {
        case Stream::Input: return STDIN_FILENO;
        case Stream::Output: return STDOUT_FILENO;
        case Stream::Error: break;
    }
    return STDERR_FILENO;
}

void WriteStream(Stream stream, std::string_view bytes) {
    if (g_closed[DescriptorOf(stream)]) throw IoError("is closed");
    WriteDescriptor(DescriptorOf(stream), bytes);
}

}  // namespace

void WriteDescriptor(int fd, std::string_view bytes, const char* failure) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw IoError(std::string(failure) + ": " + Reason(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PrepareStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Held open the wrong way round, so that nothing can pass through it.
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (held != fd) std::_Exit(2);  // no safe way on: a file could become standard output
        g_closed[fd] = true;
    }
    std::signal(SIGPIPE, SIG_IGN);
}

bool IsClosed(Stream stream) { return g_closed[DescriptorOf(stream)]; }

StandardOutput::StandardOutput(TextEncoding) {}
StandardOutput::~StandardOutput() = default;

void StandardOutput::Write(std::string_view bytes) { WriteStream(Stream::Output, bytes); }

void WriteText(Stream stream, std::string_view utf8) { WriteStream(stream, utf8); }

std::optional<FileId> StandardOutputFile() {
    struct stat status;
    if (g_closed[STDOUT_FILENO] || fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return StampOf(status).id;
}

bool NamesStandardOutput(const std::filesystem::path& path) {
    struct stat named, output;
    return !g_closed[STDOUT_FILENO] && ::stat(path.c_str(), &named) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
           StampOf(named).id == StampOf(output).id;
}

DeviceOutput::DeviceOutput(const std::filesystem::path& path, TextEncoding) : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw IoError("cannot open for writing: " + Reason(errno));
}

DeviceOutput::~DeviceOutput() { ::close(fd_); }

void DeviceOutput::Write(std::string_view bytes) { WriteDescriptor(fd_, bytes); }

}  // namespace pennwick::cli
