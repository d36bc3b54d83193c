#include "pennwick_app.h"

#include <commctrl.h>

#include "pennwick_dlg.h"

CPennwickApp theApp;

CPennwickApp::CPennwickApp() = default;

// Runs the whole visible life of the program, then returns FALSE so that no
// message loop follows.
BOOL CPennwickApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    win32::App::InitInstance();

    CPennwickDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // Normally cleared when the window was destroyed; also when none was made.
    m_pMainWnd = nullptr;
    return FALSE;
}
