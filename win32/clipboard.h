// The clipboard with a text and its HTML form, as rich-text editors read it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// How long the clipboard is waited for while another program has it open:
// clipboard managers, clipboard history and remote-desktop clipboards open it
// for a moment after every change.
constexpr DWORD kClipboardPatience = 1000;  // milliseconds

// Opens the clipboard for `owner` (null: for this thread), trying again for
// up to kClipboardPatience while it will not open; false, with the last
// error GetLastError gives, when it did not.
bool OpenClipboardPatiently(HWND owner);

enum class ClipboardWrite {
    Written,
    InUse,    // another program held it open throughout the wait; left as it was
    Changed,  // its sequence number was not the one given; left as it was
    Failed,   // memory ran out or the system refused (GetLastError says why); left as it was or empty
};

// Puts `text` (CF_UNICODETEXT) and `fragment` (UTF-8 HTML, as "HTML Format")
// on the clipboard in place of what it held, `owner` owning it. With
// `unchangedSince`, a clipboard sequence number, the clipboard is written
// only if that is still its number once it is open for writing: a copy made
// by another program since is never overwritten. Either both forms go there
// or neither (a failure once it was emptied leaves it empty).
ClipboardWrite SetClipboardTextAndHtml(HWND owner, std::wstring_view text, std::string_view fragment,
                                       std::optional<DWORD> unchangedSince = std::nullopt);

}  // namespace win32
