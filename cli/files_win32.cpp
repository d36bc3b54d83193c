// Replacing regular files on Windows. The temporary file is marked for
// deletion as soon as it is created, so that it disappears with the last
// handle whatever ends the process; the mark is lifted only to rename it.
// ReplaceFileW keeps the target's attributes, ACL and creation time.
#include "files.h"

#include <utility>

#include <windows.h>

#include "io_win32.h"
#include "shown_name.h"
#include "unique_handle.h"
#include "wildcards.h"
#include "win32_error.h"

namespace fs = std::filesystem;

namespace pennwick::cli {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The temporary file between losing its deletion mark and being renamed,
// which the console control handler removes; guarded by g_lock.
CRITICAL_SECTION g_lock;
const std::wstring* g_pending = nullptr;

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

bool SetDeletionMark(HANDLE file, bool marked) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

struct RewriteTarget::State {
    std::wstring path;       // the target, as it is opened
    std::wstring folder;     // what goes before a name in the target's folder: "", "C:", "dir\\"
    std::string shownFolder; // that folder, for messages
    UniqueHandle file;       // the target, open for reading (ForInPlace) or for its attributes
    std::optional<FileStamp> recorded;  // the target as opened; none for a new file
};

struct Replacement::Temporary {
    std::wstring path;
    UniqueHandle handle;  // while the deletion mark is on
    bool committed = false;
};

namespace {

// Where the name in `path` begins: past its last separator, or past a drive
// ("C:name").
std::size_t NameStart(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator != std::wstring::npos) return separator + 1;
    return path.size() >= 2 && path[1] == L':' ? 2 : 0;
}

// The folder part of `shown` (as typed) for messages: "." for none.
std::string ShownFolder(const std::wstring& shown) {
    std::wstring folder = shown.substr(0, NameStart(shown));
    if (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/') && folder[folder.size() - 2] != L':') {
        folder.pop_back();
    }
    return folder.empty() ? "." : ShownName(Narrow(folder));
}

// Finds the target's folder (which must be one) and opens the target, for
// reading or, for a file that may be new, for its attributes alone. `shown`
// is the path as the user gave it.
std::unique_ptr<RewriteTarget::State> Record(const fs::path& shown, bool mustRead) {
    auto state = std::make_unique<RewriteTarget::State>();
    state->path = ListedPath(shown).native();
    const DWORD attributes = GetFileAttributesW(state->path.c_str());
    const DWORD unseen = GetLastError();
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IoError("is a directory");
    }
    const std::size_t nameStart = NameStart(state->path);
    const std::wstring name = state->path.substr(nameStart);
    if (name.empty() || name == L"." || name == L"..") {  // names a folder, or what is not one ("file\\")
        throw IoError(attributes == INVALID_FILE_ATTRIBUTES ? Reason(unseen) : Reason(ERROR_DIRECTORY));
    }
    state->folder = state->path.substr(0, nameStart);
    state->shownFolder = ShownFolder(shown.native());
    const std::wstring folder = state->folder.empty() || state->folder.back() == L':' ? state->folder + L"." : state->folder;
    const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        throw IoError("cannot open the folder " + state->shownFolder + ": " + Reason(GetLastError()));
    }
    if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IoError("cannot open the folder " + state->shownFolder + ": " + Reason(ERROR_DIRECTORY));
    }
    UniqueHandle file(CreateFileW(state->path.c_str(), mustRead ? GENERIC_READ : FILE_READ_ATTRIBUTES, kShareAll,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (mustRead) throw IoError("cannot read: " + Reason(error));
        if (error == ERROR_FILE_NOT_FOUND) return state;  // a new file
        throw IoError((attributes == INVALID_FILE_ATTRIBUTES ? "cannot create: " : "cannot open: ") + Reason(error));
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) throw IoError("is a device, not a regular file");
    state->recorded = StampOf(file.get());
    if (!state->recorded) throw IoError("cannot read: " + Reason(GetLastError()));
    RefuseHardLinks(*state->recorded);
    state->file = std::move(file);
    return state;
}

// Whether `path` names a device (a console, NUL, a port), which is written
// as it is. Some open only for reading or writing (CON).
bool IsDevice(const fs::path& path) {
    UniqueHandle probe(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr));
    if (!probe.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        probe = UniqueHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    }
    return probe.valid() && GetFileType(probe.get()) != FILE_TYPE_DISK;
}

}  // namespace

RewriteTarget::RewriteTarget(std::unique_ptr<State> state) : state_(std::move(state)) {}
RewriteTarget::RewriteTarget(RewriteTarget&&) noexcept = default;
RewriteTarget& RewriteTarget::operator=(RewriteTarget&&) noexcept = default;
RewriteTarget::~RewriteTarget() = default;

RewriteTarget RewriteTarget::ForInPlace(const fs::path& path) { return RewriteTarget(Record(path, true)); }

std::optional<RewriteTarget> RewriteTarget::ForOutput(const fs::path& path) {
    if (IsDevice(path)) return std::nullopt;
    return RewriteTarget(Record(path, false));
}

Source RewriteTarget::Contents() { return Source::Borrow(state_->file.get()); }

Replacement RewriteTarget::Begin() {
    auto temporary = std::make_unique<Replacement::Temporary>();
    CreateTemporary(state_->shownFolder, [&](const std::string& name) {
        temporary->path = state_->folder + Widen(name);
        // Shared with nobody: no other program can open it while it is filled.
        temporary->handle = UniqueHandle(CreateFileW(temporary->path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (temporary->handle.valid()) return Attempt{Attempt::Created, {}};
        const DWORD error = GetLastError();
        const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return Attempt{taken ? Attempt::NameTaken : Attempt::Failed, Reason(error)};
    });
    if (!SetDeletionMark(temporary->handle.get(), true)) {
        const DWORD error = GetLastError();
        temporary->handle.Close();
        DeleteFileW(temporary->path.c_str());
        throw IoError("cannot create a temporary file in " + state_->shownFolder + ": " + Reason(error));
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

namespace {

// `path` made whole, for ReplaceFileW: some implementations (Wine's) take the
// folder for their own temporary file from the replaced file's name.
std::wstring FullPath(const wchar_t* path) {
    if (std::wstring_view(path).substr(0, 4) == L"\\\\?\\") return path;
    const DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD written = size == 0 ? 0 : GetFullPathNameW(path, size, full.data(), nullptr);
    if (written == 0 || written >= size) return path;
    full.resize(written);
    return full;
}

}  // namespace

FileId Replacement::Commit() {
    if (!FlushFileBuffers(temporary_->handle.get())) throw IoError("write failed: " + Reason(GetLastError()));
    Locked locked;
    if (!SetDeletionMark(temporary_->handle.get(), false)) {
        throw IoError("cannot keep the temporary file: " + Reason(GetLastError()));
    }
    g_pending = &temporary_->path;
    if (!temporary_->handle.Close()) throw IoError("write failed: " + Reason(GetLastError()));

    const wchar_t* from = temporary_->path.c_str();
    const wchar_t* to = target_->path.c_str();
    if (const auto& recorded = target_->recorded) {
        std::optional<FileStamp> now;
        {
            const UniqueHandle named(CreateFileW(to, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
            if (named.valid()) now = StampOf(named.get());
        }
        target_->file.Close();
        CheckStillAsRecorded(*recorded, now);
        if (!ReplaceFileW(FullPath(to).c_str(), FullPath(from).c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
            throw IoError("cannot replace: " + Reason(GetLastError()));
        }
    } else if (!MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) throw IoError(kCreatedMeanwhile);
        throw IoError("cannot create: " + Reason(error));
    }
    temporary_->committed = true;
    g_pending = nullptr;
    const UniqueHandle result(CreateFileW(to, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::optional<FileStamp> stamp = result.valid() ? StampOf(result.get()) : std::nullopt;
    return stamp ? stamp->id : FileId{};
}

void RemoveTemporaryFilesOnInterrupt() {
    InitializeCriticalSection(&g_lock);
    SetConsoleCtrlHandler(RemovePendingTemporary, TRUE);
}

}  // namespace pennwick::cli
