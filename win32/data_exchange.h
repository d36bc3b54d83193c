// Moving values between a dialog's controls and its members.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

struct DataExchange {
    HWND dialog;
    bool saving;  // true: controls into members; false: members into controls
};

// Saving reads the control's whole text (its length first, then the text) up
// to the first U+0000. Loading writes the text, except that a text of at most
// 255 code units that the control already shows is left alone; into an edit
// control it is written as one step that the edit's undo (Ctrl+Z) takes back,
// and not at all where the edit shows that very text already, so that its
// undo still takes back the step before.
void DDX_Text(DataExchange& dx, int controlId, std::u16string& value);

}  // namespace win32
