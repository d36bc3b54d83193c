// File names as messages and lists show them.
#pragma once

#include <string>
#include <string_view>

namespace pennwick::cli {

// `name` as it is when it is UTF-8 without control characters; otherwise
// quoted as a POSIX shell would read it back ('a'$'\n''b'), so that a list
// keeps one name a line and no name can send a terminal its control codes.
std::string ShownName(std::string_view name);

}  // namespace pennwick::cli
