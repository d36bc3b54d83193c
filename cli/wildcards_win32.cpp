// Arguments converted from the system's wide strings, and wildcards expanded
// through the system's own matching (FindFirstFileExW).
#include "wildcards.h"

#include <algorithm>
#include <map>

#include <windows.h>

#include "unique_handle.h"
#include "win32_error.h"

namespace pennwick::cli {
namespace {

// The files the patterns gave, by the name shown for each.
std::map<std::wstring, std::wstring>& Listed() {
    // Built on first use and kept until the program ends. ExpandWildcards fills it and ListedPath
    // reads it, so a pattern must be expanded before its names are looked up.
    static std::map<std::wstring, std::wstring> listed;
    return listed;
}

// Surrogates are not refused here: U+D800 takes the three-byte branch and comes out as ED A0 80,
// the form Unconvertible looks for.
void AppendUtf8(std::string& out, char32_t c) {
    const auto byte = [&](unsigned value) { out += static_cast<char>(value); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | c >> 6);
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | c >> 12);
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | c >> 18);
        byte(0x80 | (c >> 12 & 0x3F));
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

// `folder` as a full path after \\?\, ending in a separator: the names found
// in it are then opened exactly as they are spelt.
std::wstring ExactFolder(const std::wstring& folder) {
    std::wstring full;
    if (folder.starts_with(L"\\\\?\\")) {
        full = folder;
    } else {
        const std::wstring relative = folder.empty() ? L"." : folder;
        // The first call returns the length with the terminating null, the second without it, so
        // the second resize drops the null: 5, then 4, for C:\a.
        const DWORD length = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
        if (length == 0) return folder;
        full.resize(length);
        full.resize(GetFullPathNameW(relative.c_str(), length, full.data(), nullptr));
        if (full.starts_with(L"\\\\.\\")) {
            full.replace(0, 4, L"\\\\?\\");
        } else if (full.starts_with(L"\\\\")) {
            full.replace(0, 2, L"\\\\?\\UNC\\");
        } else {
            full.insert(0, L"\\\\?\\");
        }
    }
    if (!full.ends_with(L'\\')) full += L'\\';
    return full;
}

}  // namespace

std::string ArgumentFromWide(std::wstring_view argument) {
    std::string utf8;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        char32_t c = static_cast<char16_t>(argument[i]);
        if (IS_HIGH_SURROGATE(argument[i]) && i + 1 < argument.size() && IS_LOW_SURROGATE(argument[i + 1])) {
            // The ++i takes in the low half too, so a pair is written once: D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = U+1F600. A surrogate without its partner keeps its own
            // value.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(argument[++i]) - 0xDC00);
        }
        AppendUtf8(utf8, c);
    }
    return utf8;
}

std::optional<std::string> Unconvertible(std::string_view argument) {
    std::size_t position = 0;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        const auto c = static_cast<unsigned char>(argument[i]);
        if ((c & 0xC0) == 0x80) continue;  // inside a character
        ++position;
        // After ED, valid UTF-8 goes no higher than 9F (U+D7FF is ED 9F BF); A0 and above encode
        // D800 to DFFF. For the bytes 61 ED A0 80 the position is 2.
        if (c == 0xED && i + 1 < argument.size() && static_cast<unsigned char>(argument[i + 1]) >= 0xA0) {
            return "not valid Unicode (a lone surrogate at position " + std::to_string(position) + ")";
        }
    }
    return std::nullopt;
}

bool HasWildcards(const std::string& argument) {
    return argument.find_first_of("*?") != std::string::npos;
}

std::vector<std::string> ExpandWildcards(const std::string& pattern) {
    // A colon ends the folder too, so C:*.txt is searched for in that drive's current folder.
    const std::size_t slash = pattern.find_last_of("\\/:");
    const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    const std::wstring exactFolder = ExactFolder(Widen(folder));
    const std::wstring search = exactFolder + Widen(pattern.substr(folder.size()));
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const UniqueSearch searching(FindFirstFileExW(search.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                                  nullptr, 0));
    if (!searching.valid()) return {};
    // FindFirstFileExW has already filled in the first match, so it is handled before the next is
    // asked for.
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (FindNextFileW(searching.get(), &found));
    std::sort(names.begin(), names.end());
    std::vector<std::string> shown;
    for (const auto& name : names) {
        shown.push_back(folder + Narrow(name));
        // The key is widened back from the name shown, so it equals what a caller gets by widening
        // the returned string. A file matched by two patterns under the same shown name just
        // rewrites its entry.
        Listed()[Widen(shown.back())] = exactFolder + name;
    }
    return shown;
}

std::wstring ListedPath(const std::wstring& name) {
    const auto listed = Listed().find(name);
    return listed == Listed().end() ? name : listed->second;
}

}  // namespace pennwick::cli
