#include "html_page.h"

#include "html.h"
#include "utf8_units.h"

namespace pennwick::cli {

std::string HtmlPage(Document& document, std::string_view title) {
    std::u16string result;
    document.WriteUnits([&](std::u16string_view piece) { result += piece; });
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           EscapedHtml(Utf16Of(title)) + "</title>\n</head>\n<body>\n" +
           ResultAsHtml(result, document.LaidOutWith()) + "\n</body>\n</html>\n";
}

}  // namespace pennwick::cli
