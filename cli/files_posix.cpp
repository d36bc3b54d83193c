// Replacing regular files on POSIX systems: everything is done relative to
// the folder's descriptor, and the target is recorded from the open file.
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include "io_posix.h"
#include "posix.h"
#include "shown_name.h"
#include "unique_fd.h"


namespace pennwick::cli {
namespace {

// A folder opened only to work in it, which needs no right to read it (a
// drop box of mode 0733 will do) where the system allows.
#ifdef O_PATH
constexpr int kFolderAccess = O_PATH;
#else
constexpr int kFolderAccess = O_RDONLY;
#endif

// The temporary file the signal handler removes: set and cleared with the
// signals blocked, read by the handler alone otherwise.
struct PendingTemporary {
    int dir = -1;
    char name[32] = {};
};
PendingTemporary g_pending;
volatile std::sig_atomic_t g_pendingSet = 0;

// Whether a signal's default action ends the process and a handler can catch
// it: every one but those that stop, continue or are ignored by default, and
// the two no handler can catch. SIGPIPE is left to how standard output is set
// up (a write to a closed pipe is an error the program reports).
bool EndsTheProcess(int signal) {
    switch (signal) {
        case SIGKILL:
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGCONT:
        case SIGCHLD:
        case SIGURG:
        case SIGWINCH:
        case SIGPIPE: return false;
        default: return true;
    }
}

// The signals the handler covers: the first numbers up to the last real-time
// one.
#if defined(SIGRTMAX)
int LastSignal() { return SIGRTMAX; }
#else
int LastSignal() { return NSIG - 1; }
#endif

void AddCleanupSignals(sigset_t& set) {
    for (int s = 1; s <= LastSignal(); ++s) {
        if (EndsTheProcess(s)) sigaddset(&set, s);
    }
}

// Blocks the cleanup signals for its lifetime.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        AddCleanupSignals(set);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

extern "C" void RemovePendingAndDie(int signal) {
    if (g_pendingSet) unlinkat(g_pending.dir, g_pending.name, 0);
    std::signal(signal, SIG_DFL);
    std::raise(signal);  // delivered, with its default action, once this returns
}

std::string FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return kIsDirectory;
    if (S_ISFIFO(mode)) return kIsFifo;
    if (S_ISSOCK(mode)) return kIsSocket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return kIsDevice;
    return kIsNotRegular;
}

// The system's protections of sticky folders that others may write to
// (/tmp): fs.protected_symlinks, _regular and _fifos, 0 where they cannot be
// read. The program follows links and replaces files by hand, so it applies
// the rules a redirection by the same user would meet.
int Protection(const char* setting) {
    const UniqueFd fd(open((std::string("/proc/sys/fs/") + setting).c_str(), O_RDONLY | O_CLOEXEC));
    char value = '0';
    if (fd.get() < 0 || read(fd.get(), &value, 1) != 1) return 0;
    return value - '0';
}

// A sticky folder that others may write to: anyone's; with level 2, also a
// group's.
bool SharedSticky(const struct stat& folder, int level) {
    return (folder.st_mode & S_ISVTX) != 0 &&
           ((folder.st_mode & S_IWOTH) != 0 || (level >= 2 && (folder.st_mode & S_IWGRP) != 0));
}

// Whether the system would refuse this user a file (or a link to follow) in
// `folder`: it is in a shared sticky folder, and neither this user's nor the
// folder owner's.
bool Protected(const struct stat& file, const struct stat& folder, int level) {
    return level > 0 && SharedSticky(folder, level) && file.st_uid != geteuid() && file.st_uid != folder.st_uid;
}

// The folder a name is in, as the system reads it: all before its last '/'
// ("/" for a name in the root), "." for a name with none.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    const std::size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

// The last part of a name: after its last '/' (none after a trailing '/').
std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the symbolic links that name the file itself (the folders on the
// way are followed by the system), so that the link stays a link and the file
// it leads to is the one replaced. `verb` says what failed ("cannot read").
std::string FollowLinks(std::string path, const std::string& verb) {
    const int protectedLinks = Protection("protected_symlinks");
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link, folder;
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
        const std::string parent = FolderOf(path);
        if (protectedLinks > 0 && stat(parent.c_str(), &folder) == 0 && Protected(link, folder, 1)) {
            throw IoError(verb + Reason(EACCES));
        }
        // One byte more than the link says it holds (a link of /proc says
        // nothing): a link that no longer fits has changed, and is left.
        std::string target(link.st_size > 0 ? static_cast<std::size_t>(link.st_size) + 1 : PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return path;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : parent + (parent.back() == '/' ? "" : "/") + target;
    }
    throw IoError(verb + Reason(ELOOP));
}

// A name in a folder, as a path from where the user is.
std::string ShownIn(const std::string& shownDir, const std::string& name) {
    return shownDir == "." ? ShownName(name) : shownDir + "/" + ShownName(name);
}

// A rename that failed: the temporary file is removed, and where even that
// fails (a folder that takes new names but gives none up), the message says
// where the result was left.
[[noreturn]] void FailAndRemove(const std::string& what, int dir, const std::string& shownDir,
                                const char* temporary) {
    std::string message = what + Reason(errno);
    if (unlinkat(dir, temporary, 0) != 0) message += "; the result is left in " + ShownIn(shownDir, temporary);
    throw IoError(message);
}

// Extended attributes (ACLs and security labels among them), copied where the
// system lets them be set; the mode set afterwards is what counts for access.
// The file's access ACL is copied exactly: the one a new file took from its
// folder's default ACL goes when the file had none, and one that cannot be
// kept fails the rewrite rather than leave the file open to others.
void CopyExtendedAttributes(int from, int to) {
#if defined(__linux__)
    constexpr const char* kAccessAcl = "system.posix_acl_access";
    bool hadAcl = false;
    // A list that cannot be read may hold an ACL: the rewrite fails rather
    // than guess (a list longer than the system hands out is one such).
    ssize_t size = flistxattr(from, nullptr, 0);
    std::vector<char> names(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
    if (size > 0) size = flistxattr(from, names.data(), names.size());
    if (size < 0 && errno != ENOTSUP) throw IoError("cannot keep the file's extended attributes: " + Reason(errno));
    for (const char* name = names.data(); size > 0 && name < names.data() + size; name += std::strlen(name) + 1) {
        const bool acl = std::strcmp(name, kAccessAcl) == 0;
        hadAcl = hadAcl || acl;
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        std::vector<char> value(static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
        const ssize_t got = length < 0 ? -1 : fgetxattr(from, name, value.data(), value.size());
        const bool copied = got >= 0 && fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) == 0;
        if (acl && !copied) throw IoError("cannot keep the file's ACL: " + Reason(errno));
    }
    if (!hadAcl && fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        throw IoError("cannot keep the file's permissions: " + Reason(errno));
    }
#else
    (void)from;
    (void)to;
#endif
}

// Puts the temporary file `from` in the place of `to` and the file `to` held
// at `from`, in one step, then checks that what was put aside is the file
// recorded, unwritten: a change made between the last look and the swap is
// never lost, for the swap is undone. Removes what was put aside. False
// where the system cannot swap two names (then the caller renames).
bool ExchangeChecked(int dir, const char* from, const char* to, const FileStamp& recorded,
                     const std::string& shownDir) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (renameat2(dir, from, dir, to, RENAME_EXCHANGE) != 0) {
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return false;
        FailAndRemove("cannot replace: ", dir, shownDir, from);
    }
    struct stat aside;
    const bool found = fstatat(dir, from, &aside, AT_SYMLINK_NOFOLLOW) == 0;
    // The swap itself changes the file's time of change: only its identity,
    // size and time of last write are compared.
    if (!found || StampOf(aside).id != recorded.id || WrittenTo(recorded, StampOf(aside))) {
        renameat2(dir, from, dir, to, RENAME_EXCHANGE);
        CheckStillAsRecorded(recorded, found ? std::optional(StampOf(aside)) : std::nullopt);
        throw IoError("was moved or replaced while it was being formatted; left as it is");
    }
    if (unlinkat(dir, from, 0) != 0) {
        throw IoError("written, but the file it replaced is left in " + ShownIn(shownDir, from) + ": " +
                      Reason(errno));
    }
    return true;
#else
    (void)dir, (void)from, (void)to, (void)recorded, (void)shownDir;
    return false;
#endif
}

}  // namespace

struct RewriteTarget::State {
    UniqueFd dir;          // the folder that holds the target
    std::string shownDir;  // that folder, for messages
    std::string name;      // the target's name in it
    UniqueFd file;         // the target, open for reading, if it could be
    std::optional<struct stat> recorded;  // the target as opened; none for a new file
};

struct Replacement::Temporary {
    UniqueFd fd;
    std::string name;
    bool committed = false;
};

namespace {

// `verb` says what failed: "cannot read: " for -i, "cannot write: " for -o.
std::unique_ptr<RewriteTarget::State> OpenFolderOf(const std::string& path, const std::string& verb) {
    if (path.empty()) throw IoError(Reason(ENOENT));
    auto state = std::make_unique<RewriteTarget::State>();
    const std::string real = FollowLinks(path, verb);
    const std::string name = NameOf(real);
    if (name.empty() || name == "." || name == "..") {  // names a folder, or what is not one ("file/")
        struct stat seen;
        if (::stat(path.c_str(), &seen) != 0) throw IoError(Reason(errno));
        throw IoError(FileKind(seen.st_mode));
    }
    const std::string folder = FolderOf(real);
    state->shownDir = ShownName(folder);
    state->name = name;
    state->dir = UniqueFd(open(folder.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC));
    if (state->dir.get() < 0) throw IoError(CannotOpenFolder(state->shownDir, Reason(errno)));
    return state;
}

// Opens the recorded file without following a link put in its place, and
// without opening anything but a regular file (opening a device can act).
// `named`: the file the path leads to as the system follows it, which must
// be the one found under the name (a descriptor's path, /dev/fd/N, reads as
// the name its file had, and that name may now hold another file or none).
void OpenRecorded(RewriteTarget::State& state, bool mustRead, const std::optional<FileId>& named) {
    const std::string verb = mustRead ? "cannot read: " : "cannot write: ";
    constexpr char kNotThatFile[] = "is not the file its name leads to (deleted or renamed); left as it is";
    struct stat seen;
    if (fstatat(state.dir.get(), state.name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && named) throw IoError(kNotThatFile);
        if (errno == ENOENT && !mustRead) return;  // a new file
        throw IoError(verb + Reason(errno));
    }
    if (!S_ISREG(seen.st_mode)) throw IoError(FileKind(seen.st_mode));
    struct stat folder;
    if (fstat(state.dir.get(), &folder) == 0 && Protected(seen, folder, Protection("protected_regular"))) {
        throw IoError("cannot write: " + Reason(EACCES));
    }
    state.file = UniqueFd(openat(state.dir.get(), state.name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened = seen;
    if (state.file.get() >= 0) {
        if (fstat(state.file.get(), &opened) != 0) throw IoError(verb + Reason(errno));
        if (!S_ISREG(opened.st_mode)) throw IoError(FileKind(opened.st_mode));
        fcntl(state.file.get(), F_SETFL, fcntl(state.file.get(), F_GETFL) & ~O_NONBLOCK);
    } else if (mustRead || errno != EACCES) {
        throw IoError(verb + Reason(errno));
    }
    if (named && StampOf(opened).id != *named) throw IoError(kNotThatFile);
    RefuseHardLinks(StampOf(opened));
    // As a redirection would, a file the user may not write is left alone.
    if (faccessat(state.dir.get(), state.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS)) {
        throw IoError("cannot write: " + Reason(errno));
    }
    state.recorded = opened;
}

}  // namespace

RewriteTarget::RewriteTarget(std::unique_ptr<State> state) : state_(std::move(state)) {}
RewriteTarget::RewriteTarget(RewriteTarget&&) noexcept = default;
RewriteTarget& RewriteTarget::operator=(RewriteTarget&&) noexcept = default;
RewriteTarget::~RewriteTarget() = default;

RewriteTarget RewriteTarget::ForInPlace(const FilePath& path) {
    struct stat seen;  // what the path leads to, for a message that says what it is
    const bool found = stat(path.c_str(), &seen) == 0;
    if (found && !S_ISREG(seen.st_mode)) throw IoError(FileKind(seen.st_mode));
    auto state = OpenFolderOf(path, "cannot read: ");
    OpenRecorded(*state, true, found ? std::optional(StampOf(seen).id) : std::nullopt);
    return RewriteTarget(std::move(state));
}

std::optional<RewriteTarget> RewriteTarget::ForOutput(const FilePath& path) {
    // A descriptor's path that was not open when the program started: what
    // it leads to now could only be something the program opened itself.
    if (DescriptorNamedBy(path)) throw IoError("is not an open descriptor");
    struct stat seen;
    const bool found = stat(path.c_str(), &seen) == 0;
    if (found && !S_ISREG(seen.st_mode)) {
        if (S_ISDIR(seen.st_mode)) throw IoError(FileKind(seen.st_mode));
        return std::nullopt;
    }
    auto state = OpenFolderOf(path, "cannot write: ");
    OpenRecorded(*state, false, found ? std::optional(StampOf(seen).id) : std::nullopt);
    return RewriteTarget(std::move(state));
}

Source RewriteTarget::Contents() { return Source::Borrow(state_->file.get()); }

std::optional<FileId> RewriteTarget::File() const {
    if (!state_->recorded) return std::nullopt;
    return StampOf(*state_->recorded).id;
}

Replacement RewriteTarget::Begin() {
    auto temporary = std::make_unique<Replacement::Temporary>();
    // A new file is created as the shell would create it, with the umask and
    // the folder's default ACL; one that replaces a file is its owner's alone
    // until it has been given what that file had.
    const mode_t mode = state_->recorded ? 0600 : 0666;
    temporary->name = CreateTemporary(state_->shownDir, [&](const std::string& name) {
        SignalsBlocked blocked;
        temporary->fd = UniqueFd(openat(state_->dir.get(), name.c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (temporary->fd.get() < 0) return AttemptRefused(errno);
        g_pending.dir = state_->dir.get();
        std::memcpy(g_pending.name, name.c_str(), name.size() + 1);
        g_pendingSet = 1;
        return Attempt{Attempt::Created, {}};
    });
    return Replacement(*state_, std::move(temporary));
}

Replacement::Replacement(RewriteTarget::State& target, std::unique_ptr<Temporary> temporary)
    : target_(&target), temporary_(std::move(temporary)) {}

Replacement::Replacement(Replacement&&) noexcept = default;

Replacement::~Replacement() {
    if (!temporary_ || temporary_->committed || temporary_->name.empty()) return;
    SignalsBlocked blocked;
    unlinkat(target_->dir.get(), temporary_->name.c_str(), 0);
    g_pendingSet = 0;
}

void Replacement::Write(std::string_view bytes) {
    WriteDescriptor(temporary_->fd.get(), bytes);
}

FileId Replacement::Commit() {
    const int fd = temporary_->fd.get();
    const int dir = target_->dir.get();
    if (const auto& recorded = target_->recorded) {
        // Owner and group where this process may set them. A file of another
        // owner is not taken from them (a user with the right to write it
        // would otherwise end up owning it); a group that cannot be kept gets
        // none of the file's group permissions.
        mode_t mode = recorded->st_mode & 07777;
        if (fchown(fd, recorded->st_uid, recorded->st_gid) != 0) {
            if (recorded->st_uid != geteuid()) {
                throw IoError(kAnotherUsersFile);
            }
            if (fchown(fd, static_cast<uid_t>(-1), recorded->st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISGID | 070);
        }
        if (target_->file.get() >= 0) CopyExtendedAttributes(target_->file.get(), fd);
        if (fchmod(fd, mode) != 0) throw IoError("cannot set the permissions: " + Reason(errno));
    }
    struct stat written;
    if (fsync(fd) != 0 || fstat(fd, &written) != 0 || temporary_->fd.Close() != 0) {
        throw IoError("write failed: " + Reason(errno));
    }

    SignalsBlocked blocked;
    const char* from = temporary_->name.c_str();
    const char* to = target_->name.c_str();
    if (const auto& recorded = target_->recorded) {
        struct stat now;
        const bool named = fstatat(dir, to, &now, AT_SYMLINK_NOFOLLOW) == 0;
        CheckStillAsRecorded(StampOf(*recorded), named ? std::optional(StampOf(now)) : std::nullopt);
        if (!ExchangeChecked(dir, from, to, StampOf(*recorded), target_->shownDir) &&
            renameat(dir, from, dir, to) != 0) {
            FailAndRemove("cannot replace: ", dir, target_->shownDir, from);
        }
    } else {
        // A new file: never over one that appeared meanwhile. A hard link
        // fails where a name exists; where links are not supported, the
        // name is checked just before the rename.
        if (linkat(dir, from, dir, to, 0) == 0) {
            // The result is in place; a folder that takes new names but
            // gives none up (append-only) keeps the temporary one too.
            if (unlinkat(dir, from, 0) != 0) {
                const int error = errno;
                temporary_->committed = true;
                g_pendingSet = 0;
                throw IoError("written, but its temporary name " + ShownIn(target_->shownDir, from) +
                              " cannot be removed: " + Reason(error));
            }
        } else {
            struct stat now;
            if (errno == EEXIST || fstatat(dir, to, &now, AT_SYMLINK_NOFOLLOW) == 0) {
                throw IoError(kCreatedMeanwhile);
            }
            if (renameat(dir, from, dir, to) != 0) FailAndRemove("cannot create: ", dir, target_->shownDir, from);
        }
    }
    temporary_->committed = true;
    g_pendingSet = 0;
    // The rename itself on disk; a folder that cannot be synced is no error.
    const UniqueFd folder(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) fsync(folder.get());
    return StampOf(written).id;
}

void RemoveTemporaryFilesOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    AddCleanupSignals(action.sa_mask);
    for (int s = 1; s <= LastSignal(); ++s) {
        if (!EndsTheProcess(s)) continue;
        struct sigaction previous;
        // Numbers the C library keeps for itself refuse a handler.
        if (sigaction(s, &action, &previous) != 0) continue;
        if (previous.sa_handler == SIG_IGN) sigaction(s, &previous, nullptr);  // nohup and the like
    }
}

}  // namespace pennwick::cli
