// A test program on the real dialog template whose button 1001 raises what
// the text box names, to show the exception boundary of the window layer:
// oom, length, described, undescribed, foreign.
#include <windows.h>

#include <new>
#include <stdexcept>
#include <string>

#include "app.h"
#include "dialog.h"
#include "format.h"
#include "message_map.h"
#include "resource.h"

namespace {

class BoundaryDlg : public win32::Dialog {
public:
    BoundaryDlg() : win32::Dialog(IDD_FORMAT_DIALOG) {}

protected:
    void DoDataExchange(win32::DataExchange& dx) override { win32::DDX_Text(dx, IDC_TEXT_EDIT, text_); }

    BOOL OnInitDialog() override {
        win32::Dialog::OnInitDialog();
        SetWindowTextW(GetSafeHwnd(), L"boundary");
        return TRUE;
    }

    void OnRaise() {
        UpdateData(TRUE);
        if (text_ == u"oom") throw std::bad_alloc();
        if (text_ == u"length") throw TextTooLongError();
        if (text_ == u"described") throw std::runtime_error("描述过的错误");
        if (text_ == u"undescribed") throw std::runtime_error("");
        throw 42;
    }

    PW_BEGIN_MESSAGE_MAP(win32::Dialog)
        PW_ON_BN_CLICKED(IDC_FORMAT_QQZONE, OnRaise)
    PW_END_MESSAGE_MAP()

private:
    std::u16string text_;
};

class BoundaryApp : public win32::App {
protected:
    BOOL InitInstance() override {
        BoundaryDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;
    }
};

BoundaryApp theBoundaryApp;

}  // namespace
