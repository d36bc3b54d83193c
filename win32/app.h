// The application object and the entry routine that drives it: the program
// derives one class from App and defines one static instance of it.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

class Dialog;

class App {
public:
    App();
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The entry routine, called once from wWinMain on the main thread.
    int Run(HINSTANCE instance, int show);

    static App* Current();
    // The executable's file name without folder and extension.
    static const std::wstring& Name();
    // The module the program's resources come from.
    static HINSTANCE ResourceHandle();
    static HWND MainWindowHandle();

    // Commands that no window handles (F1's help command) end up here.
    virtual bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Called by the modal loop for every message it retrieves.
    void SetCurrentMessage(const MSG& message) { currentMessage_ = message; }

    // Called when the main window's window is destroyed.
    void MainWindowDestroyed();

    Dialog* m_pMainWnd = nullptr;
    const wchar_t* m_lpCmdLine = L"";

protected:
    virtual BOOL InitInstance();
    virtual int ExitInstance();

private:
    HINSTANCE instance_ = nullptr;
    MSG currentMessage_{};
};

}  // namespace win32
