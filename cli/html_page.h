// --html: a result as a small HTML page in UTF-8, which a browser opens and
// from which a copy carries the layout as rich text.
#pragma once

#include <string>
#include <string_view>

#include "common.h"
#include "format.h"

namespace pennwick::cli {

// `text`: the result as a document wrote it, in `encoding`, less the
// byte-order mark in front of it, laid out with `lineBreak`; `title`: the
// page's title.
std::string HtmlPage(std::string_view text, TextEncoding encoding, LineBreak lineBreak, std::string_view title);

}  // namespace pennwick::cli
