#include "data_exchange.h"

#include "text.h"

namespace win32 {

void DDX_Text(DataExchange& dx, int controlId, std::u16string& value) {
    const HWND control = GetDlgItem(dx.dialog, controlId);
    if (dx.saving) {
        value = Utf16(WindowText(control));
        return;
    }
    const std::wstring text = Wide(value);
    if (text.size() <= 255) {
        wchar_t shown[257];
        const int n = GetWindowTextW(control, shown, 257);
        if (static_cast<std::size_t>(n) == text.size() && text.compare(0, text.size(), shown, n) == 0) {
            return;
        }
    }
    SetWindowTextW(control, text.c_str());
}

}  // namespace win32
