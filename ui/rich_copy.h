// The text box's copy and cut, which put the HTML form of the selection on
// the clipboard beside its text, so that a layout pasted into a rich-text
// editor keeps its indents and its title's place.
#pragma once

#include <windows.h>

// Takes over WM_COPY and WM_CUT of `edit` (an edit control) for its life;
// everything else goes to the edit as before.
void AttachRichCopy(HWND edit);
