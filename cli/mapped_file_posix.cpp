// Reading a file through mapped windows. A file cut short while it is mapped
// raises SIGBUS at the first touch of a page past its new end; the handler
// maps zeros over the rest of the window, so that the touch goes on, and
// notes it. Zeros within the last page, which raise nothing, show as the
// file's size. Either way the window's reader is told before anything made
// of the zeros leaves it.
#include "mapped_file_posix.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix.h"

namespace pennwick::cli {
namespace {

// The window being read, for the handler. One at a time: the program reads
// its inputs one after another, on one thread.
char* volatile guardedBegin = nullptr;
volatile std::size_t guardedSize = 0;
volatile std::sig_atomic_t guardedCut = 0;
std::uintptr_t pageSize = 4096;
struct sigaction previousAction;

void OnBusError(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    char* const at = static_cast<char*>(info->si_addr);
    char* const begin = guardedBegin;
    const std::size_t size = guardedSize;
    // A fault (not a signal another program sent) in the window.
    if (info->si_code > 0 && begin != nullptr && at >= begin && at < begin + size) {
        char* const from = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(pageSize - 1));
        if (::mmap(from, static_cast<std::size_t>(begin + size - from), PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            guardedCut = 1;
            errno = saved;
            return;
        }
    }
    // Not ours: what it would have been without this handler. A fault comes
    // again once the handler returns; a signal sent is sent again, and taken
    // then.
    ::sigaction(SIGBUS, &previousAction, nullptr);
    if (info->si_code <= 0) ::raise(signal);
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
        guardedCut = 0;
    }
};

}  // namespace

MappedFile::ZerosRead::ZerosRead() : ReadError("read failed: " + Reason(EIO)) {}

MappedFile::MappedFile() {
    reservedSize_ = 2 * kWindow;
    reserved_ = ::mmap(nullptr, reservedSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved_ == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(reserved_);
    window_ = reinterpret_cast<char*>((at + kWindow - 1) & ~std::uintptr_t{kWindow - 1});
}

MappedFile::~MappedFile() { ::munmap(reserved_, reservedSize_); }

void MappedFile::CheckWhole() const {
    if (fd_ < 0) return;
    struct stat status;
    if (guardedCut != 0 || (::fstat(fd_, &status) == 0 && static_cast<std::uint64_t>(status.st_size) < to_)) {
        throw ZerosRead();
    }
}

std::uint64_t MappedFile::ForEach(int fd, std::uint64_t from, std::uint64_t to, const Sink& each) {
    // Whatever way the pass ends, the last window's pages let go of.
    struct Release {
        MappedFile& file;
        ~Release() {
            ::mmap(file.window_, kWindow, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
            file.fd_ = -1;
        }
    } release{*this};
    fd_ = fd;
    to_ = to;
    for (std::uint64_t base = from / kWindow * kWindow; base < to; base += kWindow) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, to - base));
        const std::uint64_t start = std::max(from, base);
        if (::mmap(window_, length, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, static_cast<off_t>(base)) == MAP_FAILED) {
            return start;
        }
        const std::size_t skip = static_cast<std::size_t>(start - base);
        BusErrorGuard guard(window_, length);
        try {
            each(std::string_view(window_ + skip, length - skip));
        } catch (const ZerosRead&) {
            throw;
        } catch (...) {
            CheckWhole();
            throw;
        }
        CheckWhole();
    }
    return to;
}

}  // namespace pennwick::cli
