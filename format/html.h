// The HTML form of a result, for the rich-text editors articles are posted
// in, which collapse ordinary spaces: the layout's indents and the title's
// push to the right become paragraph styles.
//
//   pennwick::ResultAsHtml(48 spaces + u"标题\r\n" + 8 spaces + u"第一段 <b>。")
//     == "<p style=\"text-align:center\">标题</p>"
//        "<p style=\"text-indent:2em\">第一段 &lt;b&gt;。</p>"
#pragma once

#include <string>
#include <string_view>

namespace pennwick {

// One paragraph for each line of `result` that holds anything but spaces
// (lines end at CR LF, a lone CR or a lone LF); its leading spaces and
// ideographic spaces (a quarter of an em and one em each) become its
// indent, and a first line pushed right by 48 spaces or more is centred as a
// title. The rest of each line is kept as it stands, spaces included, with
// <, > and & escaped; the fragment is UTF-8 (a lone surrogate, which UTF-8
// cannot hold, becomes U+FFFD).
[[nodiscard]] std::string ResultAsHtml(std::u16string_view result);

}  // namespace pennwick
