// Reading and writing on POSIX systems, straight on the descriptors.
#include "io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_rules.h"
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

// Whether `fd` is a standard stream that was closed when the program started.
bool ClosedAtStart(int fd) { return fd <= STDERR_FILENO && g_closed[fd]; }

// Writes to a descriptor the program was handed.
void WriteHanded(int fd, std::string_view bytes) {
    if (ClosedAtStart(fd)) throw IoError(kIsClosed);
    WriteDescriptor(fd, bytes);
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

bool IsClosed(Stream stream) { return ClosedAtStart(DescriptorOf(stream)); }

void WriteText(Stream stream, std::string_view utf8) { WriteHanded(DescriptorOf(stream), utf8); }

HandedOutputWriter::HandedOutputWriter(HandedOutput output, TextEncoding) : output_(output) {}
HandedOutputWriter::~HandedOutputWriter() = default;

void HandedOutputWriter::Write(std::string_view bytes) { WriteHanded(output_, bytes); }

std::optional<int> DescriptorNamedBy(const FilePath& path) {
    const std::string& name = path;
    if (name == "/dev/stdin") return STDIN_FILENO;
    if (name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                     std::string("/proc/thread-self/fd/"),
                                     "/proc/" + std::to_string(getpid()) + "/fd/"}) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string number = name.substr(prefix.size());
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        return std::stoi(number);
    }
    return std::nullopt;
}

std::optional<HandedOutput> HandedOutputNamedBy(const FilePath& path) {
    if (const std::optional<int> fd = DescriptorNamedBy(path)) {
        if (*fd <= STDERR_FILENO || fcntl(*fd, F_GETFD) != -1) return *fd;
        return std::nullopt;
    }
    struct stat named;
    if (::stat(path.c_str(), &named) != 0) return std::nullopt;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open;
        if (!ClosedAtStart(fd) && fstat(fd, &open) == 0 && StampOf(named).id == StampOf(open).id) return fd;
    }
    return std::nullopt;
}

std::optional<FileId> RegularFileOf(HandedOutput output) {
    struct stat status;
    if (ClosedAtStart(output) || fstat(output, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return StampOf(status).id;
}

// Opened as a redirection opens it, O_CREAT included, so that the system's
// protection of FIFOs in shared sticky folders applies; what was a device or
// FIFO when looked at and is a regular file now is not written into.
DeviceOutput::DeviceOutput(const FilePath& path, TextEncoding)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) throw IoError("cannot open for writing: " + Reason(errno));
    struct stat opened;
    if (fstat(fd_, &opened) != 0 || S_ISREG(opened.st_mode)) {
        ::close(fd_);
        throw IoError("was replaced by a regular file while it was opened; left as it is");
    }
}

DeviceOutput::~DeviceOutput() { ::close(fd_); }

void DeviceOutput::Write(std::string_view bytes) { WriteDescriptor(fd_, bytes); }

}  // namespace pennwick::cli
