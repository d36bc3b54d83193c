#include "pennwick_app.h"

#include <commctrl.h>

#include <memory>

#include "pennwick_dlg.h"
#include "shell_manager.h"

CPennwickApp theApp;

CPennwickApp::CPennwickApp() { m_dwRestartManagerSupportFlags = win32::kRestartManagerSupportRestart; }

// Runs the whole visible life of the program, then returns FALSE so that no
// message loop follows.
BOOL CPennwickApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    win32::App::InitInstance();

    auto shellManager = std::make_unique<win32::ShellManager>();
    SetRegistryKey(L"应用程序向导生成的本地应用程序");
    {
        CPennwickDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        // Normally cleared when the window was destroyed; also when none was made.
        m_pMainWnd = nullptr;
        shellManager.reset();
    }
    return FALSE;
}
