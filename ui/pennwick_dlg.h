// The main window: a text box, two buttons that lay its text out for posting,
// and the link line.
#pragma once

#include <windows.h>

#include <string>

#include "dialog.h"
#include "message_map.h"
#include "resource.h"

class CPennwickDlg : public win32::Dialog {
public:
    explicit CPennwickDlg(HWND parent = nullptr);

protected:
    void DoDataExchange(win32::DataExchange& dx) override;
    BOOL OnInitDialog() override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnFormatQQZone();
    void OnFormatBlog();

    PW_BEGIN_MESSAGE_MAP(win32::Dialog)
        PW_ON_WM_PAINT(OnPaint)
        PW_ON_WM_QUERYDRAGICON(OnQueryDragIcon)
        PW_ON_BN_CLICKED(IDC_FORMAT_QQZONE, OnFormatQQZone)
        PW_ON_BN_CLICKED(IDC_FORMAT_BLOG, OnFormatBlog)
    PW_END_MESSAGE_MAP()

private:
    HICON m_hIcon;  // the application's shared icon: never destroyed
    std::u16string m_strText;
};
