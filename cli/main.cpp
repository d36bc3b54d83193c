// pennwick-format: the two posting layouts on files and pipes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "document.h"
#include "format.h"
#include "io.h"
#include "options.h"

namespace {

constexpr int kChanges = 1;
constexpr int kError = 2;

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void Complain(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "pennwick-format: %s: %s\n", where.c_str(), what.c_str());
}

// Formats one input and delivers it as the options say. Returns the exit
// status this input calls for.
int Process(const Options& options, const std::string& name) {
    const bool standardInput = name == "-";
    const std::string label = standardInput ? "(standard input)" : name;
    FormattedDocument out;
    try {
        out = FormatDocument(standardInput ? ReadStandardInput() : ReadFile(PathOf(name)), options.settings);
    } catch (const std::bad_alloc&) {
        Complain(label, "out of memory");
        return kError;
    } catch (const std::exception& e) {  // unreadable, invalid, too long, or a converter failing
        Complain(label, e.what());
        return kError;
    }

    try {
        if (options.check) {
            if (!out.changed) return 0;
            std::printf("%s\n", label.c_str());
            return kChanges;
        }
        if (options.inPlace) {
            if (out.changed) ReplaceFile(PathOf(name), out.bytes);
        } else if (options.output) {
            WriteFile(PathOf(*options.output), out.bytes);
        } else {
            WriteStandardOutput(out.bytes);
        }
    } catch (const IoError& e) {
        Complain(options.output ? *options.output : options.inPlace ? name : "(standard output)",
                 e.what());
        return kError;
    }
    return 0;
}

int Run(const std::vector<std::string>& args) {
    PrepareStandardStreams();
    Options options;
    try {
        options = ParseOptions(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pennwick-format: %s\nTry 'pennwick-format --help'.\n", e.what());
        return kError;
    }
    if (options.help) {
        std::fputs(kHelpText, stdout);
        return std::fflush(stdout) == 0 ? 0 : kError;
    }
    if (options.version) {
        std::puts("pennwick-format " PENNWICK_VERSION);
        return std::fflush(stdout) == 0 ? 0 : kError;
    }
    std::vector<std::string> inputs = options.files;
    if (inputs.empty()) inputs.push_back("-");
    int status = 0;
    for (const auto& name : inputs) {
        const int result = Process(options, name);
        if (result > status) status = result;
    }
    if (std::fflush(stdout) != 0 && status < kError) {
        Complain("(standard output)", "write failed");
        status = kError;
    }
    return status;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::u8string utf8 = std::filesystem::path(argv[i]).u8string();
        args.emplace_back(utf8.begin(), utf8.end());
    }
    return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
