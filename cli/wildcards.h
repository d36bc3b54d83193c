// File arguments as Windows hands them over: wide strings, which need not be
// valid Unicode, holding * and ? as typed, since the shells there expand no
// patterns; the program expands them itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pennwick::cli {

// An argument in UTF-8. A lone surrogate, which no UTF-8 text can hold, is
// written as UTF-8 would write its code point, so that the argument is
// reported (see Unconvertible), never taken for another name.
std::string ArgumentFromWide(std::wstring_view argument);

// Why `argument` cannot be a name ("not valid Unicode (a lone surrogate at
// position 2)", counting characters from 1), if it cannot.
std::optional<std::string> Unconvertible(std::string_view argument);

bool HasWildcards(const std::string& argument);

// The files (not folders) the pattern's last part matches, in the pattern's
// folder, sorted by name; empty when none does. Each is named as the user
// would read it: the folder as typed and the name found.
std::vector<std::string> ExpandWildcards(const std::string& pattern);

// The path to open for `name`: for a name ExpandWildcards gave, the very
// file it found, by its full path after \\?\ (so that "t.txt." or "con.txt"
// is that file, not "t.txt" or a device); any other name as it is.
std::wstring ListedPath(const std::wstring& name);

}  // namespace pennwick::cli
