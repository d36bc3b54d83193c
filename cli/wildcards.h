// File arguments with * and ? expanded, as Windows programs do themselves:
// the shells there hand the patterns over as typed.
#pragma once

#include <string>
#include <vector>

namespace pennwick::cli {

bool HasWildcards(const std::string& argument);

// The files (not folders) the pattern's last part matches, in the pattern's
// folder, sorted by name; empty when none does.
std::vector<std::string> ExpandWildcards(const std::string& pattern);

}  // namespace pennwick::cli
