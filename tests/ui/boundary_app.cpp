// A test program on the real dialog template whose button 1001 raises what
// the text box names, to show the exception boundary of the window layer:
// oom, length, described, undescribed, foreign; exchange-oom and
// exchange-length fail while the text is read; link-oom makes the next
// allocation fail, which the link's painting meets first.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "app.h"
#include "dialog.h"
#include "format.h"
#include "message_map.h"
#include "resource.h"

namespace {

std::atomic<bool> g_failNextAllocation{false};

}  // namespace

void* operator new(std::size_t size) {
    if (g_failNextAllocation.exchange(false)) throw std::bad_alloc();
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class BoundaryDlg : public win32::Dialog {
public:
    BoundaryDlg() : win32::Dialog(IDD_FORMAT_DIALOG) {}

protected:
    void DoDataExchange(win32::DataExchange& dx) override {
        win32::DDX_Text(dx, IDC_TEXT_EDIT, text_);
        if (text_ == u"exchange-oom") throw std::bad_alloc();
        if (text_ == u"exchange-length") throw pennwick::TextTooLongError();
    }

    BOOL OnInitDialog() override {
        win32::Dialog::OnInitDialog();
        SetWindowTextW(GetSafeHwnd(), L"boundary");
        return TRUE;
    }

    void OnRaise() {
        if (!UpdateData(TRUE)) return;
        if (text_ == u"link-oom") {
            g_failNextAllocation = true;
            InvalidateRect(GetDlgItem(GetSafeHwnd(), IDC_PROMO_LINK), nullptr, TRUE);
            return;
        }
        if (text_ == u"oom") throw std::bad_alloc();
        if (text_ == u"length") throw pennwick::TextTooLongError();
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
