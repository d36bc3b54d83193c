// Reading a file through mapped windows. A file cut short while it is mapped
// raises SIGBUS at the first touch past its new end; the handler maps zeros
// over the rest of the window, so that the touch goes on, and notes it: the
// window's reader is then told the input changed.
#include "mapped_file_posix.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_rules.h"
#include "posix.h"

namespace pennwick::cli {
namespace {

// A window's pages mapped when it is, rather than a few at each first touch:
// 7% faster on a file whose page cache is in small pages, the same on one in
// large ones.
#ifdef MAP_POPULATE
constexpr int kPopulate = MAP_POPULATE;
#else
constexpr int kPopulate = 0;
#endif

// The window being read, for the handler. One at a time: the program reads
// its inputs one after another, on one thread.
char* volatile guardedBegin = nullptr;
volatile std::size_t guardedSize = 0;
volatile std::sig_atomic_t guardedCut = 0;
std::uintptr_t pageSize = 4096;
struct sigaction previousAction;

void OnBusError(int, siginfo_t* info, void*) {
    const int saved = errno;
    char* const at = static_cast<char*>(info->si_addr);
    char* const begin = guardedBegin;
    const std::size_t size = guardedSize;
    if (begin != nullptr && at >= begin && at < begin + size) {
        char* const from = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(pageSize - 1));
        if (::mmap(from, static_cast<std::size_t>(begin + size - from), PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            guardedCut = 1;
            errno = saved;
            return;
        }
    }
    // Not a window of ours: the fault comes again, and is what it would
    // have been without this handler.
    ::sigaction(SIGBUS, &previousAction, nullptr);
    errno = saved;
}

// The handler in place while a window is read.
class BusErrorGuard {
public:
    BusErrorGuard(char* begin, std::size_t size) {
        struct sigaction action = {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        guardedBegin = begin;
        guardedSize = size;
        guardedCut = 0;
        ::sigaction(SIGBUS, &action, &previousAction);
    }
    BusErrorGuard(const BusErrorGuard&) = delete;
    BusErrorGuard& operator=(const BusErrorGuard&) = delete;
    ~BusErrorGuard() {
        ::sigaction(SIGBUS, &previousAction, nullptr);
        guardedBegin = nullptr;
        guardedSize = 0;
    }
    bool Cut() const { return guardedCut != 0; }
};

// Why a window read zeros: the file was cut, or the system could not read
// it (an I/O error raises the same signal).
[[noreturn]] void Refuse(int fd, std::uint64_t to) {
    struct stat status;
    if (::fstat(fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) < to) {
        throw ReadError(kWrittenMeanwhile);
    }
    throw ReadError("read failed: " + Reason(EIO));
}

}  // namespace

MappedFile::MappedFile() {
    reservedSize_ = 2 * kWindow;
    reserved_ = ::mmap(nullptr, reservedSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved_ == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(reserved_);
    window_ = reinterpret_cast<char*>((at + kWindow - 1) & ~std::uintptr_t{kWindow - 1});
}

MappedFile::~MappedFile() { ::munmap(reserved_, reservedSize_); }

void MappedFile::ForEach(int fd, std::uint64_t from, std::uint64_t to, const Sink& each) {
    for (std::uint64_t base = from / kWindow * kWindow; base < to; base += kWindow) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, to - base));
        if (::mmap(window_, length, PROT_READ, MAP_PRIVATE | MAP_FIXED | kPopulate, fd, static_cast<off_t>(base)) ==
            MAP_FAILED) {
            throw ReadError("read failed: " + Reason(errno));
        }
        const std::size_t skip = static_cast<std::size_t>(std::max(from, base) - base);
        BusErrorGuard guard(window_, length);
        try {
            each(std::string_view(window_ + skip, length - skip));
        } catch (...) {
            if (guard.Cut()) Refuse(fd, to);
            throw;
        }
        if (guard.Cut()) Refuse(fd, to);
    }
    // The last window's pages let go of.
    ::mmap(window_, kWindow, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
}

}  // namespace pennwick::cli
