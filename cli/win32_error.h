// Win32 error codes in words a message can carry, and UTF-8 to and from the
// system's wide strings.
#pragma once

#include <string>

#include <windows.h>

namespace pennwick::cli {

// The common failures in the words the POSIX build uses; others as the system
// describes them.
std::string Reason(DWORD error);

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

}  // namespace pennwick::cli
