#include "rich_copy.h"

#include <commctrl.h>

#include <exception>
#include <optional>

#include "app.h"
#include "clipboard.h"
#include "html.h"
#include "text.h"

namespace {

constexpr UINT_PTR kSubclassId = 1;

// The selection, as text and as HTML, in place of what the clipboard held;
// nothing for an empty selection (the edit then copies nothing).
std::optional<win32::ClipboardWrite> CopySelection(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start >= end) return std::nullopt;
    const std::wstring text = win32::WindowText(edit);
    if (end > text.size()) return std::nullopt;
    const std::wstring selection = text.substr(start, end - start);
    return win32::SetClipboardTextAndHtml(
        edit, selection, pennwick::ResultAsHtml(win32::Utf16(selection), pennwick::LineBreak::CrLf));
}

// Tells the user that nothing was copied or cut: the clipboard and the box
// are as they were.
void SayNotCopied(HWND edit, UINT message, win32::ClipboardWrite outcome) {
    const bool cut = message == WM_CUT;
    const wchar_t* text = outcome == win32::ClipboardWrite::InUse
                              ? (cut ? L"剪贴板正被其他程序使用，未能剪切。请稍后再试。"
                                     : L"剪贴板正被其他程序使用，未能复制。请稍后再试。")
                              : (cut ? L"未能剪切到剪贴板。" : L"未能复制到剪贴板。");
    MessageBoxW(GetAncestor(edit, GA_ROOT), text, win32::App::Name().c_str(), MB_OK | MB_ICONEXCLAMATION);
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
        case WM_CUT: {
            std::optional<win32::ClipboardWrite> outcome;
            try {
                outcome = CopySelection(edit);
            } catch (const std::exception&) {  // memory ran out: the edit copies the text alone
                return DefSubclassProc(edit, message, wParam, lParam);
            }
            if (!outcome) return DefSubclassProc(edit, message, wParam, lParam);
            if (*outcome != win32::ClipboardWrite::Written) {
                SayNotCopied(edit, message, *outcome);  // and a cut removes nothing
                return 0;
            }
            // A cut is the copy and then the selection cleared, as one step of the edit's undo.
            if (message == WM_CUT) DefSubclassProc(edit, WM_CLEAR, 0, 0);
            return 0;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(edit, RichCopyProc, kSubclassId);
            break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void AttachRichCopy(HWND edit) { SetWindowSubclass(edit, RichCopyProc, kSubclassId, 0); }
