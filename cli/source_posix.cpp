// Inputs on POSIX systems: regular files read with pread, streams taken in
// once and kept in memory, or past a point in a temporary file with no name.
#include "source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io.h"
#include "stream_intake.h"
#include "unique_fd.h"

namespace pennwick::cli {

struct Source::State {
    UniqueFd owned;
    int fd = -1;              // read with pread; -1 when the bytes are in memory
    std::uint64_t size = 0;
    bool watched = false;        // a file others may write to: checked for changes
    struct timespec changed {};  // its time of change when it was opened
    std::string memory;
};

namespace {

std::string Reason(int error) { return std::strerror(error); }

std::size_t ReadSome(int fd, char* buffer, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw IoError("read failed: " + Reason(errno));
    }
}

// A file for a large stream: no name (or one removed at once), its owner's alone.
UniqueFd AnonymousFile() {
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
#ifdef O_TMPFILE
    UniqueFd fd(::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return fd;
#endif
    std::string name = std::string(folder) + "/.pennwick-XXXXXX";
    UniqueFd named(::mkstemp(name.data()));
    if (named.get() < 0) throw IoError("cannot create a temporary file in " + std::string(folder) + ": " + Reason(errno));
    ::unlink(name.c_str());
    return named;
}

std::unique_ptr<Source::State> TakeStream(int fd) {
    auto state = std::make_unique<Source::State>();
    Source::State& taken = *state;
    taken.size = TakeIn(
        taken.memory, [fd](char* buffer, std::size_t n) { return ReadSome(fd, buffer, n); },
        [&taken]() -> Sink {
            taken.owned = AnonymousFile();
            taken.fd = taken.owned.get();
            return [&taken](std::string_view bytes) { WriteDescriptor(taken.fd, bytes); };
        });
    return state;
}

std::unique_ptr<Source::State> FromDescriptor(int fd, UniqueFd owned) {
    struct stat status;
    if (fstat(fd, &status) != 0) throw IoError("cannot read: " + Reason(errno));
    if (S_ISDIR(status.st_mode)) throw IoError("is a directory");
    if (!S_ISREG(status.st_mode)) return TakeStream(fd);
    auto state = std::make_unique<Source::State>();
    state->owned = std::move(owned);
    state->fd = fd;
    state->size = static_cast<std::uint64_t>(status.st_size);
    state->watched = true;
    state->changed = status.st_mtim;
    return state;
}

}  // namespace

Source::Source(std::unique_ptr<State> state) : state_(std::move(state)) {}
Source::Source(Source&&) noexcept = default;
Source& Source::operator=(Source&&) noexcept = default;
Source::~Source() = default;

Source Source::Open(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw IoError("cannot read: " + Reason(errno));
    const int raw = fd.get();
    return Source(FromDescriptor(raw, std::move(fd)));
}

Source Source::StandardInput() { return Source(FromDescriptor(STDIN_FILENO, UniqueFd())); }

Source Source::Borrow(int fd) { return Source(FromDescriptor(fd, UniqueFd())); }

std::uint64_t Source::Size() const { return state_->size; }

void Source::CheckUnchanged() const {
    if (!state_->watched) return;
    struct stat now;
    if (fstat(state_->fd, &now) != 0 || static_cast<std::uint64_t>(now.st_size) != state_->size ||
        now.st_mtim.tv_sec != state_->changed.tv_sec || now.st_mtim.tv_nsec != state_->changed.tv_nsec) {
        throw IoError("was written to while it was being formatted; try again");
    }
}

std::size_t Source::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) {
    if (state_->fd < 0) {
        return CopyFromMemory(state_->memory, offset, buffer, n);
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(state_->fd, buffer + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw IoError("read failed: " + Reason(errno));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace pennwick::cli
