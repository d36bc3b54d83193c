// Inputs on Windows: regular files read at an offset (a small one once, into
// memory), streams taken in once and kept in memory, or past a point in a
// temporary file deleted on close.
#include "source.h"

#include <algorithm>
#include <string>

#include <windows.h>

#include "file_rules.h"
#include "io.h"
#include "io_win32.h"
#include "shown_name.h"
#include "stream_intake.h"
#include "unique_handle.h"
#include "wildcards.h"
#include "win32_error.h"

namespace pennwick::cli {

struct Source::State {
    UniqueHandle owned;
    HANDLE file = INVALID_HANDLE_VALUE;  // read at offsets; invalid for a stream in memory
    bool held = false;                   // a small regular file, read into memory when opened
    std::uint64_t start = 0;             // where the input begins in the file
    std::uint64_t size = 0;
    std::optional<FileStamp> recorded;   // a regular file as it was when opened
    bool leaveAfterRead = false;         // standard input: left just past what was read
    std::string memory;

    ~State() {
        if (!leaveAfterRead) return;
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(start + size);
        SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    }
};

namespace {

std::size_t ReadSome(HANDLE handle, char* buffer, std::size_t n) {
    DWORD got = 0;
    if (!::ReadFile(handle, buffer, static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30)), &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) return 0;  // the writing end closed: the end of the input
        throw ReadError("read failed: " + Reason(error));
    }
    return got;
}

// The folder for temporary files, ending in a separator.
std::wstring TemporaryFolder() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length > folder.size()) {
        folder.resize(length);
        length = GetTempPathW(length, folder.data());
    }
    if (length == 0 || length > folder.size()) throw IoError("cannot find the folder for temporary files");
    folder.resize(length);
    return folder;
}

// A file for a large stream, shared with no one and deleted when closed.
UniqueHandle AnonymousFile(const std::wstring& folder, const std::string& shownFolder) {
    UniqueHandle file;
    CreateTemporary(shownFolder, [&](const std::string& name) {
        file = UniqueHandle(CreateFileW((folder + Widen(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file.valid()) return Attempt{Attempt::Created, {}};
        return AttemptRefused(GetLastError());
    });
    return file;
}

std::unique_ptr<Source::State> TakeStream(HANDLE handle) {
    auto state = std::make_unique<Source::State>();
    Source::State& taken = *state;
    taken.size = TakeIn(
        taken.memory, [handle](char* buffer, std::size_t n) { return ReadSome(handle, buffer, n); },
        [&taken]() -> Sink {
            const std::wstring folder = TemporaryFolder();
            const std::string shownFolder = ShownName(Narrow(folder.substr(0, folder.size() - 1)));
            taken.owned = AnonymousFile(folder, shownFolder);
            taken.file = taken.owned.get();
            const std::string failure = "cannot keep the input in a temporary file in " + shownFolder;
            return [&taken, failure](std::string_view bytes) { WriteHandle(taken.file, bytes, failure.c_str()); };
        });
    return state;
}

// Up to `n` bytes of a regular file from `offset` on in the input; fewer
// only at the file's end.
std::size_t ReadRegular(const Source::State& state, std::uint64_t offset, char* buffer, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        // A read at an offset moves the file pointer too; standard input's is
        // put back where it belongs when the input is done with.
        OVERLAPPED at{};
        const std::uint64_t position = state.start + offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
        if (!::ReadFile(state.file, buffer + done, want, &got, &at)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            throw ReadError("read failed: " + Reason(error));
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

// A regular file is read from `start` to the end it has now, a small one
// whole at once.
std::unique_ptr<Source::State> FromHandle(HANDLE handle, UniqueHandle owned, std::uint64_t start = 0) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return TakeStream(handle);
    auto state = std::make_unique<Source::State>();
    state->recorded = StampOf(handle);
    if (!state->recorded) throw IoError("cannot read: " + Reason(GetLastError()));
    state->owned = std::move(owned);
    state->file = handle;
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

Source Source::Open(const std::wstring& name) {
    const std::wstring path = ListedPath(name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IoError(kIsDirectory);
    }
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) throw IoError("cannot read: " + Reason(GetLastError()));
    const HANDLE raw = file.get();
    return Source(FromHandle(raw, std::move(file)));
}

Source Source::StandardInput() {
    if (IsClosed(Stream::Input)) throw IoError(kIsClosed);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    LARGE_INTEGER position{};
    if (GetFileType(input) != FILE_TYPE_DISK || !SetFilePointerEx(input, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
        position.QuadPart = 0;
    }
    auto state = FromHandle(input, UniqueHandle(), static_cast<std::uint64_t>(std::max<LONGLONG>(position.QuadPart, 0)));
    state->leaveAfterRead = state->recorded.has_value();
    return Source(std::move(state));
}

Source Source::Borrow(void* file) { return Source(FromHandle(file, UniqueHandle())); }

std::uint64_t Source::Size() const { return state_->size; }

std::optional<FileId> Source::File() const {
    if (!state_->recorded) return std::nullopt;
    return state_->recorded->id;
}

void Source::CheckUnchanged() const {
    if (!state_->recorded) return;
    const std::optional<FileStamp> now = StampOf(state_->file);
    if (!now || WrittenTo(*state_->recorded, *now)) throw ReadError(kWrittenMeanwhile);
}

std::optional<std::string_view> Source::Held() const {
    if (state_->file != INVALID_HANDLE_VALUE && !state_->held) return std::nullopt;
    return std::string_view(state_->memory);
}

std::size_t Source::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) {
    if (offset >= state_->size) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, state_->size - offset));
    if (const std::optional<std::string_view> held = Held()) return CopyFromMemory(*held, offset, buffer, n);
    return ReadRegular(*state_, offset, buffer, n);
}

// Read through the buffer of ForEachPiece: a mapped view would keep other
// programs from cutting the file while it is read.
std::uint64_t Source::ForEachMapped(std::uint64_t from, const Sink&) { return from; }

bool Source::Mapped() const { return false; }

void Source::CheckWhole() const {}

}  // namespace pennwick::cli
