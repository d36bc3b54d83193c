// The HTML form of a result, for the rich-text editors articles are posted
// in, which collapse ordinary spaces: a paragraph a line, its indent (and a
// title's 48 spaces) as no-break spaces in a paragraph that keeps its white
// space.
//
//   pennwick::ResultAsHtml(48 spaces + u"标题\r\n" + 8 spaces + u"第一段 <b>。")
//     == "<p style=\"white-space:pre-wrap\">" + 48 × "&nbsp;" + "标题</p>"
//        "<p style=\"white-space:pre-wrap\">" + 8 × "&nbsp;" + "第一段 &lt;b&gt;。</p>"
#pragma once

#include <string>
#include <string_view>

namespace pennwick {

// One paragraph for each line of `result` that holds anything but space-like
// characters (lines end at CR LF, a lone CR or a lone LF), in UTF-8: the
// line's leading U+0020 as "&nbsp;", the rest as it stands with <, > and &
// escaped (a lone surrogate, which UTF-8 cannot hold, becomes U+FFFD).
[[nodiscard]] std::string ResultAsHtml(std::u16string_view result);

// An HTML fragment as Windows' registered clipboard format "HTML Format"
// carries it: a header of byte offsets into the UTF-8 that follows (the
// document, and the fragment in it), then a small document around it.
[[nodiscard]] std::string WindowsClipboardHtml(std::string_view fragment);

}  // namespace pennwick
