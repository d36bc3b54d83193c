#include "app.h"

#include "dialog.h"

namespace win32 {
namespace {

App* g_current = nullptr;  // the one application object, registered by its constructor

std::wstring ExecutableName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    return name.substr(0, name.find_last_of(L'.'));
}

}  // namespace

App::App() { g_current = this; }

App::~App() { g_current = nullptr; }

App* App::Current() { return g_current; }

const std::wstring& App::Name() {
    static const std::wstring name = ExecutableName();
    return name;
}

HINSTANCE App::ResourceHandle() { return GetModuleHandleW(nullptr); }

HWND App::MainWindowHandle() {
    return g_current && g_current->m_pMainWnd ? g_current->m_pMainWnd->GetSafeHwnd() : nullptr;
}

int App::Run(HINSTANCE instance, int) {
    instance_ = instance;
    const wchar_t* commandLine = GetCommandLineW();
    // Skip the program's own name, quoted or not, to keep only its arguments.
    if (*commandLine == L'"') {
        for (++commandLine; *commandLine && *commandLine != L'"'; ++commandLine) {
        }
        if (*commandLine) ++commandLine;
    } else {
        while (*commandLine > L' ') ++commandLine;
    }
    while (*commandLine == L' ' || *commandLine == L'\t') ++commandLine;
    m_lpCmdLine = commandLine;

    // The program's whole life runs inside InitInstance (a modal dialog); there
    // is no message loop of the thread's own to enter afterwards.
    InitInstance();
    if (HWND leftover = MainWindowHandle()) DestroyWindow(leftover);
    return ExitInstance();
}

BOOL App::InitInstance() { return TRUE; }

int App::ExitInstance() { return static_cast<int>(currentMessage_.wParam); }

bool App::ProcessWindowMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void App::MainWindowDestroyed() {
    m_pMainWnd = nullptr;
    PostQuitMessage(0);
}

}  // namespace win32
