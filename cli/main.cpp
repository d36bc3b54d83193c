// pennwick-format: the two posting layouts on files and pipes.
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document.h"
#include "files.h"
#include "format.h"
#include "io.h"
#include "source.h"
#include "options.h"
#ifdef _WIN32
#include "wildcards.h"
#endif

namespace pennwick::cli {
namespace {

constexpr int kChanges = 1;
constexpr int kError = 2;

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void Say(const std::string& message) {
    try {
        WriteText(Stream::Error, "pennwick-format: " + message + "\n");
    } catch (const std::exception&) {
        // Nowhere left to say it; the exit status still does.
    }
}

void Complain(const std::string& where, const std::string& what) { Say(where + ": " + what); }

// Writes the result through a buffer of its own, whatever size of pieces the
// document hands out.
void Deliver(Document& document, std::function<void(std::string_view)> write) {
    OutputBuffer buffer(std::move(write));
    document.Write([&](std::string_view piece) { buffer.Write(piece); });
    buffer.Flush();
}

void Replace(RewriteTarget& target, Document& document) {
    Replacement replacement = target.Begin();
    Deliver(document, [&](std::string_view piece) { replacement.Write(piece); });
    replacement.Commit();
}

// Formats one input and delivers it as the options say. Returns the exit
// status this input calls for.
int Process(const Options& options, const std::string& name) {
    const bool standardInput = name == "-";
    const std::string label = standardInput ? "(standard input)" : name;
    const bool toFile = options.output && *options.output != "-";
    std::string where = label;  // whom a failure concerns
    try {
        std::optional<RewriteTarget> target;
        std::optional<Source> source;
        if (options.inPlace) {
            target = RewriteTarget::ForInPlace(PathOf(name));
            source = target->Contents();
        } else {
            if (toFile) {
                where = *options.output;
                target = RewriteTarget::ForOutput(PathOf(*options.output));
                where = label;
            }
            source = standardInput ? Source::StandardInput() : Source::Open(PathOf(name));
        }
        Document document(*source, options.settings);

        where = toFile ? *options.output : options.inPlace ? name : "(standard output)";
        if (options.check) {
            if (!document.Changes()) return 0;
            WriteText(Stream::Output, label + "\n");
            return kChanges;
        }
        if (options.inPlace) {
            if (document.Changes()) Replace(*target, document);
        } else if (target) {
            Replace(*target, document);
        } else if (toFile) {
            DeviceOutput device(PathOf(*options.output));
            Deliver(document, [&](std::string_view piece) { device.Write(piece); });
        } else if (document.IsUtf8()) {
            Deliver(document, [](std::string_view piece) { WriteText(Stream::Output, piece); });
        } else {
            Deliver(document, WriteStandardOutput);
        }
    } catch (const std::bad_alloc&) {
        Complain(where, "out of memory");
        return kError;
    } catch (const std::exception& e) {  // unreadable, invalid, too long, unwritable, a converter failing
        Complain(where, e.what());
        return kError;
    }
    return 0;
}

int Run(const std::vector<std::string>& args) {
    PrepareStandardStreams();
    RemoveTemporaryFilesOnInterrupt();
    Options options;
    try {
        options = ParseOptions(args);
    } catch (const UsageError& e) {
        Say(std::string(e.what()) + "\nTry 'pennwick-format --help'.");
        return kError;
    }
    if (options.help || options.version) {
        try {
            WriteText(Stream::Output, options.help ? kHelpText : "pennwick-format " PENNWICK_VERSION "\n");
            return 0;
        } catch (const std::exception& e) {
            Complain("(standard output)", e.what());
            return kError;
        }
    }
    int status = 0;
    std::vector<std::string> inputs;
    for (const auto& file : options.files) {
#ifdef _WIN32
        // Windows shells hand patterns over as they are typed.
        if (HasWildcards(file)) {
            std::vector<std::string> matches = ExpandWildcards(file);
            if (matches.empty()) {
                Complain(file, "matches no file");
                status = kError;
            }
            for (auto& match : matches) inputs.push_back(std::move(match));
            continue;
        }
#endif
        inputs.push_back(file);
    }
    if (options.files.empty()) inputs.push_back("-");
    for (const auto& name : inputs) {
        const int result = Process(options, name);
        if (result > status) status = result;
    }
    return status;
}

}  // namespace
}  // namespace pennwick::cli

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::u8string utf8 = std::filesystem::path(argv[i]).u8string();
        args.emplace_back(utf8.begin(), utf8.end());
    }
    return pennwick::cli::Run(args);
}
#else
int main(int argc, char** argv) {
    return pennwick::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
