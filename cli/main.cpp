// pennwick-format: the two posting layouts on files and pipes.
#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document.h"
#include "files.h"
#include "format.h"
#include "html_page.h"
#include "io.h"
#include "source.h"
#include "options.h"
#include "shown_name.h"
#ifdef _WIN32
#include "clipboard_text.h"
#include "wildcards.h"
#include "win32_error.h"
#endif

namespace pennwick::cli {
namespace {

constexpr int kChanges = 1;
constexpr int kError = 2;

FilePath PathOf(const std::string& utf8) {
#ifdef _WIN32
    if (const auto why = Unconvertible(utf8)) throw IoError(*why);
    return Widen(utf8);
#else
    return utf8;
#endif
}

void Say(const std::string& message) {
    try {
        WriteText(Stream::Error, "pennwick-format: " + message + "\n");
    } catch (const std::exception&) {
        // Nowhere left to say it; the exit status still does.
    }
}

void Complain(const std::string& where, const std::string& what) { Say(ShownName(where) + ": " + what); }

// What goes out for an input: its result, or with --html the page made of
// it (which holds the result whole), a piece at a time.
using Output = std::function<void(const Sink&)>;

Output OutputOf(const Options& options, Document& document, const std::string& label) {
    if (!options.html) return [&document](const Sink& sink) { document.Write(sink); };
    return [&document, label](const Sink& sink) { sink(HtmlPage(document, ShownName(label))); };
}

// Writes the output through a buffer of its own, whatever size of pieces it
// comes in.
void Deliver(const Output& output, Sink write) {
    OutputBuffer buffer(std::move(write));
    output([&](std::string_view piece) { buffer.Write(piece); });
    buffer.Flush();
}

// Returns which file now holds the output.
FileId Replace(RewriteTarget& target, const Output& output) {
    Replacement replacement = target.Begin();
    Deliver(output, [&](std::string_view piece) { replacement.Write(piece); });
    return replacement.Commit();
}

// Formats one input and delivers it as the options say: to `handed` (an
// output the program was handed open: standard output, or what -o names of
// those) or else to the path -o names, a regular file replaced whole or a
// device or FIFO written straight. Returns the exit status this input calls for.
// `rewritten`: the files -i has rewritten so far, each rewritten once however
// often it is named (a layout applied twice may differ from once).
int Process(const Options& options, std::optional<HandedOutput> handed, const std::string& name,
            std::vector<FileId>& rewritten) {
    const bool standardInput = name == "-";
    const std::string label = standardInput ? "(standard input)" : name;
    const bool writes = !options.inPlace && !options.check;
    // Whom a failure concerns follows the stage the run is at: the input
    // while it is read, what the result goes to while -o's file is opened
    // and while the result is delivered.
    const std::string result = options.inPlace                                           ? name
                               : options.check || !options.output || *options.output == "-" ? "(standard output)"
                                                                                            : *options.output;
    enum class Stage { Reading, Writing } stage = Stage::Reading;
    try {
        std::optional<RewriteTarget> target;
        std::optional<Source> source;
        if (options.inPlace) {
            target = RewriteTarget::ForInPlace(PathOf(name));
            source = target->Contents();
            if (const auto file = source->File()) {
                if (std::find(rewritten.begin(), rewritten.end(), *file) != rewritten.end()) return 0;
                rewritten.push_back(*file);
            }
        } else {
            if (writes && !handed) {
                stage = Stage::Writing;
                target = RewriteTarget::ForOutput(PathOf(*options.output));
                stage = Stage::Reading;
            }
            source = standardInput ? Source::StandardInput() : Source::Open(PathOf(name));
        }
        if (writes && source->File()) {
            // It would read what it writes.
            if (handed && source->File() == RegularFileOf(*handed)) throw IoError(kInputIsOutput);
            if (target && source->File() == target->File()) {
                // It would put the page in place of the article, as --html
                // refuses to do with -i.
                if (options.html) throw IoError(kInputIsOutput);
                // Otherwise a rewrite, read through the target as -i reads:
                // Windows renames over no file another handle holds open.
                if (!standardInput) source = target->Contents();
            }
        }
        Document document(*source, options.settings);
        stage = Stage::Writing;

        if (options.check) {
            if (!document.Changes()) return 0;
            WriteText(Stream::Output, ShownName(label) + "\n");
            return kChanges;
        }
        const Output output = OutputOf(options, document, label);
        const TextEncoding encoding = options.html ? TextEncoding::Utf8 : document.Encoding();
        if (options.inPlace) {
            if (document.Changes()) rewritten.push_back(Replace(*target, output));
        } else if (target) {
            Replace(*target, output);
        } else if (handed) {
            HandedOutputWriter writer(*handed, encoding);
            Deliver(output, [&](std::string_view piece) { writer.Write(piece); });
        } else {
            DeviceOutput device(PathOf(*options.output), encoding);
            Deliver(output, [&](std::string_view piece) { device.Write(piece); });
        }
    } catch (const ReadError& e) {  // the input failed while the result was written
        Complain(label, e.what());
        return kError;
    } catch (const std::bad_alloc&) {
        Complain(label, "out of memory");
        return kError;
    } catch (const std::exception& e) {  // unreadable, invalid, too long, unwritable, a converter failing
        Complain(stage == Stage::Reading ? label : result, e.what());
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
#ifdef _WIN32
    if (options.clipboard) {
        try {
            FormatClipboard(options.settings);
            return 0;
        } catch (const std::bad_alloc&) {
            Complain("(clipboard)", "out of memory");
        } catch (const std::exception& e) {
            Complain("(clipboard)", e.what());
        }
        return kError;
    }
#endif
    int status = 0;
    std::vector<std::string> inputs;
    for (const auto& file : options.files) {
#ifdef _WIN32
        if (const auto why = Unconvertible(file)) {
            std::size_t position = 1;  // of the argument, counted as the user typed them
            while (position < args.size() && args[position - 1] != file) ++position;
            Complain("argument " + std::to_string(position), *why);
            status = kError;
            continue;
        }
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
    if ((options.output || options.html) && inputs.size() > 1) {
        Say(std::string(options.output ? "--output" : "--html") + " takes one input, and the patterns give " +
            std::to_string(inputs.size()) + "\nTry 'pennwick-format --help'.");
        return kError;
    }
    // Before anything is opened, so that a descriptor's number names what
    // the program was handed.
    std::optional<HandedOutput> handed = kStandardOutput;
    try {
        if (options.output && *options.output != "-") handed = HandedOutputNamedBy(PathOf(*options.output));
    } catch (const std::exception& e) {  // a name the system cannot take
        Complain(*options.output, e.what());
        return kError;
    }
    std::vector<FileId> rewritten;
    for (const auto& name : inputs) {
        const int result = Process(options, handed, name, rewritten);
        if (result > status) status = result;
    }
    return status;
}

}  // namespace
}  // namespace pennwick::cli

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(pennwick::cli::ArgumentFromWide(argv[i]));
    return pennwick::cli::Run(args);
}
#else
int main(int argc, char** argv) {
    return pennwick::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
