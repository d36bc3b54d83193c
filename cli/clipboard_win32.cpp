// --clipboard on Windows: the text on the clipboard laid out in place and put
// back as the plain text and its HTML form, so that a shortcut does the whole
// job without a window.
#include "clipboard_text.h"

#include <windows.h>

#include <memory>

#include "clipboard.h"
#include "common.h"
#include "html.h"
#include "win32_error.h"

namespace pennwick::cli {
namespace {

// How long the owner of a text it renders only when asked is given to do so.
constexpr DWORD kRenderDeadline = 5000;  // milliseconds

constexpr char kInUse[] = "it is in use by another program";

// What a reading of the clipboard found.
struct Reading {
    bool opened = false;
    DWORD error = 0;     // why it would not open
    DWORD sequence = 0;  // its sequence number while it was open
    bool found = false;  // it held text
    std::wstring text;   // up to the first U+0000
};

DWORD WINAPI Read(void* parameter) {
    Reading& reading = *static_cast<Reading*>(parameter);
    if (!win32::OpenClipboardPatiently(nullptr)) {
        reading.error = GetLastError();
        return 0;
    }
    reading.opened = true;
    reading.sequence = GetClipboardSequenceNumber();
    // An owner that renders its text only now is asked for it here.
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            reading.text.assign(units, wcsnlen(units, GlobalSize(data) / sizeof(wchar_t)));
            GlobalUnlock(data);
            reading.found = true;
        }
    }
    CloseClipboard();
    return 0;
}

// The clipboard's text, read on a thread of its own: the owner of a text
// rendered on request may never answer, and the system asks it with no time
// limit.
Reading ReadClipboard() {
    auto reading = std::make_unique<Reading>();
    const HANDLE thread = CreateThread(nullptr, 0, Read, reading.get(), 0, nullptr);
    if (thread == nullptr) throw IoError("cannot be read: " + Reason(GetLastError()));
    const bool ended = WaitForSingleObject(thread, win32::kClipboardPatience + kRenderDeadline) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (!ended) {
        // The thread still waits with the clipboard open, and writes into
        // `reading` if the owner ever answers: both go when the process
        // ends, which this error leads to, and the system closes the
        // clipboard then, as the owner left it.
        reading.release();
        throw IoError("its owner did not give its text within " + std::to_string(kRenderDeadline / 1000) +
                      " seconds; left as it is");
    }
    if (!reading->opened) {
        throw IoError("cannot be opened: " +
                      (reading->error == ERROR_ACCESS_DENIED ? std::string(kInUse) : Reason(reading->error)));
    }
    if (!reading->found) throw IoError("holds no text");
    return std::move(*reading);
}

}  // namespace

void FormatClipboard(const DocumentSettings& settings) {
    const Reading reading = ReadClipboard();
    const std::wstring& text = reading.text;
    FormatOptions options = settings.options;
    options.lineBreak = ChooseLineBreak(settings.eol, text.find(L'\n') != std::wstring::npos,
                                        text.find(L'\r') != std::wstring::npos);
    const std::u16string result = Format(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()),
                                                             text.size()),
                                         settings.layout, options);
    const std::string html = ResultAsHtml(result, options.lineBreak);
    const std::wstring wide(result.begin(), result.end());
    // The clipboard takes data only from a window that owns it: a
    // message-only one, for the moment of the writing.
    const HWND owner = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (owner == nullptr) throw IoError("cannot be written: " + Reason(GetLastError()));
    // What another program put there since it was read is not overwritten.
    const win32::ClipboardWrite written = win32::SetClipboardTextAndHtml(owner, wide, html, reading.sequence);
    const DWORD error = GetLastError();
    DestroyWindow(owner);
    switch (written) {
        case win32::ClipboardWrite::Written: return;
        case win32::ClipboardWrite::InUse: throw IoError(std::string("cannot be written: ") + kInUse);
        case win32::ClipboardWrite::Changed: throw IoError("changed while it was being formatted; left as it is");
        case win32::ClipboardWrite::Failed: throw IoError("cannot be written: " + Reason(error));
    }
}

}  // namespace pennwick::cli
