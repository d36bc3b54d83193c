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

    bool Ready() const { return memory_ != nullptr; }

    bool GiveTo(UINT format) {
        if (memory_ == nullptr || SetClipboardData(format, memory_) == nullptr) return false;
        memory_ = nullptr;
        return true;
    }

private:
    HGLOBAL memory_;  // owned until the clipboard takes it
};

}  // namespace

bool OpenClipboardPatiently(HWND owner) {
    const DWORD start = GetTickCount();
    while (!OpenClipboard(owner)) {
        if (GetTickCount() - start >= kClipboardPatience) return false;  // the last try's error stands
        Sleep(10);
    }
    return true;
}

ClipboardWrite SetClipboardTextAndHtml(HWND owner, std::wstring_view text, std::string_view fragment,
                                       std::optional<DWORD> unchangedSince) {
    const std::string html = pennwick::WindowsClipboardHtml(fragment);
    ClipboardMemory unicode(text.data(), text.size() * sizeof(wchar_t));
    ClipboardMemory rich(html.data(), html.size());
    if (!unicode.Ready() || !rich.Ready()) return ClipboardWrite::Failed;
    if (!OpenClipboardPatiently(owner)) {
        return GetLastError() == ERROR_ACCESS_DENIED ? ClipboardWrite::InUse : ClipboardWrite::Failed;
    }
    ClipboardWrite outcome = ClipboardWrite::Written;
    if (unchangedSince && GetClipboardSequenceNumber() != *unchangedSince) {
        outcome = ClipboardWrite::Changed;
    } else if (!EmptyClipboard()) {
        outcome = ClipboardWrite::Failed;
    } else if (!unicode.GiveTo(CF_UNICODETEXT) || !rich.GiveTo(RegisterClipboardFormatW(L"HTML Format"))) {
        outcome = ClipboardWrite::Failed;
        const DWORD error = GetLastError();
        EmptyClipboard();  // not the text without its HTML
        SetLastError(error);
    }
    const DWORD error = GetLastError();
    CloseClipboard();
    SetLastError(error);
    return outcome;
}

}  // namespace win32
