// Whole writes on a POSIX descriptor.
#pragma once

#include <string_view>

namespace pennwick::cli {

// Writes all of `bytes`, retried where the system stops short; throws
// IoError("<failure>: <reason>").
void WriteDescriptor(int fd, std::string_view bytes, const char* failure = "write failed");

}  // namespace pennwick::cli
