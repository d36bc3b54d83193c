/*
 * Both functions ask Windows for a length, then fill a string of that size.
 */
#include "text.h"

#include <cwchar>

namespace win32 {

std::wstring WideFromUtf8(std::string_view utf8) {
    // MultiByteToWideChar treats a zero length as an error.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One extra place holds the terminator: "abc" needs 4.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(std::wcslen(text.c_str()));
    return text;
}

}  // namespace win32
