// Win32 error codes in words, and UTF-8 to and from the system's wide strings.
#include "win32_error.h"

namespace pennwick::cli {

std::wstring Widen(const std::string& utf8) {
    // The conversion call fails on a length of 0, so empty text is answered before it.
    if (utf8.empty()) return {};
    // This call only measures. As the length is given, no terminating null is counted, and n is
    // exactly the size of the result. With flags 0, malformed bytes become U+FFFD instead of
    // failing the call.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

std::string Reason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return "No such file or directory";
        case ERROR_ACCESS_DENIED: return "Permission denied";
        case ERROR_DIRECTORY: return "Not a directory";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "No space left on device";
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED: return "Broken pipe";
        case ERROR_SHARING_VIOLATION: return "in use by another program";
        default: break;
    }
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the cast pointer, so LocalFree
    // has to release it, after message has its copy. Inserts are ignored because no arguments are
    // passed for them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n ? std::wstring(text, n) : L"error " + std::to_wstring(error);
    LocalFree(text);
    // System texts usually end in a full stop and a line break; these go, from the back, so that
    // the reason fits inside a longer message.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.pop_back();
    }
    return Narrow(message);
}

Attempt AttemptRefused(DWORD error) {
    // Only these two codes mean that the name exists already; any other refusal is a plain
    // failure. The reason is filled in either way.
    const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return {taken ? Attempt::NameTaken : Attempt::Failed, Reason(error)};
}

}  // namespace pennwick::cli
