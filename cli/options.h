// The command line of pennwick-format.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document.h"

namespace pennwick::cli {

struct Options {
    DocumentSettings settings;
    bool inPlace = false;
    bool check = false;
    bool html = false;       // the result as an HTML document in UTF-8
    bool clipboard = false;  // the clipboard's text laid out in place (Windows)
    bool help = false;
    bool version = false;
    std::optional<std::string> output;  // -o FILE; "-" is standard output
    std::vector<std::string> files;     // empty: standard input; "-" also
};

// A command line that makes no sense; what() says why.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Options ParseOptions(const std::vector<std::string>& args);

extern const char kHelpText[];

}  // namespace pennwick::cli
