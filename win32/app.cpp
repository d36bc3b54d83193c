#include "app.h"

#include <objbase.h>

#include "dialog.h"

namespace win32 {
namespace {

App* g_current = nullptr;  // the one application object, registered by its constructor

constexpr wchar_t kRestartSwitch[] = L"RestartByRestartManager";

std::wstring ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The path without its extension, if the file name has one.
std::wstring WithoutExtension(const std::wstring& path) {
    const auto dot = path.find_last_of(L'.');
    const auto slash = path.find_last_of(L"\\/");
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? path.substr(0, dot) : path;
}

std::wstring HelpFilePath() { return WithoutExtension(ExecutablePath()) + L".HLP"; }

std::wstring LanguageAbbreviation(LANGID language) {
    wchar_t abbreviation[16] = {};
    GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), LOCALE_SABBREVLANGNAME, abbreviation, 16);
    return abbreviation;
}

}  // namespace

App::App() { g_current = this; }

App::~App() { g_current = nullptr; }

App* App::Current() { return g_current; }

const std::wstring& App::Name() {
    static const std::wstring name = [] {
        const std::wstring base = WithoutExtension(ExecutablePath());
        return base.substr(base.find_last_of(L"\\/") + 1);
    }();
    return name;
}

HINSTANCE App::InstanceHandle() {
    return g_current != nullptr && g_current->instance_ != nullptr ? g_current->instance_ : GetModuleHandleW(nullptr);
}

HINSTANCE App::ResourceHandle() {
    return g_current != nullptr && g_current->satellite_ != nullptr ? g_current->satellite_ : InstanceHandle();
}

HWND App::MainWindowHandle() {
    return g_current && g_current->m_pMainWnd ? g_current->m_pMainWnd->GetSafeHwnd() : nullptr;
}

int App::Run(HINSTANCE instance) {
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
    profileName_ = Name() + L".INI";

    // The program's whole life runs inside InitInstance (a modal dialog); there
    // is no message loop of the thread's own to enter afterwards.
    InitInstance();
    if (HWND leftover = MainWindowHandle()) DestroyWindow(leftover);
    return ExitInstance();
}

BOOL App::InitInstance() {
    LoadSatelliteResources();
    if (m_dwRestartManagerSupportFlags & kRestartManagerSupportRestart) RegisterRestart();
    return TRUE;
}

int App::ExitInstance() {
    if (satellite_ != nullptr) {
        FreeLibrary(satellite_);
        satellite_ = nullptr;
    }
    return static_cast<int>(currentMessage_.wParam);
}

bool App::ProcessWindowMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void App::MainWindowDestroyed() {
    m_pMainWnd = nullptr;
    PostQuitMessage(0);
}

void App::SetRegistryKey(const wchar_t* key) {
    registryKey_ = key;
    profileName_ = Name();
}

// A library named after the executable with the three-letter abbreviation of
// the user's (else the system's) interface language, such as PennwickCHS.dll.
// It is mapped as an image of resources only, so that nothing in it runs.
void App::LoadSatelliteResources() {
    const std::wstring base = WithoutExtension(ExecutablePath());
    for (LANGID language : {GetUserDefaultUILanguage(), GetSystemDefaultUILanguage()}) {
        const std::wstring abbreviation = LanguageAbbreviation(language);
        if (abbreviation.empty()) continue;
        const std::wstring path = base + abbreviation + L".dll";
        satellite_ = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
        if (satellite_ != nullptr) return;
    }
}

// Registers the program's own arguments plus a restart switch with a fresh
// identifier. The function is looked up at run time; a failure is ignored.
void App::RegisterRestart() const {
    using RegisterFunction = HRESULT(WINAPI*)(PCWSTR, DWORD);
    const auto registerRestart = reinterpret_cast<RegisterFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "RegisterApplicationRestart")));
    if (registerRestart == nullptr) return;
    std::wstring commandLine = m_lpCmdLine;
    if (commandLine.find(kRestartSwitch) == std::wstring::npos) {
        GUID id;
        wchar_t text[40] = {};
        if (FAILED(CoCreateGuid(&id)) || StringFromGUID2(id, text, 40) == 0) return;
        commandLine += std::wstring(L" /") + kRestartSwitch + L":" + text;
    }
    registerRestart(commandLine.c_str(), 0);
}

void App::OnHelp() {
    if (m_pMainWnd == nullptr) return;
    const HWND main = m_pMainWnd->GetSafeHwnd();
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const BOOL shown = WinHelpW(main, HelpFilePath().c_str(), HELP_CONTEXT, m_pMainWnd->HelpContext());
    SetCursor(previous);
    if (!shown) MessageBoxW(main, L"启动帮助失败。", Name().c_str(), MB_ICONEXCLAMATION);
}

}  // namespace win32
