// Win32 error codes in words a message can carry, and UTF-8 to and from the
// system's wide strings.
#pragma once

#include <string>

#include <windows.h>

#include "file_rules.h"

namespace pennwick::cli {

// The common failures in the words the POSIX build uses; others as the system
// describes them.
std::string Reason(DWORD error);

// How an attempt to create a temporary file went that the system refused
// with `error`.
Attempt AttemptRefused(DWORD error);

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

}  // namespace pennwick::cli
