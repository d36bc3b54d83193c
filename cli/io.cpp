#include "io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) { return std::generic_category().message(error); }

void WriteAll(std::FILE* file, std::string_view bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
        throw IoError("write failed: " + Reason(errno ? errno : EIO));
    }
}

// The size of standard input when it is a regular file (a redirection), so
// that room for it is made once; 0 when it says nothing (a pipe, a terminal).
std::size_t StandardInputSize() {
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(stdin), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return 0;
#else
    struct stat status;
    if (fstat(fileno(stdin), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
#endif
    return static_cast<std::size_t>(status.st_size);
}

fs::path TemporaryBeside(const fs::path& path) {
    std::random_device device;
    std::uniform_int_distribution<unsigned long long> pick;
    for (;;) {
        fs::path candidate = path;
        candidate += ".pennwick-" + std::to_string(pick(device)) + ".tmp";
        std::error_code ignored;
        if (!fs::exists(candidate, ignored)) return candidate;
    }
}

}  // namespace

std::string ReadFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error) throw IoError("cannot read: " + error.message());
    if (fs::is_directory(status)) throw IoError("is a directory");
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IoError("cannot read: " + Reason(errno ? errno : EIO));
    // Read straight into place as far as the size goes, then whatever more
    // there is (a file that grew, or one whose size says nothing).
    std::string bytes;
    if (fs::is_regular_file(status)) {
        bytes.resize(static_cast<std::size_t>(fs::file_size(path, error)));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    char chunk[65536];
    while (in && (in.read(chunk, sizeof chunk) || in.gcount() > 0)) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw IoError("read failed: " + Reason(errno ? errno : EIO));
    return bytes;
}

std::string ReadStandardInput() {
    std::string bytes;
    bytes.reserve(StandardInputSize());
    char chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
        bytes.append(chunk, n);
        if (n < sizeof chunk) break;
    }
    if (std::ferror(stdin)) throw IoError("read failed: " + Reason(errno ? errno : EIO));
    return bytes;
}

void WriteStandardOutput(std::string_view bytes) { WriteAll(stdout, bytes); }

void WriteFile(const fs::path& path, std::string_view bytes) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw IoError("cannot open for writing: " + Reason(errno ? errno : EIO));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw IoError("write failed: " + Reason(errno ? errno : EIO));
    out.close();
    if (!out) throw IoError("write failed: " + Reason(errno ? errno : EIO));
}

void ReplaceFile(const fs::path& path, std::string_view bytes) {
    const fs::path temporary = TemporaryBeside(path);
    try {
        WriteFile(temporary, bytes);
        std::error_code error;
        fs::permissions(temporary, fs::status(path).permissions(), error);
        fs::rename(temporary, path, error);
        if (error) throw IoError("cannot replace: " + error.message());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void PrepareStandardStreams() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}
