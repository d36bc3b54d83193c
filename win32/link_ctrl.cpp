/*
 * Makes a button window behave as a link by subclassing it. The class has to be registered before
 * a window of it can be created; AttachIfLink then puts a LinkCtrl on that window. Messages pass
 * through SubclassProc's exception guard to HandleMessage, which answers some itself and leaves
 * the rest to the button's procedure. The init message supplies the target that Open launches. Of
 * the state flags, hover_ and visited_ pick the colour at the next Paint, while pressed_ and
 * enterDown_ decide whether a release calls Open.
 */
#include "link_ctrl.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>
#include <string_view>

#include "app.h"
#include "exception_report.h"
#include "paint_scope.h"
#include "text.h"

namespace win32 {
namespace {

constexpr wchar_t kClassName[] = L"MFCLink";
constexpr UINT_PTR kSubclassId = 1;

// The text between <tag> and </tag>, or nothing.
std::string_view TagValue(std::string_view data, std::string_view tag) {
    // The closing bracket is part of the search text, so looking for MFCLink_Url does not stop at
    // MFCLink_UrlPrefix.
    const std::string open = std::string("<").append(tag).append(">");
    const std::string close = std::string("</").append(tag).append(">");
    const auto start = data.find(open);
    if (start == std::string_view::npos) return {};
    const auto from = start + open.size();
    const auto stop = data.find(close, from);
    // For "<MFCLink_Url>a</MFCLink_Url>" the opening tag takes 13 characters, so from is 13, stop
    // is 14 and the result is "a". The view points into data and lives no longer than it.
    return stop == std::string_view::npos ? std::string_view{} : data.substr(from, stop - from);
}

bool HighContrastBlack() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0 && GetSysColor(COLOR_WINDOW) == RGB(0, 0, 0);
}

}  // namespace

void LinkCtrl::RegisterWindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(App::InstanceHandle(), kClassName, &wc)) return;
    // Starting from the system's button keeps its window procedure and extra window bytes, so
    // DefSubclassProc still reaches real button behaviour. Only the owner and the name change.
    GetClassInfoExW(nullptr, L"Button", &wc);
    wc.hInstance = App::InstanceHandle();
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
}

std::unique_ptr<LinkCtrl> LinkCtrl::AttachIfLink(HWND window) {
    // A longer class name is cut to 15 characters, which still cannot equal the 7 of kClassName.
    wchar_t className[16];
    if (window == nullptr || GetClassNameW(window, className, 16) == 0 || _wcsicmp(className, kClassName) != 0) {
        return nullptr;
    }
    return std::unique_ptr<LinkCtrl>(new LinkCtrl(window));
}

LinkCtrl::LinkCtrl(HWND window) : hwnd_(window) {
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    font.lfUnderline = TRUE;
    font_.reset(CreateFontIndirectW(&font));
    // The window keeps this raw pointer and gets it back with each message, so the object must
    // stay at one address until the destructor removes the subclass.
    SetWindowSubclass(hwnd_, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

LinkCtrl::~LinkCtrl() {
    // The window may be destroyed before its LinkCtrl, and then there is no subclass left to
    // remove.
    if (IsWindow(hwnd_)) RemoveWindowSubclass(hwnd_, SubclassProc, kSubclassId);
}

LRESULT CALLBACK LinkCtrl::SubclassProc(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self) {
    // An exception must not unwind into the system code that called this procedure; the message is
    // answered with 0 instead.
    return GuardWindowProcedure(
        [&] { return reinterpret_cast<LinkCtrl*>(self)->HandleMessage(message, wParam, lParam); }, LRESULT{0});
}

LRESULT LinkCtrl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kInitMessage:
            ReadInitData(reinterpret_cast<const char*>(lParam), wParam);
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased, because Paint fills the whole client area itself;
            // erasing here as well would flicker.
            return 1;
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        case WM_MOUSEMOVE:
            if (!hover_) {
                hover_ = true;
                // Windows sends WM_MOUSELEAVE once per request. Clearing hover_ there lets the
                // next move ask again, while further moves inside the link skip this block.
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
                TrackMouseEvent(&track);
                InvalidateRect(hwnd_, nullptr, TRUE);
            }
            return 0;
        case WM_MOUSELEAVE:
            hover_ = false;
            InvalidateRect(hwnd_, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN:
        // The second press of a double click arrives as its own message and counts as a normal
        // press. Neither reaches the button's procedure, so a mouse click sends the parent no
        // BN_CLICKED.
        case WM_LBUTTONDBLCLK:
            SetFocus(hwnd_);
            SetCapture(hwnd_);
            pressed_ = true;
            return 0;
        case WM_LBUTTONUP:
            if (pressed_) {
                pressed_ = false;
                ReleaseCapture();
                RECT client;
                GetClientRect(hwnd_, &client);
                // With the mouse captured, the release can lie outside the window. The cast to
                // short keeps such coordinates negative: 0xFFFB becomes -5, not 65531, and
                // PtInRect rejects it.
                const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                if (PtInRect(&client, at)) Open();
            }
            return 0;
        case WM_GETDLGCODE: {
            LRESULT code = DefSubclassProc(hwnd_, message, wParam, lParam);
            const auto* msg = reinterpret_cast<const MSG*>(lParam);
            // lParam is null when the dialog asks in general rather than about one key message.
            if (msg != nullptr && msg->wParam == VK_RETURN &&
                (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR)) {
                code |= DLGC_WANTMESSAGE;  // Enter opens the link instead of pressing a button
            }
            return code;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            // The virtual-key codes equal the characters (13 and 32), so one test covers all three
            // messages. Space is swallowed without opening the link.
            if (wParam == VK_RETURN || wParam == VK_SPACE || wParam == L'\r' || wParam == L' ') {
                // Held Enter repeats key-downs; the link opens once, on the
                // release of an Enter that went down here (not one that
                // closed a message box and brought the focus back).
                if (message == WM_KEYDOWN && wParam == VK_RETURN) enterDown_ = true;
                if (message == WM_KEYUP && wParam == VK_RETURN && enterDown_) {
                    enterDown_ = false;
                    Open();
                }
                return 0;
            }
            break;
        case WM_KILLFOCUS:
            // An Enter released in another window sends no key-up here, so the pending press is
            // dropped with the focus.
            enterDown_ = false;
            [[fallthrough]];
        case WM_SETFOCUS:
        case BM_SETSTATE:
        case BM_SETSTYLE: {
            // The button may draw its own look while handling these, so the link is repainted
            // afterwards.
            const LRESULT result = DefSubclassProc(hwnd_, message, wParam, lParam);
            InvalidateRect(hwnd_, nullptr, TRUE);
            return result;
        }
        default:
            break;
    }
    return DefSubclassProc(hwnd_, message, wParam, lParam);
}

void LinkCtrl::ReadInitData(const char* data, std::size_t length) {
    const std::string_view tags(data, length);
    // The conversions copy the text, so the record need not outlive this message.
    url_ = WideFromUtf8(TagValue(tags, "MFCLink_Url"));
    urlPrefix_ = WideFromUtf8(TagValue(tags, "MFCLink_UrlPrefix"));
    // MFCLink_Tooltip and MFCLink_FullTextTooltip ask for no tooltip here;
    // this control shows none.
}

COLORREF LinkCtrl::TextColor() const {
    // High contrast comes before the link colours, and hovering hides the visited colour.
    if (HighContrastBlack()) return GetSysColor(COLOR_WINDOWTEXT);
    if (hover_) return RGB(0, 0, 255);
    if (visited_) return RGB(128, 0, 128);
    return GetSysColor(COLOR_HOTLIGHT);
}

void LinkCtrl::Paint() {
    const PaintScope paint(hwnd_);
    const HDC dc = paint.dc();
    RECT client;
    GetClientRect(hwnd_, &client);
    const HWND parent = GetParent(hwnd_);
    // The parent chooses the brush, as for an ordinary button, so the link blends into its dialog.
    auto background = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_)));
    FillRect(dc, &client, background != nullptr ? background : GetSysColorBrush(COLOR_BTNFACE));

    const std::wstring caption = WindowText(hwnd_);
    const int length = static_cast<int>(caption.size());

    const HGDIOBJ oldFont = SelectObject(dc, font_.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TextColor());
    constexpr UINT kFormat = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    DrawTextW(dc, caption.c_str(), length, &client, kFormat);
    if (GetFocus() == hwnd_) {
        RECT text = client;
        DrawTextW(dc, caption.c_str(), length, &text, kFormat | DT_CALCRECT);
        const LONG height = text.bottom - text.top;
        // DT_CALCRECT supplies the text size, and the vertical centring is redone by hand. With a
        // client height of 20 and a text height of 13, top is 3 and bottom 16, then 2 and 17 after
        // inflating.
        text.top = client.top + (client.bottom - client.top - height) / 2;
        text.bottom = text.top + height;
        InflateRect(&text, 1, 1);
        DrawFocusRect(dc, &text);
    }
    // font_ belongs to this object, so it leaves the device context before PaintScope ends the
    // painting.
    SelectObject(dc, oldFont);
}

void LinkCtrl::Open() {
    // Without a URL tag the caption itself is the target, and the prefix is ignored. Otherwise the
    // two are joined with nothing between them.
    const std::wstring target = url_.empty() ? WindowText(hwnd_) : urlPrefix_ + url_;
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    SetCursor(previous);
    visited_ = true;
    InvalidateRect(hwnd_, nullptr, TRUE);
}

}  // namespace win32
