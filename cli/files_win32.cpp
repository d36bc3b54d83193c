// Replacing regular files on Windows. The temporary file is created with the
// target's owner, ACL and encryption, shared with no one and marked for
// deletion at once, so that it disappears with the last handle whatever ends
// the process. It takes the target's attributes and creation time, loses the
// mark and is renamed through its own handle over the target's own name in
// one step: the name never holds anything but the old file or the whole
// result, and a refused rename leaves the file marked again, to go with the
// handle.
#include "files.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include <windows.h>

#include "io_win32.h"
#include "shown_name.h"
#include "unique_handle.h"
#include "wildcards.h"
#include "win32_error.h"

namespace pennwick::cli {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool SetDeletionMark(HANDLE file, bool marked) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = marked;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// The temporary file (its handle) between losing its deletion mark and being
// renamed, which the console control handler marks again; guarded by g_lock.
CRITICAL_SECTION g_lock;
HANDLE g_pending = nullptr;

BOOL WINAPI RemovePendingTemporary(DWORD) {
    EnterCriticalSection(&g_lock);
    if (g_pending) SetDeletionMark(g_pending, true);  // removed as the process ends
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

}  // namespace

struct RewriteTarget::State {
    std::wstring path;       // the target: its own full name once opened, else as typed
    std::wstring folder;     // what goes before a name in the target's folder: "", "C:", "dir\\"
    std::string shownFolder; // the folder as typed, for messages
    UniqueHandle file;       // the target, open for reading (ForInPlace) or for its attributes and ACL
    std::optional<FileStamp> recorded;  // the target as opened; none for a new file
    FILE_BASIC_INFO kept{};  // its attributes and creation time, as opened
};

struct Replacement::Temporary {
    std::wstring path;
    UniqueHandle handle;  // open until it is renamed, with the right to delete it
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

// Opens an existing file (through any symbolic link) with `access`, shared
// with everyone.
UniqueHandle OpenExisting(const std::wstring& path, DWORD access) {
    return UniqueHandle(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
}

// The full name of the file open in `file`: each folder and the file by its
// long name, in the case it has, through every symbolic link.
std::optional<std::wstring> FinalName(HANDLE file) {
    constexpr DWORD kVolumeNames[] = {VOLUME_NAME_DOS, VOLUME_NAME_GUID};
    std::wstring name(32768, L'\0');  // the longest a path can be
    for (const DWORD volume : kVolumeNames) {
        const DWORD length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), volume);
        if (length != 0 && length < name.size()) {
            name.resize(length);
            return name;
        }
    }
    return std::nullopt;
}

// The name under which a result replaces the file `id` open in `file`, which
// was opened by `typed`: the file's own full name, so that a short name,
// another case or a link typed leads to the file that was read. Where that
// name leads elsewhere (Wine drops a trailing dot or space from it), the
// typed name in the folder of the full name; where there is none (Wine has
// none past 260 characters), the typed name.
std::wstring NameToReplace(HANDLE file, const FileId& id, const std::wstring& typed) {
    std::vector<std::wstring> candidates;
    if (const std::optional<std::wstring> own = FinalName(file)) {
        candidates = {*own, own->substr(0, NameStart(*own)) + typed.substr(NameStart(typed))};
    }
    candidates.push_back(typed);
    for (const auto& name : candidates) {
        const UniqueHandle named = OpenExisting(name, FILE_READ_ATTRIBUTES);
        const std::optional<FileStamp> stamp = named.valid() ? StampOf(named.get()) : std::nullopt;
        if (stamp && stamp->id == id) return name;
    }
    throw IoError("was moved or replaced while it was being opened; left as it is");
}

// The owner and ACL of the file open in `file`, as a security descriptor that
// gives a new file those and nothing else.
std::vector<unsigned char> SecurityOf(HANDLE file) {
    std::vector<unsigned char> descriptor(256);
    DWORD needed = 0;
    while (!GetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor.data(),
                                    static_cast<DWORD>(descriptor.size()), &needed)) {
        const DWORD error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER || needed <= descriptor.size()) {
            throw IoError("cannot read the file's owner and ACL: " + Reason(error));
        }
        descriptor.resize(needed);
    }
    return descriptor;
}

// What this process's token says of `what` (TokenUser, TokenGroups).
std::vector<unsigned char> TokenInformation(TOKEN_INFORMATION_CLASS what) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        throw IoError("cannot tell who this user is: " + Reason(GetLastError()));
    }
    const UniqueHandle token(raw);
    std::vector<unsigned char> information(256);
    DWORD needed = 0;
    while (!GetTokenInformation(token.get(), what, information.data(), static_cast<DWORD>(information.size()),
                                &needed)) {
        const DWORD error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER || needed <= information.size()) {
            throw IoError("cannot tell who this user is: " + Reason(error));
        }
        information.resize(needed);
    }
    return information;
}

// Whether Windows lets this process make `owner` the owner of a file it
// creates: its user, or a group of its token marked as one that may own what
// it creates. An elevated administrator's token marks Administrators so, and
// gives that group what such a user creates; a token not elevated holds the
// group for denying access only.
bool MayOwn(PSID owner) {
    const std::vector<unsigned char> user = TokenInformation(TokenUser);
    if (EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) return true;
    const std::vector<unsigned char> groups = TokenInformation(TokenGroups);
    const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
    for (DWORD i = 0; i < list->GroupCount; ++i) {
        const SID_AND_ATTRIBUTES& group = list->Groups[i];
        if ((group.Attributes & SE_GROUP_OWNER) && !(group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) &&
            EqualSid(owner, group.Sid)) {
            return true;
        }
    }
    return false;
}

// Refuses to replace the file open in `file`, whose owner `security` holds,
// with a file this process could not give that owner: as on POSIX systems, a
// user who may write another user's file does not take it from them. A volume
// that keeps no owners (FAT) has no one to take it from.
void RefuseAnotherUsersFile(HANDLE file, PSECURITY_DESCRIPTOR security) {
    DWORD volume = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &volume, nullptr, 0) ||
        !(volume & FILE_PERSISTENT_ACLS)) {
        return;
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(security, &owner, &defaulted) && owner && !MayOwn(owner)) {
        throw IoError(kAnotherUsersFile);
    }
}

// Opens the file -o names: for reading where it may be read (-o naming its
// own input reads it through this handle), else for its attributes, owner and
// ACL alone.
UniqueHandle OpenOutput(const std::wstring& path) {
    UniqueHandle file = OpenExisting(path, GENERIC_READ);
    if (!file.valid()) file = OpenExisting(path, FILE_READ_ATTRIBUTES | READ_CONTROL);
    return file;
}

// Where the result for a name that leads to no file goes: that name, or the
// place a symbolic link of that name leads to, as the system follows the link
// when a file is created through it (as a redirection creates one). The file
// created to find out is shared with no one and goes as it is closed. Nothing
// when the name is taken; the name itself where no file can be made there
// (the temporary file beside it then says why, as on other systems).
std::optional<std::wstring> WhereNewFileGoes(const std::wstring& path) {
    const UniqueHandle made(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!made.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return std::nullopt;
        // The folder is there: a link leads into one that is not.
        if (error == ERROR_PATH_NOT_FOUND) throw IoError("cannot create: " + Reason(error));
        return path;
    }
    const std::optional<FileStamp> stamp = StampOf(made.get());
    if (!stamp) throw IoError("cannot create: " + Reason(GetLastError()));
    return NameToReplace(made.get(), stamp->id, path);
}

// Finds the target's folder (which must be one) and opens the target, for
// reading or, for a file that may be new, as OpenOutput does. `shown` is the
// path as the user gave it.
std::unique_ptr<RewriteTarget::State> Record(const std::wstring& shown, bool mustRead) {
    auto state = std::make_unique<RewriteTarget::State>();
    state->path = ListedPath(shown);
    const DWORD attributes = GetFileAttributesW(state->path.c_str());
    const DWORD unseen = GetLastError();
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IoError(kIsDirectory);
    }
    const std::size_t nameStart = NameStart(state->path);
    const std::wstring name = state->path.substr(nameStart);
    if (name.empty() || name == L"." || name == L"..") {  // names a folder, or what is not one ("file\\")
        throw IoError(attributes == INVALID_FILE_ATTRIBUTES ? Reason(unseen) : Reason(ERROR_DIRECTORY));
    }
    state->folder = state->path.substr(0, nameStart);
    state->shownFolder = ShownFolder(shown);
    const std::wstring folder = state->folder.empty() || state->folder.back() == L':' ? state->folder + L"." : state->folder;
    const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        throw IoError(CannotOpenFolder(state->shownFolder, Reason(GetLastError())));
    }
    if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IoError(CannotOpenFolder(state->shownFolder, Reason(ERROR_DIRECTORY)));
    }
    UniqueHandle file = mustRead ? OpenExisting(state->path, GENERIC_READ) : OpenOutput(state->path);
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (mustRead) throw IoError("cannot read: " + Reason(error));
        if (error != ERROR_FILE_NOT_FOUND) {
            throw IoError((attributes == INVALID_FILE_ATTRIBUTES ? "cannot create: " : "cannot open: ") +
                          Reason(error));
        }
        if (const std::optional<std::wstring> place = WhereNewFileGoes(state->path)) {  // a new file
            state->path = *place;
            state->folder = state->path.substr(0, NameStart(state->path));
            return state;
        }
        // Taken: by a file that came meanwhile, or by a symbolic link to no
        // file that the system will not create through (Wine, which shows
        // such a link to no other call either).
        file = OpenOutput(state->path);
        if (!file.valid()) {
            const DWORD again = GetLastError();
            if (again != ERROR_FILE_NOT_FOUND && again != ERROR_PATH_NOT_FOUND) {
                throw IoError("cannot open: " + Reason(again));
            }
            throw IoError("is a symbolic link to no file, which this system cannot follow; left as it is");
        }
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) throw IoError(kIsDevice);
    state->recorded = StampOf(file.get());
    if (!state->recorded) throw IoError("cannot read: " + Reason(GetLastError()));
    RefuseHardLinks(*state->recorded);
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &state->kept, sizeof state->kept)) {
        throw IoError("cannot open: " + Reason(GetLastError()));
    }
    state->path = NameToReplace(file.get(), state->recorded->id, state->path);
    state->folder = state->path.substr(0, NameStart(state->path));
    // As a redirection would, a file the user may not write is left alone.
    const UniqueHandle writable = OpenExisting(state->path, FILE_WRITE_DATA);
    const DWORD unwritable = writable.valid() ? ERROR_SUCCESS : GetLastError();
    if (state->kept.FileAttributes & FILE_ATTRIBUTE_READONLY) {
        throw IoError("cannot write: " + Reason(ERROR_ACCESS_DENIED));
    }
    if (unwritable == ERROR_ACCESS_DENIED || unwritable == ERROR_WRITE_PROTECT) {
        throw IoError("cannot write: " + Reason(unwritable));
    }
    state->file = std::move(file);
    return state;
}

// Whether `path` names a device (a console, NUL, a port), which is written
// as it is. Some open only for reading or writing (CON).
bool IsDevice(const std::wstring& path) {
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

RewriteTarget RewriteTarget::ForInPlace(const std::wstring& path) { return RewriteTarget(Record(path, true)); }

std::optional<RewriteTarget> RewriteTarget::ForOutput(const std::wstring& path) {
    if (IsDevice(path)) return std::nullopt;
    return RewriteTarget(Record(path, false));
}

Source RewriteTarget::Contents() { return Source::Borrow(state_->file.get()); }

std::optional<FileId> RewriteTarget::File() const {
    if (!state_->recorded) return std::nullopt;
    return state_->recorded->id;
}

Replacement RewriteTarget::Begin() {
    auto temporary = std::make_unique<Replacement::Temporary>();
    // In place of a file: that file's owner, ACL and encryption, so that the
    // result is never readable by more than could read the file, and stays
    // its owner's.
    std::vector<unsigned char> descriptor;
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (state_->file.valid()) {
        descriptor = SecurityOf(state_->file.get());
        RefuseAnotherUsersFile(state_->file.get(), descriptor.data());
        security.lpSecurityDescriptor = descriptor.data();
        if (state_->kept.FileAttributes & FILE_ATTRIBUTE_ENCRYPTED) attributes = FILE_ATTRIBUTE_ENCRYPTED;
    }
    CreateTemporary(state_->shownFolder, [&](const std::string& name) {
        temporary->path = state_->folder + Widen(name);
        // Shared with nobody: no other program can open it while it is filled.
        temporary->handle = UniqueHandle(CreateFileW(temporary->path.c_str(), GENERIC_WRITE | DELETE, 0,
                                                     descriptor.empty() ? nullptr : &security, CREATE_NEW, attributes,
                                                     nullptr));
        if (temporary->handle.valid()) return Attempt{Attempt::Created, {}};
        return AttemptRefused(GetLastError());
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
    g_pending = nullptr;
    // Marked (again): closing removes it.
    const bool marked = SetDeletionMark(temporary_->handle.get(), true);
    temporary_->handle.Close();
    if (!marked) DeleteFileW(temporary_->path.c_str());
}

void Replacement::Write(std::string_view bytes) { WriteHandle(temporary_->handle.get(), bytes); }

namespace {

// The target's attributes that the result takes (a read-only file is refused
// before, and the others cannot be given by setting them).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// `path` as the system's own kind of path (\??\C:\dir\name), which a
// rename through a handle takes.
std::wstring SystemPath(const std::wstring& path) {
    std::wstring full = path;
    if (!path.starts_with(L"\\\\?\\")) {
        const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        full.assign(size, L'\0');
        const DWORD length = size == 0 ? 0 : GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
        if (length == 0 || length >= size) throw IoError("cannot replace: " + Reason(GetLastError()));
        full.resize(length);
    }
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return L"\\??\\" + full.substr(4);
    if (full.starts_with(L"\\\\")) return L"\\??\\UNC\\" + full.substr(2);
    return L"\\??\\" + full;
}

// Renames the file open in `file` (with the right to delete it) to `path`,
// in place of what `path` names when `replace`; false with the last error set
// when it cannot.
bool Rename(HANDLE file, const std::wstring& path, bool replace) {
    const std::wstring name = SystemPath(path);
    const std::size_t bytes = name.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t));
    auto* rename = new (buffer.data()) FILE_RENAME_INFO{};
    rename->ReplaceIfExists = replace;
    rename->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(rename->FileName, name.c_str(), bytes + sizeof(wchar_t));
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));
}

}  // namespace

FileId Replacement::Commit() {
    if (target_->recorded) {
        FILE_BASIC_INFO basic{};  // times of 0 stay as they are
        basic.CreationTime = target_->kept.CreationTime;
        basic.FileAttributes = target_->kept.FileAttributes & kKeptAttributes;
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(temporary_->handle.get(), FileBasicInfo, &basic, sizeof basic)) {
            throw IoError("cannot give the result the file's attributes: " + Reason(GetLastError()));
        }
    }
    if (!FlushFileBuffers(temporary_->handle.get())) throw IoError("write failed: " + Reason(GetLastError()));
    Locked locked;
    if (!SetDeletionMark(temporary_->handle.get(), false)) {
        throw IoError("cannot keep the temporary file: " + Reason(GetLastError()));
    }
    g_pending = temporary_->handle.get();

    const HANDLE from = temporary_->handle.get();
    if (const auto& recorded = target_->recorded) {
        std::optional<FileStamp> now;
        {
            const UniqueHandle named = OpenExisting(target_->path, FILE_READ_ATTRIBUTES);
            if (named.valid()) now = StampOf(named.get());
        }
        target_->file.Close();
        CheckStillAsRecorded(*recorded, now);
        // One rename onto the name the file has, which the file keeps until
        // the result takes it: never a moment without it.
        if (!Rename(from, target_->path, true)) throw IoError("cannot replace: " + Reason(GetLastError()));
    } else if (!Rename(from, target_->path, false)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) throw IoError(kCreatedMeanwhile);
        throw IoError("cannot create: " + Reason(error));
    }
    temporary_->committed = true;
    g_pending = nullptr;
    temporary_->handle.Close();  // flushed before: nothing is left to fail
    const UniqueHandle result = OpenExisting(target_->path, FILE_READ_ATTRIBUTES);
    const std::optional<FileStamp> stamp = result.valid() ? StampOf(result.get()) : std::nullopt;
    return stamp ? stamp->id : FileId{};
}

void RemoveTemporaryFilesOnInterrupt() {
    InitializeCriticalSection(&g_lock);
    SetConsoleCtrlHandler(RemovePendingTemporary, TRUE);
}

}  // namespace pennwick::cli
