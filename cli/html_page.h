// --html: a result as a small HTML page in UTF-8, which a browser opens and
// from which a copy carries the layout as rich text.
#pragma once

#include <string>
#include <string_view>

#include "document.h"

namespace pennwick::cli {

// The page of `document`'s result, titled `title` (UTF-8).
std::string HtmlPage(Document& document, std::string_view title);

}  // namespace pennwick::cli
