// Start-up and shutdown of Pennwick.exe under Wine: the help command, the
// command line, a satellite resource library, renaming, two copies, closing;
// one scenario per run. Prints one line per check and a closing
// "N passed, N failed"; exits 0 when all passed.
//
//   app_driver.exe help|help-renamed|command-line|satellite|missing-template|two-copies BUILD_DIR OUT_DIR
//   app_driver.exe one-run BUILD_DIR OUT_DIR     (start, format, close: nothing else)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "automation.h"

using namespace automation;

namespace {


// A stand-in for the help engine: WinHelp hands its request to the window of
// class MS_WINHELP as WM_COPYDATA, and returns what the window answers.
struct HelpRequest {
    WORD command;
    LONG data;
    std::string file;
};

struct WinHelpRecord {  // the request as WinHelp packs it
    WORD size;
    WORD command;
    LONG data;
    LONG reserved;
    // Byte offset of the zero-terminated name from the start of the record itself; 0 means the
    // request names no file.
    WORD ofsFilename;
    WORD ofsData;
};

// HelpProc appends here on the driver's own thread, and only while that thread handles messages,
// so the checks need no lock but must wait through WaitFor or Pause to see a request.
std::vector<HelpRequest> g_requests;
BOOL g_helpAnswer = TRUE;

// The memory behind WM_COPYDATA is valid only until this returns, so the file name is copied into
// a std::string. The sender stays blocked meanwhile and gets g_helpAnswer as its result.
LRESULT CALLBACK HelpProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* record = static_cast<const WinHelpRecord*>(copy->lpData);
        g_requests.push_back({record->command, record->data,
                              record->ofsFilename ? reinterpret_cast<const char*>(record) + record->ofsFilename : ""});
        return g_helpAnswer;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Must run on the thread that later polls, since Windows delivers messages to the thread that
// created the window. The window is top-level, so that other processes can find it by class, and
// lacks WS_VISIBLE, so it never covers the dialog.
HWND CreateHelpEngine() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HelpProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MS_WINHELP";
    RegisterClassW(&wc);
    return CreateWindowExW(0, L"MS_WINHELP", L"help", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

std::string Ansi(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    // The length of -1 made n count the terminator: "ab" gives n = 3, cut here to 2 characters. A
    // failed conversion gives n = 0 and an empty string.
    out.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    return out;
}

std::wstring WithoutExe(const std::wstring& path) { return path.substr(0, path.size() - 4); }

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// Runs three stages on one program: answered requests, ignored key combinations, then refused
// requests. The request count carries over from the first stage to the second, and g_helpAnswer
// stays FALSE once the third begins.
void Help(const std::wstring& exe, const std::wstring& name, const std::wstring& browserLog) {
    const std::string label = " (" + Utf8(name) + ")";
    Program p(exe);
    if (!p.Started()) return Check(false, "help: program starts" + label);
    const std::string helpFile = Ansi(WithoutExe(FullPath(exe)) + L".HLP");

    g_requests.clear();
    g_helpAnswer = TRUE;
    for (int id : {kEdit, kBlog, kLink}) {
        p.FocusOn(id);
        Press(VK_F1);
        // The wait handles messages, which lets HelpProc answer the blocked program. The list is
        // not cleared between controls, so the expected count grows: 1 after the edit box, 2 after
        // the blog button, 3 after the link.
        WaitFor([&] { return g_requests.size() == static_cast<std::size_t>(id == kEdit ? 1 : id == kBlog ? 2 : 3); }, 5000);
    }
    bool right = g_requests.size() == 3;
    for (const auto& r : g_requests) {
        // 0x20000 + 102 is 131072 + 102 = 131174, or 0x20066. File names are compared without
        // regard to case, as Windows paths are.
        right &= r.command == HELP_CONTEXT && r.data == 0x20000 + 102 && lstrcmpiA(r.file.c_str(), helpFile.c_str()) == 0;
    }
    Check(right, "F1 asks for help context 0x20066 in " + helpFile + ", whichever control has the focus" + label,
          g_requests.empty() ? "no request" : g_requests.back().file + " " + std::to_string(g_requests.back().data));

    for (WORD modifier : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
        p.FocusOn(kEdit);
        Press(VK_F1, {modifier});
    }
    // Absence cannot be polled for, so a fixed time passes in which a stray request would arrive
    // and raise the count above 3.
    Pause(800);
    Check(g_requests.size() == 3 && IsWindow(p.Dialog()), "F1 with Shift, Ctrl or Alt does nothing" + label);

    g_helpAnswer = FALSE;
    p.FocusOn(kEdit);
    Press(VK_F1);
    const HWND box = FindMessageBox(name);
    Check(box != nullptr && MessageText(box) == L"启动帮助失败。",
          "a help failure shows 启动帮助失败。 captioned " + Utf8(name) + label);
    if (box != nullptr) {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitFor([&] { return !IsWindow(box); });
    }
    Check(IsWindow(p.Dialog()) != FALSE, "the dialog stays open after a help failure" + label);

    // Enter that dismisses the failure box goes down there and comes up on
    // the link, which has the focus again.
    const int opened = Count(ReadAll(browserLog), "http://");
    p.FocusOn(kLink);
    Press(VK_F1);
    const HWND again = FindMessageBox(name);
    // Key-down only: the box must close on it while the key is still held, so that the key-up
    // further down reaches the link.
    Key(VK_RETURN, false);
    const bool closed = WaitFor([&] { return again != nullptr && !IsWindow(again); }, 5000);
    const bool focusBack = p.Focus() == p.Item(kLink);
    Key(VK_RETURN, true);
    // Leaves time for a wrongly opened link to reach the browser log, which is compared with the
    // count taken beforehand because earlier runs may have left entries in it.
    Pause(1500);
    Check(closed && focusBack && Count(ReadAll(browserLog), "http://") == opened,
          "Enter dismissing the help failure box on the link does not open the link" + label,
          std::string(closed ? "" : "box stayed; ") + (focusBack ? "" : "focus elsewhere; ") + ReadAll(browserLog));
}

void CommandLine(const std::wstring& exe) {
    Program p(exe, kCaption, L"--layout blog \"C:\\some file.txt\" /RestartByRestartManager:x");
    if (!p.Started()) return Check(false, "with arguments the program starts as usual");
    Check(p.BoxText().empty(), "arguments put nothing in the text box");
    ClickAt(CentreOf(p.Item(kQQZone)));
    Check(p.BoxShows(std::wstring(48, L' ')), "with arguments the buttons work as usual");
    Press(VK_ESCAPE);
    Check(p.WaitExit(5000) && FindWindowW(L"#32770", kCaption) == nullptr, "Esc ends the process and leaves no window");
}

// A copy of the program in a folder of its own, with `dll` beside it as the
// satellite library for the user's interface language.
struct PlacedCopy {
    std::wstring program;
    std::wstring library;
    bool placed;
};

PlacedCopy PlaceWithSatellite(const std::wstring& exe, const std::wstring& dll, const std::wstring& dir) {
    wchar_t abbreviation[16] = {};
    // The abbreviation is the three-letter Windows name of the language, ENU for US English, which
    // makes the library PennwickENU.dll.
    GetLocaleInfoW(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), LOCALE_SABBREVLANGNAME, abbreviation, 16);
    CreateDirectoryW(dir.c_str(), nullptr);
    PlacedCopy copy{dir + L"\\Pennwick.exe", dir + L"\\Pennwick" + abbreviation + L".dll", false};
    copy.placed = CopyFileW(exe.c_str(), copy.program.c_str(), FALSE) &&
                  CopyFileW(dll.c_str(), copy.library.c_str(), FALSE);
    return copy;
}

void Satellite(const std::wstring& exe, const std::wstring& dll, const std::wstring& work) {
    const auto [copy, library, placed] = PlaceWithSatellite(exe, dll, work + L"\\satellite");
    Check(placed, "satellite library placed as " + Utf8(library));
    // This caption differs from kCaption, the one expected of the program on its own, so finding a
    // dialog under it shows that the template came from the library.
    Program p(copy, L"卫星资源");
    Check(p.Started(), "the satellite library supplies the dialog template (its code never runs)");
    if (!p.Started()) return;
    const HMODULE resources = LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    // Zero sizes without LR_DEFAULTSIZE load the icon at its stored size; ScreenShowsIcon then
    // draws it at the small-icon width, searching a 40 by 40 square from the window's top left
    // corner.
    const auto icon = static_cast<HICON>(LoadImageW(resources, MAKEINTRESOURCEW(128), IMAGE_ICON, 0, 0, 0));
    RECT window;
    GetWindowRect(p.Dialog(), &window);
    Check(icon != nullptr && ScreenShowsIcon(window.left, window.top, 40, icon, GetSystemMetrics(SM_CXSMICON)),
          "the satellite library supplies the window icon");
    FreeLibrary(resources);
    ClickAt(CentreOf(p.Item(kBlog)));
    Check(p.BoxShows(std::wstring(48, L' ')), "the satellite dialog formats as usual");
}

// Counts the top-level windows captioned as the main window into *count.
BOOL CALLBACK CountMainWindows(HWND hwnd, LPARAM count) {
    wchar_t caption[32];
    if (GetWindowTextW(hwnd, caption, 32) && std::wstring(caption) == kCaption) ++*reinterpret_cast<int*>(count);
    return TRUE;
}

void TwoCopies(const std::wstring& exe) {
    Program first(exe);
    Program second(exe);
    int windows = 0;
    EnumWindows(CountMainWindows, reinterpret_cast<LPARAM>(&windows));
    Check(first.Started() && second.Started() && windows == 2, "two copies run side by side",
          std::to_string(windows) + " windows");
    SetWindowTextW(second.Item(kEdit), L"第二份");
    // Both open centred, one over the other: move the second aside.
    SetWindowPos(second.Dialog(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The second copy was started last and took the foreground, so the first is brought forward
    // before it is clicked.
    first.Activate();
    ClickAt(CentreOf(first.Item(kQQZone)));
    const bool firstFormatted = first.BoxShows(std::wstring(48, L' '));
    Check(firstFormatted && second.BoxText() == L"第二份", "each copy keeps its own text",
          std::to_string(first.BoxText().size()) + " units in the first, second holds " + Utf8(second.BoxText()));
}

// Stops the walk at a visible window of the process `process`, saying so
// through the last error.
BOOL CALLBACK NoteVisibleWindow(HWND hwnd, LPARAM process) {
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == static_cast<DWORD>(process) && IsWindowVisible(hwnd)) {
        // EnumWindows also returns FALSE when it fails itself; this code lets the caller tell a
        // window found from a failure.
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    return TRUE;
}

// A resource library without the dialog template: the program ends without a
// window or message, with the exit code of a loop that took no message.
void MissingTemplate(const std::wstring& exe, const std::wstring& dll, const std::wstring& work) {
    const auto [copy, library, placed] = PlaceWithSatellite(exe, dll, work + L"\\no-template");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + copy + L"\"";
    if (!placed || !CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return Check(false, "the program without a dialog template starts");
    }
    bool window = false;
    // Each pass looks for a window before it tests the process, and a sighting sticks, so a window
    // seen once still fails the check if it is gone when the process ends.
    const bool ended = WaitFor([&] {
        // Clears a leftover ERROR_ALREADY_EXISTS, which would otherwise turn a failed enumeration
        // into a sighting.
        SetLastError(0);
        if (!EnumWindows(NoteVisibleWindow, static_cast<LPARAM>(pi.dwProcessId)) &&
            GetLastError() == ERROR_ALREADY_EXISTS) {
            window = true;
        }
        return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
    });
    DWORD code = STILL_ACTIVE;
    // Read before TerminateProcess, so a program that did not end reports 259 (STILL_ACTIVE) and
    // not the 1 forced on it.
    GetExitCodeProcess(pi.hProcess, &code);
    if (!ended) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    Check(ended && !window && code == 0, "without its dialog template the program ends, showing nothing, with exit code 0",
          std::string(window ? "a window showed; " : "") + "exit code " + std::to_string(code));
}

// Prints no checks and no summary; the result is only the exit code. The two clicks lay the text
// out twice, the blog layout working on the QQ Zone result. A program still running after 10
// seconds gives 1, and the destructor of p ends it.
int OneRun(const std::wstring& exe) {
    Program p(exe);
    if (!p.Started()) return 1;
    p.Paste(L"标题\r\n\r\n\u3000\u3000正文 一段。");
    ClickAt(CentreOf(p.Item(kQQZone)));
    ClickAt(CentreOf(p.Item(kBlog)));
    Press(VK_ESCAPE);
    return p.WaitExit(10000) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: app_driver SCENARIO BUILD_DIR OUT_DIR\n");
        return 2;
    }
    const std::wstring scenario = argv[1], build = FullPath(argv[2]), out = FullPath(argv[3]);
    const std::wstring exe = build + L"\\Pennwick.exe", tests = build + L"\\tests\\";
    const std::wstring work = out + L"\\work", log = out + L"\\browser.log";
    CreateDirectoryW(work.c_str(), nullptr);
    CreateHelpEngine();
    if (scenario == L"one-run") return OneRun(exe);
    if (scenario == L"help") {
        Help(exe, L"Pennwick", log);
    } else if (scenario == L"help-renamed") {
        // A new file name is the whole change: the expected message box caption and the .HLP name
        // both follow it, as Help is given the new name and path.
        const std::wstring renamed = work + L"\\PennwickCopy.exe";
        CopyFileW(exe.c_str(), renamed.c_str(), FALSE);
        Help(renamed, L"PennwickCopy", log);
    } else if (scenario == L"command-line") {
        CommandLine(exe);
    } else if (scenario == L"satellite") {
        Satellite(exe, tests + L"satellite.dll", work);
    } else if (scenario == L"missing-template") {
        MissingTemplate(exe, tests + L"satellite_icon_only.dll", work);
    } else if (scenario == L"two-copies") {
        TwoCopies(exe);
    } else {
        std::fprintf(stderr, "unknown scenario\n");
        return 2;
    }
    return Summary();
}
