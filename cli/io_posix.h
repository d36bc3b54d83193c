// Whole writes on a POSIX descriptor.
#pragma once

#include <optional>
#include <string_view>

namespace pennwick::cli {

// Writes all of `bytes`, retried where the system stops short; throws
// IoError("<failure>: <reason>").
void WriteDescriptor(int fd, std::string_view bytes, const char* failure = "write failed");

// The descriptor a path such as /dev/stdout, /dev/fd/N or /proc/self/fd/N
// names by its number, whether open or not.
std::optional<int> DescriptorNamedBy(const FilePath& path);

}  // namespace pennwick::cli
