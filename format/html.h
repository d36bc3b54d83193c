// The HTML form of a result, for the rich-text editors articles are posted
// in, which collapse ordinary spaces: a block a line, its indent (and a
// title's 48 spaces) as no-break spaces in a block that keeps its white
// space.
//
//   pennwick::ResultAsHtml(48 spaces + u"标题\r\n" + 8 spaces + u"第一段 <b>\n。")
//     == "<div style=\"white-space:pre-wrap\">" + 48 × "&nbsp;" + "标题</div>"
//        "<div style=\"white-space:pre-wrap\">" + 8 × "&nbsp;" + "第一段 &lt;b&gt;<br>。</div>"
#pragma once

#include <string>
#include <string_view>

#include "format.h"

namespace pennwick {

// One block for each line of `result` that holds anything but space-like
// characters, in UTF-8. Lines end at the line break the result was laid out
// with (CR LF, or LF for LineBreak::Lf); a lone CR or LF inside a line, which
// the layout kept as text, is a <br> in its line's block. The line's leading
// U+0020 go out as "&nbsp;", the rest as it stands with <, > and & escaped;
// U+0000, which HTML parsers drop, and a lone surrogate, which UTF-8 cannot
// hold, become U+FFFD.
[[nodiscard]] std::string ResultAsHtml(std::u16string_view result, LineBreak lineBreak);

// `text` as ResultAsHtml writes a line's text: in UTF-8, with <, > and &
// escaped, a CR or LF as <br>, and U+0000 or a lone surrogate as U+FFFD.
[[nodiscard]] std::string EscapedHtml(std::u16string_view text);

// An HTML fragment as Windows' registered clipboard format "HTML Format"
// carries it: a header of byte offsets into the UTF-8 that follows (the
// document, and the fragment in it), then a small document around it.
[[nodiscard]] std::string WindowsClipboardHtml(std::string_view fragment);

}  // namespace pennwick
