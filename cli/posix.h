// What the POSIX files share: errno in words, and a file's stamp from its status.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "file_rules.h"

namespace pennwick::cli {

inline std::string Reason(int error) { return std::strerror(error); }

// How an attempt to create a temporary file went that the system refused
// with `error`.
inline Attempt AttemptRefused(int error) {
    return {error == EEXIST ? Attempt::NameTaken : Attempt::Failed, Reason(error)};
}

inline FileStamp StampOf(const struct stat& status) {
    const auto nanoseconds = [](const struct timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    FileStamp stamp;
    stamp.id = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    stamp.links = static_cast<std::uint64_t>(status.st_nlink);
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    stamp.modified = nanoseconds(status.st_mtim);
    stamp.changed = nanoseconds(status.st_ctim);
    return stamp;
}

}  // namespace pennwick::cli
