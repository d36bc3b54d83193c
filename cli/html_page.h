// --html: a result as a small HTML page in UTF-8, which a browser opens and
// from which a copy carries the layout as rich text.
#pragma once

#include <string>
#include <string_view>

#include "common.h"
#include "format.h"

namespace pennwick::cli {

// `result`: the whole result as a document wrote it, in `encoding` (a
// byte-order mark in front is not text), laid out with `lineBreak`; `title`:
// the page's title.
std::string HtmlPage(std::string_view result, TextEncoding encoding, LineBreak lineBreak, std::string_view title);

}  // namespace pennwick::cli
