// What the Windows files share: whole writes on a handle, and a file's stamp
// from its open handle.
#pragma once

#include <optional>
#include <string_view>

#include <windows.h>

#include "file_rules.h"

namespace pennwick::cli {

// Writes all of `bytes`; throws IoError("<failure>: <reason>").
void WriteHandle(HANDLE handle, std::string_view bytes, const char* failure = "write failed");

// The file open in `file`: volume serial and file index, links, size and time
// of last write (in the system's 100-nanosecond ticks; no change time).
// Nothing when the system cannot say.
std::optional<FileStamp> StampOf(HANDLE file);

}  // namespace pennwick::cli
