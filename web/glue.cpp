// The page's way into the formatter: plain C functions over UTF-16 text in the
// module's memory, called from page.js. The module is built without exception
// handling, so a failure (memory running out) aborts it; the page then starts
// a fresh one and keeps its text.
#include <cstdint>
#include <string>
#include <string_view>

#include <emscripten/emscripten.h>

#include "format.h"
#include "html.h"

namespace {

// The last result, kept until the page has copied it out.
std::u16string lastResult;
// The last HTML form, kept until the next.
std::string lastHtml;

}  // namespace

extern "C" {

// Lays out `length` code units at `text`, each LF being a line break, and
// returns the result's length; the result is at pennwick_result() until
// pennwick_release(). layout: 0 QQ Zone, 1 blog. ideographicIndent: 0 for the
// layout's spaces, else the count of U+3000 (1 to 8).
EMSCRIPTEN_KEEPALIVE std::uint32_t pennwick_format(const char16_t* text, std::uint32_t length,
                                                   int layout, int ideographicIndent,
                                                   int keepLatinSpaces) {
    using namespace pennwick;
    FormatOptions options;
    if (ideographicIndent != 0) {
        options.indent = Indent::Ideographic;
        options.ideographicIndent = ideographicIndent;
    }
    options.keepLatinSpaces = keepLatinSpaces != 0;
    options.lineBreak = LineBreak::Lf;
    lastResult = Format(std::u16string_view(text, length), layout == 1 ? Layout::Blog : Layout::QQZone,
                        options);
    return static_cast<std::uint32_t>(lastResult.size());
}

EMSCRIPTEN_KEEPALIVE const char16_t* pennwick_result() {
    return lastResult.data();
}

EMSCRIPTEN_KEEPALIVE void pennwick_release() {
    std::u16string().swap(lastResult);
}

// The HTML form of `length` code units at `text`, in UTF-8; returns its
// length in bytes, the bytes being at pennwick_html_bytes().
EMSCRIPTEN_KEEPALIVE std::uint32_t pennwick_html(const char16_t* text, std::uint32_t length) {
    lastHtml = pennwick::ResultAsHtml(std::u16string_view(text, length), pennwick::LineBreak::Lf);
    return static_cast<std::uint32_t>(lastHtml.size());
}

EMSCRIPTEN_KEEPALIVE const char* pennwick_html_bytes() {
    return lastHtml.data();
}

}  // extern "C"
