/*
 * Runs a dialog that reformats the text of its edit box in place, for QQ Zone or for a blog. Both
 * handlers read the box into m_strText, replace that with the formatter's result and write it
 * back, with DoDataExchange tying the member to the box. One icon serves the window, its minimised
 * painting and the drag cursor.
 */
#include "pennwick_dlg.h"

#include "app.h"
#include "format.h"
#include "link_settings.h"
#include "paint_scope.h"
#include "resource.h"
#include "rich_copy.h"

// LoadIconW returns a shared icon, so it must not be destroyed here.
CPennwickDlg::CPennwickDlg(HWND parent)
    : win32::Dialog(IDD_FORMAT_DIALOG, parent),
      m_hIcon(LoadIconW(win32::App::ResourceHandle(), MAKEINTRESOURCEW(IDI_APP_ICON))) {}

void CPennwickDlg::DoDataExchange(win32::DataExchange& dx) {
    win32::DDX_Text(dx, IDC_TEXT_EDIT, m_strText);
}

BOOL CPennwickDlg::OnInitDialog() {
    win32::Dialog::OnInitDialog();
    const HWND self = GetSafeHwnd();
    SendMessageW(self, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(self, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    SetDlgItemTextW(self, IDC_PROMO_LINK, PENNWICK_LINK_CAPTION);
    // The edit's default entry limit (32,767 characters; 30,000 under Wine)
    // would cut a pasted article; 0 lifts it to the maximum.
    SendDlgItemMessageW(self, IDC_TEXT_EDIT, EM_SETLIMITTEXT, 0, 0);
    AttachRichCopy(GetDlgItem(self, IDC_TEXT_EDIT));
    return TRUE;
}

// Minimised, the window shows the icon centred in its client area.
void CPennwickDlg::OnPaint() {
    const HWND self = GetSafeHwnd();
    if (!IsIconic(self)) {
        win32::Dialog::OnPaint();
        return;
    }
    const win32::PaintScope paint(self);
    const HDC dc = paint.dc();
    SendMessageW(self, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(self, &rect);
    // Adding 1 rounds an odd remainder up: width 37 less icon 32 leaves 5, so x is 6 / 2 = 3.
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
}

HCURSOR CPennwickDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CPennwickDlg::OnFormatQQZone() {
    // Without this read, stale text would be formatted and written over the user's edits.
    UpdateData(TRUE);
    m_strText = pennwick::FormatForQQZone(m_strText);
    UpdateData(FALSE);
}

void CPennwickDlg::OnFormatBlog() {
    // The input is whatever the box holds now, including the result of an earlier format.
    UpdateData(TRUE);
    m_strText = pennwick::FormatForBlog(m_strText);
    UpdateData(FALSE);
}
