// A regular file read through its page cache, one window of it mapped at a
// time: each byte is read where the system keeps it, without a copy, and no
// more of the file is resident in the process than one window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common.h"

namespace pennwick::cli {

class MappedFile {
public:
    // Windows of 2 MiB at 2 MiB boundaries of the file and of the address
    // space, so that the system may map each with large pages.
    static constexpr std::size_t kWindow = std::size_t{2} << 20;

    // Bytes of zero were read in place of the file's: it was cut short while
    // it was mapped, or the system could not read it (which raises the same
    // signal). what() says the second; the caller knows whether the file
    // changed.
    struct ZerosRead : ReadError {
        ZerosRead();
    };

    // Reserves the address space of one window; throws std::bad_alloc.
    MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Hands the bytes of fd from `from` to `to` to `each`, a window at a
    // time, as far as the system maps the file (some files it maps only in
    // part, some not at all); returns how far that is. Bytes of zero past a
    // cut show as ZerosRead, thrown in place of anything `each` threw, once
    // `each` is done with the window, or from CheckWhole, which `each` calls
    // before it lets anything made of the window go.
    std::uint64_t ForEach(int fd, std::uint64_t from, std::uint64_t to, const Sink& each);

    // Throws ZerosRead where the window being read may have read zeros: the
    // signal was raised, or the file is now shorter than `to`.
    void CheckWhole() const;

private:
    void* reserved_ = nullptr;  // kWindow bytes, aligned to kWindow, with room to align them
    std::size_t reservedSize_ = 0;
    char* window_ = nullptr;
    int fd_ = -1;               // the file being read, while it is
    std::uint64_t to_ = 0;
};

}  // namespace pennwick::cli
