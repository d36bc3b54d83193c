// Inputs on Windows: regular files read at an offset, streams taken in once
// and kept in memory, or past a point in a temporary file deleted on close.
#include "source.h"

#include <algorithm>
#include <cstring>
#include <random>

#include <windows.h>

#include "io.h"
#include "stream_intake.h"
#include "win32_error.h"

namespace pennwick::cli {

struct Source::State {
    HANDLE owned = INVALID_HANDLE_VALUE;
    HANDLE file = INVALID_HANDLE_VALUE;  // read at offsets; invalid when the bytes are in memory
    std::uint64_t size = 0;
    bool watched = false;  // a file others may write to: checked for changes
    FILETIME changed{};    // its time of change when it was opened
    std::string memory;

    ~State() {
        if (owned != INVALID_HANDLE_VALUE) CloseHandle(owned);
    }
};

namespace {

std::size_t ReadSome(HANDLE handle, char* buffer, std::size_t n) {
    DWORD got = 0;
    if (!::ReadFile(handle, buffer, static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30)), &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) return 0;  // the writing end closed: the end of the input
        throw IoError("read failed: " + Reason(error));
    }
    return got;
}

// A file for a large stream, shared with no one and deleted when closed.
HANDLE AnonymousFile() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) throw IoError("cannot find the folder for temporary files");
    std::random_device device;
    for (int attempt = 0;; ++attempt) {
        wchar_t name[32];
        swprintf(name, 32, L".pennwick-%08x", static_cast<unsigned>(device()));
        const std::wstring path = std::wstring(folder) + name;
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt == 100) {
            throw IoError("cannot create a temporary file in " + Narrow(folder) + ": " + Reason(error));
        }
    }
}

std::unique_ptr<Source::State> TakeStream(HANDLE handle) {
    auto state = std::make_unique<Source::State>();
    Source::State& taken = *state;
    taken.size = TakeIn(
        taken.memory, [handle](char* buffer, std::size_t n) { return ReadSome(handle, buffer, n); },
        [&taken]() -> Sink {
            taken.owned = taken.file = AnonymousFile();
            return [&taken](std::string_view bytes) { WriteHandle(taken.file, bytes); };
        });
    return state;
}

std::unique_ptr<Source::State> FromHandle(HANDLE handle, HANDLE owned) {
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        auto state = TakeStream(handle);
        if (owned != INVALID_HANDLE_VALUE) CloseHandle(owned);
        return state;
    }
    auto state = std::make_unique<Source::State>();
    state->owned = owned;
    state->file = handle;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) throw IoError("cannot read: " + Reason(GetLastError()));
    state->size = static_cast<std::uint64_t>(size.QuadPart);
    state->watched = GetFileTime(handle, nullptr, nullptr, &state->changed);
    return state;
}

}  // namespace

Source::Source(std::unique_ptr<State> state) : state_(std::move(state)) {}
Source::Source(Source&&) noexcept = default;
Source& Source::operator=(Source&&) noexcept = default;
Source::~Source() = default;

Source Source::Open(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IoError("is a directory");
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw IoError("cannot read: " + Reason(GetLastError()));
    return Source(FromHandle(file, file));
}

Source Source::StandardInput() { return Source(FromHandle(GetStdHandle(STD_INPUT_HANDLE), INVALID_HANDLE_VALUE)); }

Source Source::Borrow(void* file) { return Source(FromHandle(file, INVALID_HANDLE_VALUE)); }

std::uint64_t Source::Size() const { return state_->size; }

void Source::CheckUnchanged() const {
    if (!state_->watched) return;
    LARGE_INTEGER size;
    FILETIME changed;
    if (!GetFileSizeEx(state_->file, &size) || !GetFileTime(state_->file, nullptr, nullptr, &changed) ||
        static_cast<std::uint64_t>(size.QuadPart) != state_->size ||
        CompareFileTime(&changed, &state_->changed) != 0) {
        throw IoError("was written to while it was being formatted; try again");
    }
}

std::size_t Source::ReadAt(std::uint64_t offset, char* buffer, std::size_t n) {
    if (state_->file == INVALID_HANDLE_VALUE) {
        return CopyFromMemory(state_->memory, offset, buffer, n);
    }
    std::size_t done = 0;
    while (done < n) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
        if (!::ReadFile(state_->file, buffer + done, want, &got, &at)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            throw IoError("read failed: " + Reason(error));
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace pennwick::cli
