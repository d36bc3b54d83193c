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
    // space, so that the system may map each with one large page.
    static constexpr std::size_t kWindow = std::size_t{2} << 20;

    // Reserves the address space of one window; throws std::bad_alloc.
    MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Hands the bytes of fd from `from` to `to` to `each`, a window at a
    // time. A file cut short while it is read shows as bytes of zero past
    // its new end, which `each` may have seen, and then as ReadError
    // (kWrittenMeanwhile), thrown in place of anything `each` threw.
    void ForEach(int fd, std::uint64_t from, std::uint64_t to, const Sink& each);

private:
    void* reserved_ = nullptr;  // kWindow bytes, aligned to kWindow, with room to align them
    std::size_t reservedSize_ = 0;
    char* window_ = nullptr;
};

}  // namespace pennwick::cli
