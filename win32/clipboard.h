// The clipboard with a text and its HTML form, as rich-text editors read it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace win32 {

// Puts `text` (CF_UNICODETEXT) and `fragment` (UTF-8 HTML, as "HTML Format")
// on the clipboard in place of what it held, `owner` owning it; false when
// the clipboard could not be opened or memory ran out, which leaves it empty
// or as it was.
bool SetClipboardTextAndHtml(HWND owner, std::wstring_view text, std::string_view fragment);

}  // namespace win32
