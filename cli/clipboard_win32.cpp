// --clipboard on Windows: the text on the clipboard laid out in place and put
// back as the plain text and its HTML form, so that a shortcut does the whole
// job without a window.
#include "clipboard_text.h"

#include <windows.h>

#include "clipboard.h"
#include "common.h"
#include "html.h"
#include "win32_error.h"

namespace pennwick::cli {
namespace {

// Another program may hold the clipboard for a moment.
bool OpenClipboardSoon() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(nullptr)) return true;
        Sleep(20);
    }
    return false;
}

// The clipboard's text, up to its first U+0000.
std::wstring ClipboardText() {
    if (!OpenClipboardSoon()) throw IoError("cannot open the clipboard: " + Reason(GetLastError()));
    std::wstring text;
    bool found = false;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            text.assign(units, wcsnlen(units, GlobalSize(data) / sizeof(wchar_t)));
            GlobalUnlock(data);
            found = true;
        }
    }
    CloseClipboard();
    if (!found) throw IoError("holds no text");
    return text;
}

}  // namespace

void FormatClipboard(const DocumentSettings& settings) {
    const DWORD before = GetClipboardSequenceNumber();
    const std::wstring text = ClipboardText();
    FormatOptions options = settings.options;
    options.lineBreak = ChooseLineBreak(settings.eol, text.find(L'\n') != std::wstring::npos,
                                        text.find(L'\r') != std::wstring::npos);
    const std::u16string result = Format(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()),
                                                             text.size()),
                                         settings.layout, options);
    const std::string html = ResultAsHtml(result, options.lineBreak);
    // What another program put there meanwhile is not overwritten.
    if (GetClipboardSequenceNumber() != before) throw IoError("changed while it was being formatted; left as it is");
    const std::wstring wide(result.begin(), result.end());
    // The clipboard takes data only from a window that owns it: a
    // message-only one, for the moment of the writing.
    const HWND owner = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (owner == nullptr) throw IoError("cannot be written: " + Reason(GetLastError()));
    const bool written = win32::SetClipboardTextAndHtml(owner, wide, html);
    const DWORD error = GetLastError();
    DestroyWindow(owner);
    if (!written) throw IoError("cannot be written: " + Reason(error));
}

}  // namespace pennwick::cli
