#include "clipboard.h"

#include <cstring>

#include "html.h"

namespace win32 {
namespace {

// Global memory holding `bytes` and a zero after them, for SetClipboardData,
// which takes it over when it succeeds.
class ClipboardMemory {
public:
    explicit ClipboardMemory(const void* bytes, std::size_t size)
        : memory_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + sizeof(wchar_t))) {
        if (memory_ == nullptr) return;
        std::memcpy(GlobalLock(memory_), bytes, size);
        GlobalUnlock(memory_);
    }
    ~ClipboardMemory() {
        if (memory_ != nullptr) GlobalFree(memory_);
    }
    ClipboardMemory(const ClipboardMemory&) = delete;
    ClipboardMemory& operator=(const ClipboardMemory&) = delete;

    bool GiveTo(UINT format) {
        if (memory_ == nullptr || SetClipboardData(format, memory_) == nullptr) return false;
        memory_ = nullptr;
        return true;
    }

private:
    HGLOBAL memory_;  // owned until the clipboard takes it
};

}  // namespace

bool SetClipboardTextAndHtml(HWND owner, std::wstring_view text, std::string_view fragment) {
    const std::string html = pennwick::WindowsClipboardHtml(fragment);
    ClipboardMemory unicode(text.data(), text.size() * sizeof(wchar_t));
    ClipboardMemory rich(html.data(), html.size());
    if (!OpenClipboard(owner)) return false;
    const bool done = EmptyClipboard() && unicode.GiveTo(CF_UNICODETEXT) &&
                      rich.GiveTo(RegisterClipboardFormatW(L"HTML Format"));
    CloseClipboard();
    return done;
}

}  // namespace win32
