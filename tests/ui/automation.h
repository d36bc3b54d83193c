// Driving a Windows program as a user does, from another process: keys,
// mouse, clipboard, and reading back what its windows show.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <cstdio>
#include <sstream>
#include <thread>
#include <vector>

namespace automation {

constexpr wchar_t kCaption[] = L"软文格式化工具";
constexpr int kEdit = 1000, kQQZone = 1001, kBlog = 1002, kLink = 1004;

inline int g_passed = 0;
inline int g_failed = 0;

// One result line per check.
inline void Check(bool ok, const std::string& name, const std::string& detail = "") {
    (ok ? g_passed : g_failed)++;
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), ok || detail.empty() ? "" : ": ",
                ok ? "" : detail.c_str());
    std::fflush(stdout);
}

// The closing line; returns the exit status.
inline int Summary() {
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}

inline std::string Utf8(std::wstring_view text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Handles this thread's own messages while it waits, for the windows a test
// keeps (such as a stand-in help engine).
inline void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

inline void Pause(int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Polls `done` until it holds or `ms` pass.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 25) {
        if (done()) return true;
        Pause(20);
    }
    return done();
}

inline std::wstring Text(HWND window) {
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto got = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

inline std::string ReadAll(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline int Count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

inline std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
inline std::u16string U16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

inline void Key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
    Pause(30);
}

inline void Press(WORD vk, std::initializer_list<WORD> modifiers = {}) {
    for (WORD m : modifiers) Key(m, false);
    Key(vk, false);
    Key(vk, true);
    for (WORD m : modifiers) Key(m, true);
    Pause(150);
}

inline void TypeText(std::wstring_view text) {
    for (wchar_t c : text) {
        INPUT in[2]{};
        for (int i = 0; i < 2; ++i) {
            in[i].type = INPUT_KEYBOARD;
            in[i].ki.wScan = c;
            in[i].ki.dwFlags = KEYEVENTF_UNICODE | (i ? KEYEVENTF_KEYUP : 0);
        }
        SendInput(2, in, sizeof in[0]);
        Pause(20);
    }
    Pause(150);
}

inline void MoveMouse(POINT at) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>(at.x * 65535.0 / (GetSystemMetrics(SM_CXSCREEN) - 1));
    in.mi.dy = static_cast<LONG>(at.y * 65535.0 / (GetSystemMetrics(SM_CYSCREEN) - 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    Pause(100);
}

inline void LeftButton(bool down) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof in);
}

// Brings the pointer to `at` from a neighbouring point, so that the window
// has seen it over itself before a button goes down.
inline void PointAt(POINT at) {
    MoveMouse({at.x - 2, at.y - 2});
    MoveMouse(at);
    Pause(100);
}

inline void ClickAt(POINT at) {
    PointAt(at);
    LeftButton(true);
    Pause(80);
    LeftButton(false);
    Pause(200);
}

inline POINT CentreOf(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline void PutOnClipboard(const std::wstring& text) {
    WaitFor([] { return OpenClipboard(nullptr) != FALSE; });
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

inline std::vector<COLORREF> Pixels(HDC dc, int x, int y, int size) {
    std::vector<COLORREF> pixels;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) pixels.push_back(GetPixel(dc, x + i, y + j));
    }
    return pixels;
}

// Whether `icon`, drawn at `size` over the background found at the search
// area's corner, stands on the screen with its top left anywhere in the
// `range` x `range` square from (left, top).
inline bool ScreenShowsIcon(int left, int top, int range, HICON icon, int size) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old = SelectObject(memory, bitmap);
    bool found = false;
    for (int y = top; y < top + range && !found; ++y) {
        for (int x = left; x < left + range && !found; ++x) {
            HBRUSH background = CreateSolidBrush(GetPixel(screen, x + size - 1, y + size - 1));
            RECT all{0, 0, size, size};
            FillRect(memory, &all, background);
            DeleteObject(background);
            DrawIconEx(memory, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
            found = Pixels(memory, 0, 0, size) == Pixels(screen, x, y, size);
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return found;
}

// A visible message box with that caption, or null after a few seconds.
inline HWND FindMessageBox(const std::wstring& caption) {
    HWND box = nullptr;
    WaitFor([&] {
        box = FindWindowW(L"#32770", caption.c_str());
        return box != nullptr && IsWindowVisible(box);
    }, 5000);
    return box;
}

// The text a message box shows.
inline std::wstring MessageText(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == 0xFFFF) return Text(child);
    }
    return {};
}

// One running copy of a program with its dialog.
class Program {
public:
    explicit Program(const std::wstring& path, const std::wstring& caption = kCaption,
                     const std::wstring& arguments = L"") {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring command = L"\"" + path + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        if (CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) {
            WaitFor([&] {
                dialog_ = FindOwnDialog(caption);
                return dialog_ != nullptr && IsWindowVisible(dialog_) && GetDlgItem(dialog_, kLink) != nullptr;
            });
            Activate();
        }
    }
    ~Program() {
        if (pi_.hProcess != nullptr) {
            if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
            CloseHandle(pi_.hProcess);
            CloseHandle(pi_.hThread);
        }
    }
    Program(const Program&) = delete;

    // This process's dialog with that caption (another copy may show the same).
    HWND FindOwnDialog(const std::wstring& caption) const {
        for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", caption.c_str()); w != nullptr;
             w = FindWindowExW(nullptr, w, L"#32770", caption.c_str())) {
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            if (process == pi_.dwProcessId) return w;
        }
        return nullptr;
    }
    Program& operator=(const Program&) = delete;

    bool Started() const { return dialog_ != nullptr; }

    // Makes the dialog the active window. Wine may leave a new window drawn
    // inactive; activating another window and back settles it.
    void Activate() const {
        HWND other = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1, 1, nullptr, nullptr,
                                     nullptr, nullptr);
        SetForegroundWindow(other);
        Pause(100);
        SetForegroundWindow(dialog_);
        DestroyWindow(other);
        Pause(300);
    }
    HWND Dialog() const { return dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    std::wstring BoxText() const { return Text(Item(kEdit)); }

    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(pi_.dwThreadId, &info);
        return info.hwndFocus;
    }
    void FocusOn(int id) const {
        SetForegroundWindow(dialog_);
        SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
        Pause(100);
    }
    // Pastes `text` over the whole box, as Ctrl+A style select-all then Ctrl+V.
    void Paste(const std::wstring& text) const {
        PutOnClipboard(text);
        FocusOn(kEdit);
        SendMessageW(Item(kEdit), EM_SETSEL, 0, -1);
        Press('V', {VK_CONTROL});
    }
    bool WaitExit(int ms) const { return WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0; }
    DWORD ExitCode() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    bool BoxShows(const std::wstring& expected, int ms = 10000) const {
        return WaitFor([&] { return BoxText() == expected; }, ms);
    }

private:
    PROCESS_INFORMATION pi_{};
    HWND dialog_ = nullptr;
};

}  // namespace automation
