// The application object and the entry routine that drives it: the program
// derives one class from App and defines one static instance of it.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

class Dialog;

// The help command that F1 sends to the main window.
constexpr WORD ID_HELP = 0xE146;

// Restart support flags for App::m_dwRestartManagerSupportFlags.
constexpr DWORD kRestartManagerSupportRestart = 0x01;

class App {
public:
    App();
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The entry routine, called once from wWinMain on the main thread.
    int Run(HINSTANCE instance);

    static App* Current();
    // The executable's file name without folder and extension.
    static const std::wstring& Name();
    // The executable's module.
    static HINSTANCE InstanceHandle();
    // The module the program's resources come from: a satellite resource
    // library when one was found, otherwise the executable.
    static HINSTANCE ResourceHandle();
    static HWND MainWindowHandle();

    // The application's message map: commands no window handles end up here.
    virtual bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Called by the modal loop for every message it retrieves.
    void SetCurrentMessage(const MSG& message) { currentMessage_ = message; }

    // Called when the main window's window is destroyed.
    void MainWindowDestroyed();

    Dialog* m_pMainWnd = nullptr;
    const wchar_t* m_lpCmdLine = L"";
    DWORD m_dwRestartManagerSupportFlags = 0;

protected:
    // Base: takes the resources from a satellite library beside the
    // executable when there is one, and registers for restart when asked to.
    virtual BOOL InitInstance();
    // Base: frees the satellite library; returns the wParam of the last
    // message the modal loop retrieved.
    virtual int ExitInstance();

    // F1's help command: the main window's help context from the help file
    // named after the executable.
    void OnHelp();

    // Records the key under which settings would be kept; nothing is read or
    // written there.
    void SetRegistryKey(const wchar_t* key);

private:
    void LoadSatelliteResources();
    void RegisterRestart() const;

    HINSTANCE instance_ = nullptr;
    HMODULE satellite_ = nullptr;  // loaded as a data file: none of its code runs
    std::wstring registryKey_;
    std::wstring profileName_;
    MSG currentMessage_{};
};

}  // namespace win32
