// Wildcard expansion through the system's own matching (FindFirstFileExW).
#include "wildcards.h"

#include <algorithm>

#include <windows.h>

#include "win32_error.h"

namespace pennwick::cli {

bool HasWildcards(const std::string& argument) {
    return argument.find_first_of("*?") != std::string::npos;
}

std::vector<std::string> ExpandWildcards(const std::string& pattern) {
    const std::size_t slash = pattern.find_last_of("\\/:");
    const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(Widen(pattern).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back(folder + Narrow(name));
    return paths;
}

}  // namespace pennwick::cli
