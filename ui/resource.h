// Resource identifiers shared by the dialog, the start-up and the resource scripts.
#pragma once

#define IDD_FORMAT_DIALOG 102
#define IDC_TEXT_EDIT 1000
#define IDC_FORMAT_QQZONE 1001
#define IDC_FORMAT_BLOG 1002
#define IDC_PROMO_LINK 1004
#define IDI_APP_ICON 128
