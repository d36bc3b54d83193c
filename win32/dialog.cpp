#include "dialog.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "app.h"
#include "exception_report.h"
#include "link_ctrl.h"
#include "paint_scope.h"

namespace win32 {
namespace {

constexpr UINT kDlgInitType = 240;     // resource type of a dialog's initialisation data

bool IsMultiLineEdit(HWND window) {
    wchar_t className[16];
    return GetClassNameW(window, className, 16) > 0 && _wcsicmp(className, L"Edit") == 0 &&
           (GetWindowLongW(window, GWL_STYLE) & ES_MULTILINE) != 0;
}

bool AnyModifierDown() {
    return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
}

}  // namespace

Dialog::Dialog(UINT templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

Dialog::~Dialog() = default;

INT_PTR Dialog::DoModal() {
    LinkCtrl::RegisterWindowClass();
    ended_ = false;
    result_ = -1;
    // The template comes from the resource module (perhaps a satellite
    // library); the window belongs to the executable, whose classes it uses.
    const HINSTANCE resources = App::ResourceHandle();
    const HRSRC found = FindResourceW(resources, MAKEINTRESOURCEW(templateId_), RT_DIALOG);
    const auto* dialogTemplate =
        found != nullptr ? static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(resources, found))) : nullptr;
    if (dialogTemplate == nullptr ||
        CreateDialogIndirectParamW(App::InstanceHandle(), dialogTemplate, parent_, DialogProc,
                                   reinterpret_cast<LPARAM>(this)) == nullptr) {
        return -1;
    }
    MSG msg;
    while (!ended_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {  // a quit request belongs to the loop outside this one
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (App* app = App::Current()) app->SetCurrentMessage(msg);
        if (!PreTranslateMessage(msg) && !IsDialogMessageW(hwnd_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    links_.clear();
    return result_;
}

void Dialog::EndDialog(INT_PTR result) {
    result_ = result;
    ended_ = true;
    // Wakes the loop when this ran from a message sent to the window, which
    // GetMessageW handles without returning.
    if (hwnd_ != nullptr) PostMessageW(hwnd_, WM_NULL, 0, 0);
}

bool Dialog::PreTranslateMessage(const MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && IsMultiLineEdit(msg.hwnd) &&
        IsChild(hwnd_, msg.hwnd)) {
        // A multi-line edit would otherwise keep Esc for itself.
        SendMessageW(hwnd_, WM_COMMAND, IDCANCEL, 0);
        return true;
    }
    const bool f1 = (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == VK_F1;
    if (f1 && !AnyModifierDown()) {
        if (HWND main = App::MainWindowHandle()) SendMessageW(main, WM_COMMAND, ID_HELP, 0);
    }
    // F1 with a modifier does nothing, and no F1 turns into WM_KEYF1 / WM_HELP.
    return f1 || msg.message == 0x004D /* WM_KEYF1 */;
}

bool Dialog::UpdateData(BOOL saveAndValidate) {
    const bool wasExchanging = exchanging_;
    exchanging_ = true;
    DataExchange dx{hwnd_, saveAndValidate != FALSE};
    bool ok = true;
    try {
        DoDataExchange(dx);
    } catch (...) {
        ReportException(std::current_exception(), Boundary::DataExchange);
        ok = false;
    }
    exchanging_ = wasExchanging;
    return ok;
}

BOOL Dialog::OnInitDialog() {
    // The template's layout resource holds no entries: controls keep their
    // template positions when the window is resized.
    if (!ExecuteDlgInit() || !UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::OnPaint() { PaintScope paint(hwnd_); }

bool Dialog::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != WM_COMMAND) return false;
    switch (LOWORD(wParam)) {
        case IDOK: OnOK(); return true;
        case IDCANCEL: OnCancel(); return true;
        default: break;
    }
    App* app = App::Current();
    return lParam == 0 && app != nullptr && app->ProcessWindowMessage(message, wParam, lParam, result);
}

// The record sequence: control id (16 bits), message (16 bits), data length
// (32 bits), data; a control id of 0 ends it.
bool Dialog::ExecuteDlgInit() {
    const HINSTANCE module = App::ResourceHandle();
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(templateId_), MAKEINTRESOURCEW(kDlgInitType));
    if (found == nullptr) return true;
    const auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
    const std::uint8_t* const end = p + SizeofResource(module, found);
    while (p + 2 <= end) {
        WORD id, message;
        DWORD length;
        std::memcpy(&id, p, 2);
        if (id == 0 || p + 8 > end) break;
        std::memcpy(&message, p + 2, 2);
        std::memcpy(&length, p + 4, 4);
        const std::uint8_t* data = p + 8;
        if (length > static_cast<std::size_t>(end - data)) return false;
        const HWND control = GetDlgItem(hwnd_, id);
        if (message == LinkCtrl::kInitMessage) {
            if (auto link = LinkCtrl::AttachIfLink(control)) links_.push_back(std::move(link));
        }
        if (SendMessageW(control, message, length, reinterpret_cast<LPARAM>(data)) == -1) return false;
        p = data + length;
    }
    return true;
}

void Dialog::CenterOnScreen() {
    RECT window, area;
    GetWindowRect(hwnd_, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    area = monitor.rcWork;
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;
    SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<Dialog*>(lParam);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    }
    auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (self == nullptr) return FALSE;
    if (message == WM_NCDESTROY) {
        self->hwnd_ = nullptr;
        App* app = App::Current();
        if (app != nullptr && app->m_pMainWnd == self) app->MainWindowDestroyed();
        return FALSE;
    }
    // Should a handler fail, the message counts as handled with 0 and the dialog stays.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    return GuardWindowProcedure([&] { return self->Dispatch(message, wParam, lParam); }, INT_PTR{TRUE});
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const BOOL focusDefault = OnInitDialog();
        // No owner and no centring style in the template: centre on the screen.
        if (parent_ == nullptr) CenterOnScreen();
        return focusDefault;
    }
    if (exchanging_ && message == WM_COMMAND && lParam != 0) return TRUE;
    LRESULT result = 0;
    if (!ProcessWindowMessage(message, wParam, lParam, result)) return FALSE;
    if (message == WM_QUERYDRAGICON) return static_cast<INT_PTR>(result);
    SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace win32
