#include "rich_copy.h"

#include <commctrl.h>

#include <exception>

#include "clipboard.h"
#include "html.h"
#include "text.h"

namespace {

constexpr UINT_PTR kSubclassId = 1;

// The selection, as text and as HTML, in place of what the clipboard held;
// false for an empty selection (the edit then copies nothing) or a failure.
bool CopySelection(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start >= end) return false;
    const std::wstring text = win32::WindowText(edit);
    if (end > text.size()) return false;
    const std::wstring selection = text.substr(start, end - start);
    return win32::SetClipboardTextAndHtml(edit, selection, pennwick::ResultAsHtml(win32::Utf16(selection), pennwick::LineBreak::CrLf));
}

// The keys an edit copies and cuts with without sending itself WM_COPY or
// WM_CUT (Ctrl+Insert, Shift+Delete), as those messages.
UINT CopyKey(WPARAM key) {
    const bool control = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (key == VK_INSERT && control && !shift) return WM_COPY;
    if (key == VK_DELETE && shift && !control) return WM_CUT;
    return 0;
}

LRESULT CALLBACK RichCopyProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_KEYDOWN) {
        if (const UINT copy = CopyKey(wParam)) return SendMessageW(edit, copy, 0, 0);
    }
    switch (message) {
        case WM_COPY:
        case WM_CUT:
            try {
                if (!CopySelection(edit)) return DefSubclassProc(edit, message, wParam, lParam);
            } catch (const std::exception&) {  // memory ran out: the edit copies the text alone
                return DefSubclassProc(edit, message, wParam, lParam);
            }
            // A cut is the copy and then the selection cleared, as one step of the edit's undo.
            if (message == WM_CUT) DefSubclassProc(edit, WM_CLEAR, 0, 0);
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(edit, RichCopyProc, kSubclassId);
            break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void AttachRichCopy(HWND edit) { SetWindowSubclass(edit, RichCopyProc, kSubclassId, 0); }
