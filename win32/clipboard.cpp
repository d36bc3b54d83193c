#include "clipboard.h"

#include <cstdio>
#include <cstring>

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

std::string ClipboardHtml(std::string_view fragment) {
    constexpr const char* kHeader =
        "Version:0.9\r\nStartHTML:%010u\r\nEndHTML:%010u\r\nStartFragment:%010u\r\nEndFragment:%010u\r\n";
    const std::string before = "<html><head><meta charset=\"utf-8\"></head><body>\r\n<!--StartFragment-->";
    const std::string after = "<!--EndFragment-->\r\n</body></html>\r\n";
    char header[160];
    const auto headerSize = static_cast<std::size_t>(std::snprintf(header, sizeof header, kHeader, 0u, 0u, 0u, 0u));
    const std::size_t startFragment = headerSize + before.size();
    const std::size_t endFragment = startFragment + fragment.size();
    const auto offset = [](std::size_t n) { return static_cast<unsigned>(n); };
    std::snprintf(header, sizeof header, kHeader, offset(headerSize), offset(endFragment + after.size()),
                  offset(startFragment), offset(endFragment));
    return std::string(header, headerSize) + before + std::string(fragment) + after;
}

bool SetClipboardTextAndHtml(HWND owner, std::wstring_view text, std::string_view fragment) {
    const std::string html = ClipboardHtml(fragment);
    ClipboardMemory unicode(text.data(), text.size() * sizeof(wchar_t));
    ClipboardMemory rich(html.data(), html.size());
    if (!OpenClipboard(owner)) return false;
    const bool done = EmptyClipboard() && unicode.GiveTo(CF_UNICODETEXT) &&
                      rich.GiveTo(RegisterClipboardFormatW(L"HTML Format"));
    CloseClipboard();
    return done;
}

}  // namespace win32
