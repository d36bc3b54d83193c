#include "data_exchange.h"

#include <cwchar>

#include "text.h"

namespace win32 {
namespace {

bool IsEdit(HWND control) {
    wchar_t className[8];
    return GetClassNameW(control, className, 8) > 0 && _wcsicmp(className, L"Edit") == 0;
}

// Replaces an edit control's whole text as one step of its undo, which then
// brings back exactly the text before; the caret and the view go to the
// start, as after WM_SETTEXT.
void ReplaceEditText(HWND edit, const std::wstring& text) {
    // Unlike WM_SETTEXT, a replacement is held to the entry limit.
    if (static_cast<std::size_t>(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0)) < text.size()) {
        SendMessageW(edit, EM_SETLIMITTEXT, text.size(), 0);
    }
    // Without this the edit may merge the replacement with the user's last edit.
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(edit, EM_SETSEL, 0, 0);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace

void DDX_Text(DataExchange& dx, int controlId, std::u16string& value) {
    const HWND control = GetDlgItem(dx.dialog, controlId);
    if (dx.saving) {
        value = Utf16(WindowText(control));
        return;
    }
    const std::wstring text = Wide(value);
    if (IsEdit(control)) {
        // A text the box already shows is left alone: written again it would
        // take the place of the last step of the box's undo.
        if (WindowText(control) != text) ReplaceEditText(control, text);
        return;
    }
    // A short text another control already shows is not set again, which
    // would only make it flicker.
    if (text.size() <= 255) {
        wchar_t shown[257];
        const int n = GetWindowTextW(control, shown, 257);
        if (static_cast<std::size_t>(n) == text.size() && text.compare(0, text.size(), shown, n) == 0) return;
    }
    SetWindowTextW(control, text.c_str());
}

}  // namespace win32
