// Replacing regular files on Windows. The temporary file is marked for
// deletion as soon as it is created, so that it disappears with the last
// handle whatever ends the process; the mark is lifted only to rename it.
// ReplaceFileW keeps the target's attributes, ACL and creation time.
#include "files.h"

#include <random>
#include <utility>

#include <windows.h>

#include "io.h"
#include "win32_error.h"

namespace fs = std::filesystem;

namespace pennwick::cli {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle closed exactly once.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~UniqueHandle() { Close(); }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        return !valid() || CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The temporary file between losing its deletion mark and being renamed,
// which the console control handler removes; guarded by g_lock.
CRITICAL_SECTION g_lock;
const fs::path* g_pending = nullptr;

BOOL WINAPI RemovePendingTemporary(DWORD) {
    EnterCriticalSection(&g_lock);
    if (g_pending) DeleteFileW(g_pending->c_str());
    // Held on purpose: the process ends in the default handler, and the main
    // thread must not rename the file in between.
    return FALSE;
}

// Holds g_lock for its lifetime.
class Locked {
public:
    Locked() { EnterCriticalSection(&g_lock); }
    ~Locked() { LeaveCriticalSection(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

std::string Shown(const fs::path& path) { return Narrow(path.wstring()); }

bool SetDeletionMark(HANDLE file, bool marked) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

struct RewriteTarget::State {
    fs::path path;         // the target
    fs::path folder;       // the folder that holds it
    UniqueHandle file;     // the target, open for reading (ForInPlace)
    bool exists = false;
    BY_HANDLE_FILE_INFORMATION recorded{};
};

struct Replacement::Temporary {
    fs::path path;
    UniqueHandle handle;  // while the deletion mark is on
    bool committed = false;
};

namespace {

std::unique_ptr<RewriteTarget::State> Record(const fs::path& path, DWORD access, bool mustExist) {
    auto state = std::make_unique<RewriteTarget::State>();
    state->path = fs::absolute(path);
    state->folder = state->path.parent_path();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IoError("is a directory");
    }
    UniqueHandle file(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (!mustExist && (error == ERROR_FILE_NOT_FOUND)) return state;
        throw IoError("cannot read: " + Reason(error));
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) throw IoError("is a device, not a regular file");
    if (!GetFileInformationByHandle(file.get(), &state->recorded)) {
        throw IoError("cannot read: " + Reason(GetLastError()));
    }
    if (state->recorded.nNumberOfLinks > 1) {
        throw IoError("has " + std::to_string(state->recorded.nNumberOfLinks) +
                      " hard links, which a rewrite would split; left as it is");
    }
    state->exists = true;
    state->file = std::move(file);
    return state;
}

}  // namespace

RewriteTarget::RewriteTarget(std::unique_ptr<State> state) : state_(std::move(state)) {}
RewriteTarget::RewriteTarget(RewriteTarget&&) noexcept = default;
RewriteTarget& RewriteTarget::operator=(RewriteTarget&&) noexcept = default;
RewriteTarget::~RewriteTarget() = default;

RewriteTarget RewriteTarget::ForInPlace(const fs::path& path) {
    return RewriteTarget(Record(path, GENERIC_READ, true));
}

std::optional<RewriteTarget> RewriteTarget::ForOutput(const fs::path& path) {
    {
        UniqueHandle existing(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (existing.valid() && GetFileType(existing.get()) != FILE_TYPE_DISK) return std::nullopt;
    }
    return RewriteTarget(Record(path, FILE_READ_ATTRIBUTES, false));
}

Source RewriteTarget::Contents() { return Source::Borrow(state_->file.get()); }

Replacement RewriteTarget::Begin() {
    auto temporary = std::make_unique<Replacement::Temporary>();
    std::random_device device;
    for (int attempt = 0;; ++attempt) {
        wchar_t name[32];
        swprintf(name, 32, L".pennwick-%08x", static_cast<unsigned>(device()));
        temporary->path = state_->folder / name;
        // Shared with nobody: no other program can open it while it is filled.
        temporary->handle = UniqueHandle(CreateFileW(temporary->path.c_str(), GENERIC_WRITE | DELETE, 0,
                                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (temporary->handle.valid()) break;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt == 100) {
            throw IoError("cannot create a temporary file in " + Shown(state_->folder) + ": " + Reason(error));
        }
    }
    if (!SetDeletionMark(temporary->handle.get(), true)) {
        const DWORD error = GetLastError();
        temporary->handle.Close();
        DeleteFileW(temporary->path.c_str());
        throw IoError("cannot create a temporary file in " + Shown(state_->folder) + ": " + Reason(error));
    }
    return Replacement(*state_, std::move(temporary));
}

Replacement::Replacement(RewriteTarget::State& target, std::unique_ptr<Temporary> temporary)
    : target_(&target), temporary_(std::move(temporary)) {}

Replacement::Replacement(Replacement&&) noexcept = default;

Replacement::~Replacement() {
    if (!temporary_ || temporary_->committed) return;
    Locked locked;
    if (temporary_->handle.valid()) {
        temporary_->handle.Close();  // still marked: this removes it
    } else {
        DeleteFileW(temporary_->path.c_str());
        g_pending = nullptr;
    }
}

void Replacement::Write(std::string_view bytes) { WriteHandle(temporary_->handle.get(), bytes); }

void Replacement::Commit() {
    if (!FlushFileBuffers(temporary_->handle.get())) throw IoError("write failed: " + Reason(GetLastError()));
    Locked locked;
    if (!SetDeletionMark(temporary_->handle.get(), false)) {
        throw IoError("cannot keep the temporary file: " + Reason(GetLastError()));
    }
    g_pending = &temporary_->path;
    if (!temporary_->handle.Close()) throw IoError("write failed: " + Reason(GetLastError()));

    const wchar_t* from = temporary_->path.c_str();
    const wchar_t* to = target_->path.c_str();
    if (target_->exists) {
        UniqueHandle now(CreateFileW(to, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION seen;
        if (!now.valid() || !GetFileInformationByHandle(now.get(), &seen) || !SameFile(seen, target_->recorded)) {
            throw IoError("was moved or replaced while it was being formatted; left as it is");
        }
        now.Close();
        target_->file.Close();
        if (!ReplaceFileW(to, from, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                          nullptr, nullptr)) {
            throw IoError("cannot replace: " + Reason(GetLastError()));
        }
    } else if (!MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            throw IoError("was created by someone else while it was being formatted; left as it is");
        }
        throw IoError("cannot create: " + Reason(error));
    }
    temporary_->committed = true;
    g_pending = nullptr;
}

void RemoveTemporaryFilesOnInterrupt() {
    InitializeCriticalSection(&g_lock);
    SetConsoleCtrlHandler(RemovePendingTemporary, TRUE);
}

}  // namespace pennwick::cli
