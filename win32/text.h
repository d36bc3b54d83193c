// Conversions between the program's UTF-16 text and the Win32 wide type, and
// from UTF-8 resource data.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace win32 {

// wchar_t is UTF-16 on Windows, so these are copies, not conversions.
inline std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string Utf16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

std::wstring WideFromUtf8(std::string_view utf8);

// A window's whole text: its length first, then the text, cut at the first U+0000.
std::wstring WindowText(HWND window);

}  // namespace win32
