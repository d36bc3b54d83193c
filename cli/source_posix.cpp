// Inputs on POSIX systems: regular files read with pread (a small one once,
// into memory), streams taken in once and kept in memory, or past a point in
// a temporary file with no name.
#include "source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_rules.h"
#include "io.h"
#include "io_posix.h"
#include "mapped_file_posix.h"
#include "posix.h"
#include "shown_name.h"
#include "stream_intake.h"
#include "unique_fd.h"

namespace pennwick::cli {

struct Source::State {
    UniqueFd owned;
    int fd = -1;                // read with pread; -1 for a stream in memory
    bool held = false;          // a small regular file, read into memory when opened
    std::uint64_t start = 0;    // where the input begins in the file
    std::uint64_t size = 0;
    std::optional<FileStamp> recorded;  // a regular file as it was when opened
    bool leaveAfterRead = false;        // standard input: left just past what was read
    std::string memory;
    std::unique_ptr<MappedFile> mapped;  // made at the first pass
    bool unmapped = false;               // a file the system does not map, read otherwise

    ~State() {
        if (leaveAfterRead) ::lseek(fd, static_cast<off_t>(start + size), SEEK_SET);
    }
};

namespace {

std::size_t ReadSome(int fd, char* buffer, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw ReadError("read failed: " + Reason(errno));
    }
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// A file for a large stream: no name (or one removed at once), its owner's alone.
UniqueFd AnonymousFile(const std::string& folder) {
#ifdef O_TMPFILE
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return fd;
#endif
    UniqueFd named;
    const std::string name = CreateTemporary(ShownName(folder), [&](const std::string& candidate) {
        named = UniqueFd(::open((folder + "/" + candidate).c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (named.get() >= 0) return Attempt{Attempt::Created, {}};
        return AttemptRefused(errno);
    });
    ::unlink((folder + "/" + name).c_str());
    return named;
}

std::unique_ptr<Source::State> TakeStream(int fd) {
    auto state = std::make_unique<Source::State>();
    Source::State& taken = *state;
    taken.size = TakeIn(
        taken.memory, [fd](char* buffer, std::size_t n) { return ReadSome(fd, buffer, n); },
        [&taken]() -> Sink {
            const std::string folder = TemporaryFolder();
            taken.owned = AnonymousFile(folder);
            taken.fd = taken.owned.get();
            const std::string failure = "cannot keep the input in a temporary file in " + ShownName(folder);
            return [&taken, failure](std::string_view bytes) { WriteDescriptor(taken.fd, bytes, failure.c_str()); };
        });
    return state;
}

// Up to `n` bytes of a regular file from `offset` on in the input; fewer
// only at the file's end.
std::size_t ReadRegular(const Source::State& state, std::uint64_t offset, char* buffer, std::size_t n) {
    const std::uint64_t from = state.start + offset;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(state.fd, buffer + done, n - done, static_cast<off_t>(from + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw ReadError("read failed: " + Reason(errno));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// A regular file is read from `start` to the end it has now, a small one
// whole at once; one that says it has no size (as those of /proc do) is read
// as a stream, to its end.
std::unique_ptr<Source::State> FromDescriptor(int fd, UniqueFd owned, std::uint64_t start = 0) {
    struct stat status;
    if (fstat(fd, &status) != 0) throw IoError("cannot read: " + Reason(errno));
    if (S_ISDIR(status.st_mode)) throw IoError(kIsDirectory);
    if (!S_ISREG(status.st_mode) || status.st_size == 0) return TakeStream(fd);
    auto state = std::make_unique<Source::State>();
    state->owned = std::move(owned);
    state->fd = fd;
    state->recorded = StampOf(status);
    state->start = std::min(start, state->recorded->size);
    state->size = state->recorded->size - state->start;
    HoldIfSmall(*state, ReadRegular);
    return state;
}

}  // namespace

Source::Source(std::unique_ptr<State> state) : state_(std::move(state)) {}
Source::Source(Source&&) noexcept = default;
Source& Source::operator=(Source&&) noexcept = default;
Source::~Source() = default;

Source Source::Open(const FilePath& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw IoError("cannot read: " + Reason(errno));
    const int raw = fd.get();
    return Source(FromDescriptor(raw, std::move(fd)));
}

Source Source::StandardInput() {
    if (IsClosed(Stream::Input)) throw IoError(kIsClosed);
    const off_t position = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    auto state = FromDescriptor(STDIN_FILENO, UniqueFd(), position > 0 ? static_cast<std::uint64_t>(position) : 0);
    state->leaveAfterRead = state->recorded.has_value();
    return Source(std::move(state));
}

Source Source::Borrow(int fd) { return Source(FromDescriptor(fd, UniqueFd())); }

std::uint64_t Source::Size() const { return state_->size; }

std::optional<FileId> Source::File() const {
    if (!state_->recorded) return std::nullopt;
    return state_->recorded->id;
}

void Source::CheckUnchanged() const {
    if (!state_->recorded) return;
    struct stat now;
    if (fstat(state_->fd, &now) != 0 || WrittenTo(*state_->recorded, StampOf(now))) {
        throw ReadError(kWrittenMeanwhile);
    }
}

std::optional<std::string_view> Source::Held() const {
    if (state_->fd >= 0 && !state_->held) return std::nullopt;
    return std::string_view(state_->memory);
}

std::size_t Source::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) {
    if (offset >= state_->size) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, state_->size - offset));
    if (const std::optional<std::string_view> held = Held()) return CopyFromMemory(*held, offset, buffer, n);
    return ReadRegular(*state_, offset, buffer, n);
}

std::uint64_t Source::ForEachMapped(std::uint64_t from, const Sink& each) {
    State& state = *state_;
    if (state.unmapped || from >= state.size) return from;
    if (!state.mapped) {
        try {
            state.mapped = std::make_unique<MappedFile>();
        } catch (const std::bad_alloc&) {  // no room to map: read otherwise
            state.unmapped = true;
            return from;
        }
    }
    std::uint64_t reached = 0;
    try {
        reached = state.mapped->ForEach(state.fd, state.start + from, state.start + state.size, each) - state.start;
    } catch (const MappedFile::ZerosRead&) {
        CheckUnchanged();  // cut short: refused as any other change
        throw;             // else the system could not read it
    }
    if (reached < state.size) state.unmapped = true;  // the rest, and every later pass, read otherwise
    return reached;
}

bool Source::Mapped() const { return state_->fd >= 0 && !state_->held && !state_->unmapped; }

void Source::CheckWhole() const {
    if (state_->mapped) state_->mapped->CheckWhole();
}

}  // namespace pennwick::cli
