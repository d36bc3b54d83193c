// Reading and writing on POSIX systems, straight on the descriptors.
#include "io.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pennwick::cli {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// A descriptor opened here and closed on leaving.
struct OpenedFd {
    int fd;
    ~OpenedFd() { ::close(fd); }
};

}  // namespace

std::string ReadDescriptor(int fd) {
    // Room for the whole of a regular file at once, then whatever more there
    // is (a file that grew, or a pipe whose size says nothing).
    std::string bytes;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    } else {
        bytes.resize(65536);
    }
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw IoError("read failed: " + Reason(errno));
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    bytes.resize(used);
    return bytes;
}

void WriteDescriptor(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw IoError("write failed: " + Reason(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string ReadPath(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IoError("cannot read: " + Reason(errno));
    OpenedFd opened{fd};
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) throw IoError("is a directory");
    return ReadDescriptor(fd);
}

std::string ReadStandardInput() { return ReadDescriptor(STDIN_FILENO); }

void WriteStandardOutput(std::string_view bytes) { WriteDescriptor(STDOUT_FILENO, bytes); }

void WriteStraight(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw IoError("cannot open for writing: " + Reason(errno));
    OpenedFd opened{fd};
    WriteDescriptor(fd, bytes);
}

void WriteText(Stream stream, std::string_view utf8) {
    WriteDescriptor(stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO, utf8);
}

void PrepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace pennwick::cli
