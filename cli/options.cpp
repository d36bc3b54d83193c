#include "options.h"

#include <utility>

namespace pennwick::cli {

const char kHelpText[] =
    "Usage: pennwick-format --layout qqzone|blog [options] [FILE...]\n"
    "Lays out Chinese articles for posting: removes spaces, tabs, no-break and\n"
    "ideographic spaces, collapses blank lines, indents every paragraph (eight\n"
    "spaces for qqzone, four for blog) and pushes a short title right.\n"
    "With no FILE, or FILE '-', reads standard input and writes standard output.\n"
    "\n"
    "  --layout qqzone|blog    the layout (required)\n"
    "  -o, --output FILE       write the one result to FILE ('-': standard output)\n"
    "  -i, --in-place          rewrite each FILE whose content changes\n"
    "      --check             change nothing; list the files that would change\n"
#ifdef _WIN32
    "      --clipboard         lay out the text on the clipboard in place, and put\n"
    "                          back the result and its HTML form\n"
#endif
    "      --html              write the result as an HTML page in UTF-8, whose\n"
    "                          indents and title rich-text editors keep when it\n"
    "                          is copied from a browser; takes one input\n"
    "      --encoding NAME     auto (default: UTF-8, or UTF-16 or GB18030 by its\n"
    "                          byte-order mark), utf-8,\n"
    "                          utf-16le, utf-16be, gb18030 (also: gbk)\n"
    "      --indent spaces|ideographic[=N]\n"
    "                          the indent after a line break: spaces (default:\n"
    "                          eight for qqzone, four for blog), or N ideographic\n"
    "                          spaces (U+3000; N from 1 to 8, default 2), which\n"
    "                          web editors do not collapse\n"
    "      --keep-latin-spaces keep one space between two ASCII letters or digits\n"
    "                          (\"Hello World\" stays as it is)\n"
    "      --eol auto|exact    auto (default): a text with LF line ends and no\n"
    "                          CR at all is laid out as if each LF were CR LF and\n"
    "                          written with LF; exact: only CR LF breaks a line\n"
    "  -h, --help              show this help\n"
    "      --version           show the version\n"
    "\n"
    "How files are written, what -i keeps and refuses, the encodings and the exit\n"
#ifdef _WIN32
    "status: pennwick-format.txt, beside this program in its release archive.\n";
#else
    "status: man pennwick-format.\n";
#endif

namespace {

Layout ParseLayout(const std::string& name) {
    if (name == "qqzone") return Layout::QQZone;
    if (name == "blog") return Layout::Blog;
    throw UsageError("unknown layout '" + name + "' (use qqzone or blog)");
}

EncodingChoice ParseEncoding(const std::string& name) {
    if (name == "auto") return EncodingChoice::Auto;
    if (name == "utf-8" || name == "utf8") return EncodingChoice::Utf8;
    if (name == "utf-16le") return EncodingChoice::Utf16LE;
    if (name == "utf-16be") return EncodingChoice::Utf16BE;
    if (name == "gb18030" || name == "gbk") return EncodingChoice::Gb18030;
    throw UsageError("unknown encoding '" + name + "'");
}

// "spaces", "ideographic" or "ideographic=N".
void ParseIndent(const std::string& value, FormatOptions& options) {
    if (value == "spaces") {
        options.indent = Indent::Spaces;
        return;
    }
    const std::string kind = value.substr(0, value.find('='));
    if (kind != "ideographic") throw UsageError("unknown indent '" + value + "' (use spaces or ideographic[=N])");
    options.indent = Indent::Ideographic;
    options.ideographicIndent = 2;
    if (kind.size() == value.size()) return;
    const std::string count = value.substr(kind.size() + 1);
    if (count.size() != 1 || count[0] < '1' || count[0] > '8') {
        throw UsageError("the ideographic indent takes a count from 1 to 8, not '" + count + "'");
    }
    options.ideographicIndent = count[0] - '0';
}

EolMode ParseEol(const std::string& name) {
    if (name == "auto") return EolMode::Auto;
    if (name == "exact") return EolMode::Exact;
    throw UsageError("unknown line-end mode '" + name + "' (use auto or exact)");
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    bool haveLayout = false;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.push_back(arg);
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const auto value = [&]() -> std::string {
            if (inlineValue) return *std::exchange(inlineValue, std::nullopt);
            if (i + 1 >= args.size()) throw UsageError("option '" + arg + "' needs a value");
            return args[++i];
        };
        if (arg == "--") onlyFiles = true;
        else if (arg == "--layout") { options.settings.layout = ParseLayout(value()); haveLayout = true; }
        else if (arg == "-o" || arg == "--output") {
            if (options.output) throw UsageError("--output given twice");
            options.output = value();
        }
        else if (arg == "-i" || arg == "--in-place") options.inPlace = true;
        else if (arg == "--check") options.check = true;
        else if (arg == "--html") options.html = true;
#ifdef _WIN32
        else if (arg == "--clipboard") options.clipboard = true;
#endif
        else if (arg == "--encoding") options.settings.encoding = ParseEncoding(value());
        else if (arg == "--eol") options.settings.eol = ParseEol(value());
        else if (arg == "--indent") ParseIndent(value(), options.settings.options);
        else if (arg == "--keep-latin-spaces") options.settings.options.keepLatinSpaces = true;
        else if (arg == "-h" || arg == "--help") options.help = true;
        else if (arg == "--version") options.version = true;
        else throw UsageError("unknown option '" + arg + "'");
        if (inlineValue) throw UsageError("option '" + arg + "' takes no value");
    }
    if (options.help || options.version) return options;
    if (!haveLayout) throw UsageError("--layout qqzone|blog is required");
    if (options.inPlace + options.check + options.output.has_value() > 1) {
        throw UsageError("use only one of --in-place, --check and --output");
    }
    if (options.clipboard && (options.inPlace || options.check || options.html || options.output ||
                              !options.files.empty())) {
        throw UsageError("--clipboard takes no FILE and no other way of writing");
    }
    if (options.html && (options.inPlace || options.check)) {
        throw UsageError("--html writes a new result; it takes no --in-place or --check");
    }
    if (options.output && options.files.size() > 1) {
        throw UsageError("--output takes one input");
    }
    if (options.html && options.files.size() > 1) {
        throw UsageError("--html takes one input: a page holds one result");
    }
    if (options.inPlace) {
        if (options.files.empty()) throw UsageError("--in-place needs FILE arguments");
        for (const auto& f : options.files) {
            if (f == "-") throw UsageError("--in-place cannot rewrite standard input");
        }
    }
    return options;
}

}  // namespace pennwick::cli
