// Drives Pennwick.exe under Wine the way a user does (mouse, keys, clipboard)
// and reads back what the user would see, one scenario per run. Prints one
// line per check and a closing "N passed, N failed"; exits 0 when all passed.
//
//   pennwick_ui_driver.exe startup|formatting|undo|copying|busy-clipboard|large-paste|link|closing|boundary
//                          BUILD_DIR OUT_DIR
//   pennwick_ui_driver.exe hand-over-window|hand-over-cli BUILD_DIR OUT_DIR
//
// BUILD_DIR holds Pennwick.exe, pennwick-format.exe and, in tests\, the test
// programs; OUT_DIR receives the screenshot, is where the browser log is read
// and holds the article a hand-over lays out (road-article.txt, UTF-8).
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "automation.h"
#include "html.h"
#include "literal_format.h"

namespace {

using namespace automation;

// Line breaks, spaces and ideographic spaces in both halves of the first
// 64-unit block, where the widest kernels classify a block in two halves.
const std::wstring kArticle =
    L"春季养生小常识\r\n\r\n\u3000\u3000春天万物复苏，气温变化大，注意 保暖 是第一要务。\r\n \r\n\r\n"
    L"\u3000\u3000饮食宜清淡，多吃 新鲜蔬菜，少吃油腻。\r\n\t\r\n\u3000\u3000早睡早起，保持心情愉快。";

// What a press must give: the step-by-step reference, not the formatter the
// program itself links.
std::wstring QQ(const std::wstring& t) { return Wide(literal::FormatForQQZone(U16(t))); }
std::wstring Blog(const std::wstring& t) { return Wide(literal::FormatForBlog(U16(t))); }

void StartUp(const std::wstring& exe) {
    Program p(exe);
    Check(p.Started(), "window opens with caption 软文格式化工具");
    if (!p.Started()) return;
    RECT window;
    GetWindowRect(p.Dialog(), &window);
    RECT area;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const long dx = (window.left + window.right) - (area.left + area.right);
    const long dy = (window.top + window.bottom) - (area.top + area.bottom);
    Check(dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2, "window opens centred on the screen",
          "offset " + std::to_string(dx / 2) + "," + std::to_string(dy / 2));
    Check(p.Focus() == p.Item(kEdit), "focus starts in the text box");
    Check(p.BoxText().empty(), "text box starts empty");
    // Wine answers WM_GETICON from another process with 0, so look at the
    // caption bar instead: it shows the small window icon.
    const HMODULE resources = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    const auto appIcon = static_cast<HICON>(LoadImageW(resources, MAKEINTRESOURCEW(128), IMAGE_ICON, 0, 0, 0));
    Check(appIcon != nullptr && ScreenShowsIcon(window.left, window.top, 40, appIcon, GetSystemMetrics(SM_CXSMICON)),
          "the caption bar shows the application icon");
    FreeLibrary(resources);

    // Tab walks 1000, 1001, 1002, 1004 and back round; Shift+Tab the other way.
    const int order[] = {kEdit, kQQZone, kBlog, kLink, kEdit};
    bool forward = true, backward = true;
    std::string seen;
    p.FocusOn(kEdit);
    for (int i = 1; i < 5; ++i) {
        Press(VK_TAB);
        forward &= p.Focus() == p.Item(order[i]);
        seen += std::to_string(GetDlgCtrlID(p.Focus())) + " ";
    }
    for (int i = 3; i >= 0; --i) {
        Press(VK_TAB, {VK_SHIFT});
        backward &= p.Focus() == p.Item(order[i]);
    }
    Check(forward, "Tab walks 1000 1001 1002 1004 1000", seen);
    Check(backward, "Shift+Tab walks the other way");

    // Resizing moves no control.
    std::vector<RECT> before;
    for (int id : {kEdit, kQQZone, kBlog, kLink}) {
        RECT r;
        GetWindowRect(p.Item(id), &r);
        MapWindowPoints(nullptr, p.Dialog(), reinterpret_cast<POINT*>(&r), 2);
        before.push_back(r);
    }
    SetWindowPos(p.Dialog(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    Pause(200);
    bool same = true;
    int i = 0;
    for (int id : {kEdit, kQQZone, kBlog, kLink}) {
        RECT r;
        GetWindowRect(p.Item(id), &r);
        MapWindowPoints(nullptr, p.Dialog(), reinterpret_cast<POINT*>(&r), 2);
        same &= EqualRect(&r, &before[static_cast<std::size_t>(i++)]) != FALSE;
    }
    Check(same, "resizing leaves every control where it was");
}

void Formatting(const std::wstring& exe, const std::wstring& screenshot) {
    Program p(exe);
    if (!p.Started()) return Check(false, "formatting: program starts");

    ClickAt(CentreOf(p.Item(kQQZone)));
    Check(p.BoxShows(std::wstring(48, L' ')), "QQ Zone on an empty box gives 48 spaces",
          "box holds " + std::to_string(p.BoxText().size()) + " units");

    p.Paste(kArticle);
    Check(p.BoxShows(kArticle), "a pasted article arrives as pasted");
    const std::wstring pasted = p.BoxText();
    ClickAt(CentreOf(p.Item(kQQZone)));
    Check(p.BoxShows(QQ(pasted)), "mouse click on QQ Zone lays out the article");

    const std::wstring once = p.BoxText();
    p.FocusOn(kQQZone);
    Press(VK_SPACE);
    Pause(300);
    Check(p.BoxText() == once, "Space on QQ Zone again changes nothing");

    // Text typed by hand is taken as it then stands.
    p.FocusOn(kEdit);
    const auto length = SendMessageW(p.Item(kEdit), WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(p.Item(kEdit), EM_SETSEL, length, length);
    TypeText(L" 补充");
    Press(VK_RETURN);
    TypeText(L"新 段落");
    const std::wstring edited = p.BoxText();
    Check(edited == once + L" 补充\r\n新 段落", "Enter in the text box starts a new line",
          Utf8(edited.substr(edited.size() > 20 ? edited.size() - 20 : 0)));
    Check(IsWindow(p.Dialog()) != FALSE, "Enter in the text box does not close the window");
    p.FocusOn(kBlog);
    Press(VK_RETURN);
    Check(p.BoxShows(Blog(edited)), "Enter on the blog button lays out the edited text");

    const std::wstring blogged = p.BoxText();
    p.FocusOn(kBlog);
    SetWindowTextW(p.Item(kEdit), kArticle.c_str());
    Press(VK_SPACE);
    Check(p.BoxShows(Blog(kArticle)), "Space on the blog button lays out the article");
    SetWindowTextW(p.Item(kEdit), blogged.c_str());

    // Writing back: a result that the box already shows, short or long, is
    // left alone (the caret stays where it was).
    for (const std::size_t length : {100u, 300u}) {
        const std::wstring laidOut = QQ(std::wstring(length, L'字'));
        SetWindowTextW(p.Item(kEdit), laidOut.c_str());
        SendMessageW(p.Item(kEdit), EM_SETSEL, 60, 60);
        ClickAt(CentreOf(p.Item(kQQZone)));
        DWORD start = 0;
        SendMessageW(p.Item(kEdit), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
        Check(p.BoxText() == laidOut && start == 60,
              "a result of " + std::to_string(laidOut.size()) + " code units that the box shows is left alone",
              "caret at " + std::to_string(start));
    }

    // Leave a formatted article on screen for the screenshot.
    p.Paste(kArticle);
    ClickAt(CentreOf(p.Item(kBlog)));
    p.BoxShows(Blog(kArticle));
    p.FocusOn(kEdit);
    SendMessageW(p.Item(kEdit), EM_SETSEL, 0, 0);
    MoveMouse({5, 5});
    p.Activate();
    HDC screen = GetDC(nullptr);
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    BITMAPINFOHEADER header{sizeof header, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<char> pixels(static_cast<std::size_t>(((w * 3 + 3) & ~3) * h));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof header + pixels.size()), 0, 0,
                          sizeof(BITMAPFILEHEADER) + sizeof header};
    std::ofstream out(std::filesystem::path(screenshot), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    Check(out.good(), "screenshot saved");
}

// A right click in the box; whether its context menu came up.
bool OpenContextMenu(HWND edit) {
    RECT box;
    GetWindowRect(edit, &box);
    PointAt({box.left + 40, box.top + 40});
    INPUT right[2]{};
    right[0].type = right[1].type = INPUT_MOUSE;
    right[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    right[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    SendInput(2, right, sizeof right[0]);
    const bool menu = WaitFor([] { return FindWindowW(L"#32768", nullptr) != nullptr; }, 5000);
    Pause(300);
    return menu;
}

// A press is one step of the text box's undo: Ctrl+Z or 撤消 on the box's
// context menu brings back exactly the text before it, and Ctrl+Z again the
// result; the press itself leaves the focus where it was.
void Undo(const std::wstring& exe) {
    Program p(exe);
    if (!p.Started()) return Check(false, "undo: program starts");
    p.Paste(kArticle);
    p.FocusOn(kEdit);
    const auto length = SendMessageW(p.Item(kEdit), WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(p.Item(kEdit), EM_SETSEL, length, length);
    TypeText(L" 补充");  // the box's own last step, which the press must not merge with
    const std::wstring before = p.BoxText();

    p.FocusOn(kQQZone);
    Press(VK_SPACE);
    Check(p.BoxShows(QQ(before)) && p.Focus() == p.Item(kQQZone),
          "Space on QQ Zone lays out the typed text and the focus stays on the button");
    DWORD start = 1;
    SendMessageW(p.Item(kEdit), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    Check(start == 0 && SendMessageW(p.Item(kEdit), EM_GETFIRSTVISIBLELINE, 0, 0) == 0,
          "after a press the box shows the start of the text");
    p.FocusOn(kEdit);
    Press('Z', {VK_CONTROL});
    Check(p.BoxShows(before), "Ctrl+Z after a press brings back exactly the text before it",
          Utf8(p.BoxText().substr(0, 40)));
    Press('Z', {VK_CONTROL});
    Check(p.BoxShows(QQ(before)), "Ctrl+Z again goes forward to the result");

    p.FocusOn(kBlog);
    Press(VK_RETURN);
    Check(p.BoxShows(Blog(QQ(before))), "Enter on the blog button lays out the QQ Zone result");
    const bool menu = OpenContextMenu(p.Item(kEdit));
    Press(VK_DOWN);  // the first item, 撤消
    Press(VK_RETURN);
    Check(menu && p.BoxShows(QQ(before)), "撤消 on the context menu brings back the text before the press",
          menu ? Utf8(p.BoxText().substr(0, 40)) : "no context menu");

    // A double click is two presses; the second leaves the text as it is,
    // and so must leave the undo: Ctrl+Z still brings back the paste.
    std::wstring pasted;
    while (pasted.size() < 2000) pasted += kArticle + L"\r\n";
    p.Paste(pasted);
    Check(p.BoxShows(pasted), "a long article is pasted");
    const POINT button = CentreOf(p.Item(kQQZone));
    ClickAt(button);
    ClickAt(button);
    Check(p.BoxShows(QQ(pasted)), "a double click on QQ Zone lays out a long article once");
    p.FocusOn(kEdit);
    Press('Z', {VK_CONTROL});
    Check(p.BoxShows(pasted), "Ctrl+Z after a double click brings back the pasted article",
          Utf8(p.BoxText().substr(0, 40)));
}

void LargePaste(const std::wstring& exe) {
    Program p(exe);
    if (!p.Started()) return Check(false, "large paste: program starts");
    std::wstring big;
    for (int i = 0; big.size() < 100000; ++i) big += (i % 50 == 49) ? L'\n' : static_cast<wchar_t>(0x4E00 + i % 3000);
    big.resize(100000);
    p.Paste(big);
    const bool whole = WaitFor([&] { return SendMessageW(p.Item(kEdit), WM_GETTEXTLENGTH, 0, 0) == 100000; }, 60000);
    Check(whole, "a paste of 100,000 characters arrives whole",
          std::to_string(SendMessageW(p.Item(kEdit), WM_GETTEXTLENGTH, 0, 0)));
}

// Looks for any pixel of `colour` inside the link control.
bool LinkDrawnIn(HWND link, COLORREF colour) {
    RECT r;
    GetWindowRect(link, &r);
    HDC screen = GetDC(nullptr);
    bool found = false;
    for (int y = r.top; y < r.bottom && !found; ++y) {
        for (int x = r.left; x < r.right && !found; ++x) found = GetPixel(screen, x, y) == colour;
    }
    ReleaseDC(nullptr, screen);
    return found;
}

void Link(const std::wstring& exe, const std::wstring& emptyLinkExe, const std::wstring& log) {
    DeleteFileW(log.c_str());
    Program p(exe);
    if (!p.Started()) return Check(false, "link: program starts");
    const HWND link = p.Item(kLink);
    MoveMouse({5, 5});
    Pause(200);
    Check(LinkDrawnIn(link, GetSysColor(COLOR_HOTLIGHT)), "link is drawn in the hot-track colour at first");

    RECT r;
    GetWindowRect(link, &r);
    ClickAt({r.left + 20, (r.top + r.bottom) / 2});
    Check(WaitFor([&] { return Count(ReadAll(log), "http://www.pennwick.com/") == 1; }),
          "a click opens the link target once", ReadAll(log));
    MoveMouse({5, 5});
    Pause(300);
    Check(LinkDrawnIn(link, RGB(128, 0, 128)), "after opening, the link is drawn in the visited colour");

    p.FocusOn(kLink);
    Key(VK_RETURN, false);
    Key(VK_RETURN, false);
    Key(VK_RETURN, false);
    Pause(300);
    const bool notYet = Count(ReadAll(log), "http://") == 1;
    Key(VK_RETURN, true);
    Check(notYet && WaitFor([&] { return Count(ReadAll(log), "http://www.pennwick.com/") == 2; }),
          "Enter held on the link opens it once, when released", ReadAll(log));
    Press(VK_SPACE);
    Pause(1500);
    Check(Count(ReadAll(log), "http://") == 2, "Space on the link opens nothing");
    Check(IsWindow(p.Dialog()) != FALSE && p.BoxText().empty(), "Enter and Space on the link leave the dialog alone");

    Program empty(emptyLinkExe);
    if (!empty.Started()) return Check(false, "empty-link program starts");
    GetWindowRect(empty.Item(kLink), &r);
    ClickAt({r.left + 20, (r.top + r.bottom) / 2});
    Check(WaitFor([&] { return Count(ReadAll(log), "http://caption.example/") == 1; }),
          "with an empty target the link opens its caption", ReadAll(log));
}

void ClickCloseBox(const Program& p) {
    RECT w;
    GetWindowRect(p.Dialog(), &w);
    POINT close{-1, -1};
    for (int x = w.right - 2; x > w.right - 60 && close.x < 0; --x) {
        for (int y = w.top + 2; y < w.top + 40 && close.x < 0; ++y) {
            if (SendMessageW(p.Dialog(), WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) close = {x - 3, y + 3};
        }
    }
    if (close.x >= 0) ClickAt(close);
}

// Every way of closing ends the process at once. The exit code is the wParam
// of the last message the window's loop took from the queue: the Esc
// key-down; the IDCANCEL command the dialog manager posts for WM_CLOSE; the
// loop's own wake-up after a command sent from outside.
void Closing(const std::wstring& exe) {
    struct Case {
        const char* name;
        void (*close)(const Program&);
        DWORD exitCode;
    };
    const Case cases[] = {
        {"Esc in the text box",
         [](const Program& p) {
             p.FocusOn(kEdit);
             TypeText(L"会丢失的文字");
             Press(VK_ESCAPE);
         },
         VK_ESCAPE},
        {"Esc on a button",
         [](const Program& p) {
             p.FocusOn(kBlog);
             Press(VK_ESCAPE);
         },
         VK_ESCAPE},
        {"Alt+F4",
         [](const Program& p) {
             SetForegroundWindow(p.Dialog());
             Pause(100);
             Press(VK_F4, {VK_MENU});
         },
         IDCANCEL},
        {"the close box", ClickCloseBox, IDCANCEL},
        {"Close on the system menu",
         [](const Program& p) { PostMessageW(p.Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
        // Nothing else arrives for the window: the loop must wake by itself.
        {"IDCANCEL sent from outside with the focus on a button",
         [](const Program& p) {
             MoveMouse({5, 5});
             p.FocusOn(kBlog);
             Pause(300);
             SendMessageW(p.Dialog(), WM_COMMAND, IDCANCEL, 0);
         },
         0},
    };
    for (const Case& c : cases) {
        Program p(exe);
        if (!p.Started()) {
            Check(false, std::string("closing by ") + c.name + ": program starts");
            continue;
        }
        c.close(p);
        const bool ended = p.WaitExit(3000);
        Check(ended, std::string(c.name) + " closes at once and the process ends");
        if (ended) {
            Check(p.ExitCode() == c.exitCode, std::string("closed by ") + c.name + ", the exit code is " +
                  std::to_string(c.exitCode), std::to_string(p.ExitCode()));
        }
    }
}

// The boundary program's button 1001 raises what the box holds: oom, length,
// described, undescribed or foreign.
void ExceptionBoundary(const std::wstring& exe) {
    const std::wstring app = L"boundary_app";
    struct Case {
        const wchar_t* kind;
        std::wstring text;
        LONG icon;
        bool systemModal;
    };
    wchar_t invalidArg[512] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(E_INVALIDARG), 0,
                   invalidArg, 512, nullptr);
    std::wstring invalid = invalidArg;
    while (!invalid.empty() && (invalid.back() == L'\n' || invalid.back() == L'\r')) invalid.pop_back();
    const Case cases[] = {
        {L"oom", L"内存不足。", MB_ICONEXCLAMATION, true},
        {L"length", invalid, MB_ICONSTOP, false},
        {L"described", L"描述过的错误", MB_ICONSTOP, false},
        {L"undescribed", L"出现内部应用程序错误。", MB_ICONSTOP, false},
        {L"foreign", L"出现内部应用程序错误。", MB_ICONSTOP, false},
        {L"exchange-oom", L"内存不足。", MB_ICONEXCLAMATION, false},
        {L"exchange-length", invalid, MB_ICONEXCLAMATION, false},
        {L"link-oom", L"内存不足。", MB_ICONEXCLAMATION, true},
    };
    Program p(exe, L"boundary");
    if (!p.Started()) return Check(false, "boundary program starts");
    for (const auto& c : cases) {
        SetWindowTextW(p.Item(kEdit), c.kind);
        PostMessageW(p.Dialog(), WM_COMMAND, MAKEWPARAM(kQQZone, BN_CLICKED), reinterpret_cast<LPARAM>(p.Item(kQQZone)));
        const HWND box = FindMessageBox(app);
        const std::string name = Utf8(c.kind);
        if (box == nullptr) {
            Check(false, "boundary " + name + ": a message box captioned with the application name");
            continue;
        }
        Pause(200);
        const std::wstring text = MessageText(box);
        bool hasIcon = false;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                RECT r;
                GetWindowRect(child, &r);
                const HICON expected = LoadIconW(nullptr, c.icon == MB_ICONSTOP ? IDI_HAND : IDI_EXCLAMATION);
                hasIcon = ScreenShowsIcon(r.left, r.top, 1, expected, GetSystemMetrics(SM_CXICON));
            }
        }
        const bool topmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        Check(text == c.text, "boundary " + name + ": message text", Utf8(text));
        Check(hasIcon, "boundary " + name + ": icon");
        Check(topmost == c.systemModal, "boundary " + name + (c.systemModal ? ": system-modal" : ": not system-modal"));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitFor([&] { return !IsWindow(box); });
        Check(IsWindow(p.Dialog()) && p.BoxText() == c.kind, "boundary " + name + ": dialog and its text survive");
    }
}

// What the clipboard holds: its text, and its "HTML Format" as bytes.
struct ClipboardNow {
    std::wstring text;
    std::string html;
};

ClipboardNow ReadClipboard() {
    ClipboardNow now;
    if (!OpenClipboard(nullptr)) return now;
    if (const HANDLE text = GetClipboardData(CF_UNICODETEXT)) {
        now.text = static_cast<const wchar_t*>(GlobalLock(text));
        GlobalUnlock(text);
    }
    if (const HANDLE html = GetClipboardData(RegisterClipboardFormatW(L"HTML Format"))) {
        const char* bytes = static_cast<const char*>(GlobalLock(html));
        now.html.assign(bytes, strnlen(bytes, GlobalSize(html)));
        GlobalUnlock(html);
    }
    CloseClipboard();
    return now;
}

// A header field of "HTML Format": the byte offset after "Name:".
std::size_t Offset(const std::string& html, const std::string& name) {
    const std::size_t at = html.find("\r\n" + name + ":");
    return at == std::string::npos ? std::string::npos : std::stoul(html.substr(at + name.size() + 3, 10));
}

// Whether the clipboard holds `selection` as text, and as "HTML Format" whose
// offsets frame the document and, inside it, the selection's HTML form.
bool ClipboardHolds(const std::wstring& selection, std::string& seen) {
    ClipboardNow now;
    WaitFor([&] { return (now = ReadClipboard()).text == selection; }, 5000);
    const std::string& html = now.html;
    const std::size_t startHtml = Offset(html, "StartHTML"), endHtml = Offset(html, "EndHTML");
    const std::size_t start = Offset(html, "StartFragment"), end = Offset(html, "EndFragment");
    const std::string fragment = pennwick::ResultAsHtml(U16(selection), pennwick::LineBreak::CrLf);
    seen = Utf8(now.text.substr(0, 20)) + " | " + html.substr(0, 120);
    return now.text == selection && html.starts_with("Version:") && endHtml == html.size() &&
           startHtml < html.size() && html.compare(startHtml, 6, "<html>") == 0 && start <= end &&
           end <= endHtml && html.substr(start, end - start) == fragment &&
           html.compare(start - 20, 20, "<!--StartFragment-->") == 0 && html.compare(end, 18, "<!--EndFragment-->") == 0;
}

// Copying from the box, every way a user does, puts the selection on the
// clipboard as text and as HTML: Chinese, an emoji and a character outside
// the BMP, whose UTF-8 lengths the offsets count.
void Copying(const std::wstring& exe) {
    Program p(exe);
    if (!p.Started()) return Check(false, "copying: program starts");
    const std::wstring text = L"标题\r\n\r\n正文😀 第一段\U00020000 <&> 完。\r\n第二段";
    p.Paste(text);
    Check(p.BoxShows(text), "copying: the text is pasted");
    const std::wstring laidOut = QQ(text);
    p.FocusOn(kQQZone);
    Press(VK_SPACE);
    Check(p.BoxShows(laidOut), "copying: the text is laid out");
    std::string seen;

    p.FocusOn(kEdit);
    Press('A', {VK_CONTROL});
    SendMessageW(p.Item(kEdit), EM_SETSEL, 0, -1);
    Press('C', {VK_CONTROL});
    Check(ClipboardHolds(laidOut, seen), "Ctrl+C puts the whole result on the clipboard as text and HTML", seen);

    SendMessageW(p.Item(kEdit), EM_SETSEL, 50, static_cast<WPARAM>(laidOut.size()));
    Press(VK_INSERT, {VK_CONTROL});
    Check(ClipboardHolds(laidOut.substr(50), seen), "Ctrl+Insert copies a selection as text and HTML", seen);

    SendMessageW(p.Item(kEdit), EM_SETSEL, 48, 56);
    const bool menu = OpenContextMenu(p.Item(kEdit));
    Press('C');  // 复制(C)
    Check(menu && ClipboardHolds(laidOut.substr(48, 8), seen), "复制 on the context menu copies as text and HTML",
          menu ? seen : "no context menu");

    struct Cut {
        WORD key, modifier;
        const char* name;
    };
    for (const Cut cut : {Cut{'X', VK_CONTROL, "Ctrl+X"}, Cut{VK_DELETE, VK_SHIFT, "Shift+Delete"}}) {
        const std::string name = cut.name;
        SendMessageW(p.Item(kEdit), EM_SETSEL, 0, 58);
        Press(cut.key, {cut.modifier});
        Check(ClipboardHolds(laidOut.substr(0, 58), seen) && p.BoxShows(laidOut.substr(58)),
              name + " cuts the selection, as text and HTML", seen);
        p.FocusOn(kEdit);
        Press('Z', {VK_CONTROL});
        Check(p.BoxShows(laidOut), "Ctrl+Z takes the cut by " + name + " back");
    }
}

// The clipboard held open by another program: this driver, through a window
// of its own, as clipboard managers hold it for a moment after each change.
class ClipboardHold {
public:
    ClipboardHold()
        : window_(CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)),
          held_(OpenClipboard(window_) != FALSE) {}
    ~ClipboardHold() {
        Release();
        DestroyWindow(window_);
    }
    ClipboardHold(const ClipboardHold&) = delete;
    ClipboardHold& operator=(const ClipboardHold&) = delete;

    bool Held() const { return held_; }
    void Release() {
        if (held_) CloseClipboard();
        held_ = false;
    }

private:
    HWND window_;
    bool held_;
};

// Whether the window's thread is kept from its messages, as a copy waiting
// for the clipboard keeps it.
bool Waiting(HWND window) {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 100, &answer) == 0;
}

// A copy or a cut while another program holds the clipboard open: after a
// moment's hold both forms of the new selection land; held for long, the
// user is told and the clipboard (the earlier copy's text and HTML) and the
// box stay as they were.
void BusyClipboard(const std::wstring& exe) {
    Program p(exe);
    if (!p.Started()) return Check(false, "busy clipboard: program starts");
    const std::wstring text = L"标题\r\n\r\n正文😀 第一段 <&> 完。\r\n第二段";
    p.Paste(text);
    const std::wstring laidOut = QQ(text);
    p.FocusOn(kQQZone);
    Press(VK_SPACE);
    Check(p.BoxShows(laidOut), "busy clipboard: the text is laid out");
    struct Case {
        const char* name;
        WORD key;
        bool cut;
        int holdMs;
    };
    for (const Case c : {Case{"Ctrl+C held 0.3 s", 'C', false, 300}, Case{"Ctrl+C held 3 s", 'C', false, 3000},
                         Case{"Ctrl+X held 0.3 s", 'X', true, 300}, Case{"Ctrl+X held 3 s", 'X', true, 3000}}) {
        const std::string name = c.name;
        std::string seen;
        // An earlier copy, of the title.
        p.FocusOn(kEdit);
        SendMessageW(p.Item(kEdit), EM_SETSEL, 0, 50);
        Press('C', {VK_CONTROL});
        const std::wstring earlier = laidOut.substr(0, 50), selection = laidOut.substr(60);
        if (!ClipboardHolds(earlier, seen)) return Check(false, name + ": the earlier copy lands", seen);

        SendMessageW(p.Item(kEdit), EM_SETSEL, 60, static_cast<LPARAM>(laidOut.size()));
        ClipboardHold hold;
        Press(c.key, {VK_CONTROL});
        Check(hold.Held() && WaitFor([&] { return Waiting(p.Dialog()); }, 5000),
              name + ": the window waits for the clipboard");
        if (c.holdMs < 1000) {
            Pause(c.holdMs);
            hold.Release();
            const std::wstring left = c.cut ? laidOut.substr(0, 60) : laidOut;
            Check(ClipboardHolds(selection, seen) && p.BoxShows(left),
                  name + ": the selection lands as text and HTML, once the clipboard is free", seen);
            if (c.cut) {
                Press('Z', {VK_CONTROL});
                Check(p.BoxShows(laidOut), name + ": Ctrl+Z takes the cut back");
            }
        } else {
            const HWND box = FindMessageBox(L"Pennwick");
            const std::wstring said = box ? MessageText(box) : L"";
            const std::wstring expected = c.cut ? L"剪贴板正被其他程序使用，未能剪切。请稍后再试。"
                                                : L"剪贴板正被其他程序使用，未能复制。请稍后再试。";
            Check(said == expected, name + ": the user is told", Utf8(said));
            if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
            WaitFor([&] { return !IsWindow(box); });
            Pause(c.holdMs - 1000);
            hold.Release();
            DWORD start = 0, end = 0;
            SendMessageW(p.Item(kEdit), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            Check(p.BoxText() == laidOut && start == 60 && end == laidOut.size(),
                  name + ": the box and its selection are as they were");
            Check(ClipboardHolds(earlier, seen), name + ": the clipboard holds the earlier copy, text and HTML", seen);
        }
    }
}

// A result left on the clipboard for a browser on the same X display, which
// Wine offers it to: the article laid out for QQ Zone and copied whole from
// the window, or laid out on the clipboard by pennwick-format.exe
// --clipboard. Prints "copied" and waits for a line on standard input, the
// program (and with it Wine's clipboard) still running, then closes it.
void HandOver(bool fromWindow, const std::wstring& build, const std::wstring& articleFile) {
    const std::string bytes = ReadAll(articleFile);
    std::wstring article(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data(),
                                                                      static_cast<int>(bytes.size()), nullptr, 0)),
                         L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), article.data(),
                        static_cast<int>(article.size()));
    const std::wstring laidOut = QQ(article);
    Program p(build + L"\\Pennwick.exe");
    if (!p.Started()) return Check(false, "hand-over: program starts");
    std::string seen;
    if (fromWindow) {
        p.Paste(article);
        p.FocusOn(kQQZone);
        Press(VK_SPACE);
        Check(p.BoxShows(laidOut), "hand-over: the window lays the article out");
        p.FocusOn(kEdit);
        SendMessageW(p.Item(kEdit), EM_SETSEL, 0, -1);
        Press('C', {VK_CONTROL});
    } else {
        PutOnClipboard(article);
        std::wstring command = L"\"" + build + L"\\pennwick-format.exe\" --layout qqzone --clipboard";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        DWORD status = 1;
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            WaitForSingleObject(pi.hProcess, 60000);
            GetExitCodeProcess(pi.hProcess, &status);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        Check(status == 0, "hand-over: pennwick-format.exe --clipboard succeeds", "exit " + std::to_string(status));
    }
    Check(ClipboardHolds(laidOut, seen), "hand-over: the clipboard holds the result as text and HTML", seen);
    std::printf("copied\n");
    std::fflush(stdout);
    char line[16];
    std::fgets(line, sizeof line, stdin);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pennwick_ui_driver SCENARIO BUILD_DIR OUT_DIR\n");
        return 2;
    }
    const std::wstring scenario = argv[1], build = argv[2], out = argv[3];
    const std::wstring program = build + L"\\Pennwick.exe", tests = build + L"\\tests\\";
    if (scenario == L"startup") StartUp(program);
    else if (scenario == L"formatting") Formatting(program, out + L"\\screenshot.bmp");
    else if (scenario == L"undo") Undo(program);
    else if (scenario == L"copying") Copying(program);
    else if (scenario == L"busy-clipboard") BusyClipboard(program);
    else if (scenario == L"large-paste") LargePaste(program);
    else if (scenario == L"link") Link(program, tests + L"PennwickEmptyLink.exe", out + L"\\browser.log");
    else if (scenario == L"closing") Closing(program);
    else if (scenario == L"boundary") ExceptionBoundary(tests + L"boundary_app.exe");
    else if (scenario == L"hand-over-window" || scenario == L"hand-over-cli")
        HandOver(scenario == L"hand-over-window", build, out + L"\\road-article.txt");
    else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    return Summary();
}
