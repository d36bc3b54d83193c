// A dialog from a template, run modally with a message loop of its own.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "data_exchange.h"

namespace win32 {

class LinkCtrl;

class Dialog {
public:
    explicit Dialog(UINT templateId, HWND parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Creates the window, runs it until EndDialog and destroys it. Returns the
    // value given to EndDialog, or -1 when the window could not be created.
    INT_PTR DoModal();
    void EndDialog(INT_PTR result);

    // TRUE: controls into members; FALSE: members into controls. Control
    // notifications are held back while it runs. Reports a failure in a
    // message box and returns false.
    bool UpdateData(BOOL saveAndValidate = TRUE);

    HWND GetSafeHwnd() const { return hwnd_; }

    // The help context F1 asks for while this dialog is the main window.
    DWORD HelpContext() const { return 0x20000 + templateId_; }

protected:
    // Runs the template's initialisation data and UpdateData(FALSE); on a
    // failure ends the dialog with -1 and returns FALSE.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(DataExchange& dx);
    virtual void OnOK();
    virtual void OnCancel();
    // The base map: IDOK, IDCANCEL, and commands passed on to the application.
    virtual bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void OnPaint();

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    bool PreTranslateMessage(const MSG& msg);
    bool ExecuteDlgInit();
    void CenterOnScreen();

    UINT templateId_;
    HWND parent_;
    HWND hwnd_ = nullptr;
    bool ended_ = false;
    bool exchanging_ = false;
    INT_PTR result_ = -1;
    std::vector<std::unique_ptr<LinkCtrl>> links_;  // control objects attached by the init data
};

}  // namespace win32
