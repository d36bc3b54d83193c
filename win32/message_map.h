// Message maps as short if-chains with typed handlers:
//
//   PW_BEGIN_MESSAGE_MAP(win32::Dialog)
//       PW_ON_WM_PAINT(OnPaint)
//       PW_ON_BN_CLICKED(IDC_FORMAT_QQZONE, OnFormatQQZone)
//   PW_END_MESSAGE_MAP()
//
// A message no entry takes goes on to the base class's map. The same macros
// serve dialogs and the application object.
#pragma once

#include <windows.h>

#define PW_BEGIN_MESSAGE_MAP(BaseClass)                                                        \
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)    \
        override {                                                                             \
        using MapBase = BaseClass;

#define PW_ON_WM_PAINT(handler)   \
    if (message == WM_PAINT) {    \
        handler();                \
        result = 0;               \
        return true;              \
    }

#define PW_ON_WM_QUERYDRAGICON(handler)                  \
    if (message == WM_QUERYDRAGICON) {                   \
        result = reinterpret_cast<LRESULT>(handler());   \
        return true;                                     \
    }

#define PW_ON_BN_CLICKED(id, handler)                                                        \
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == (id)) {  \
        handler();                                                                           \
        result = 0;                                                                          \
        return true;                                                                         \
    }

// A command from a menu, an accelerator or SendMessage (notification code 0, no control).
#define PW_ON_COMMAND(id, handler)                                                              \
    if (message == WM_COMMAND && HIWORD(wParam) == 0 && LOWORD(wParam) == (id) && lParam == 0) {  \
        handler();                                                                              \
        result = 0;                                                                             \
        return true;                                                                            \
    }

#define PW_END_MESSAGE_MAP()                                                  \
    return MapBase::ProcessWindowMessage(message, wParam, lParam, result);   \
    }
