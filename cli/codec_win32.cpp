// Multi-byte conversions through the Windows code-page functions. They report
// that a text is invalid but not where, so errors carry no offset here.
#include "codec.h"

#include <windows.h>

#include <climits>

namespace {

UINT CodePage(MultiByte encoding) { return encoding == MultiByte::Utf8 ? CP_UTF8 : 54936; }

int CheckedSize(std::size_t n) {
    if (n > INT_MAX) throw std::length_error("text too long for the Windows converters");
    return static_cast<int>(n);
}

}  // namespace

std::u16string DecodeMultiByte(std::string_view bytes, MultiByte encoding) {
    if (bytes.empty()) return {};
    const int size = CheckedSize(bytes.size());
    const int length = MultiByteToWideChar(CodePage(encoding), MB_ERR_INVALID_CHARS, bytes.data(),
                                           size, nullptr, 0);
    if (length == 0) throw DecodeError(std::nullopt);
    std::u16string text(static_cast<std::size_t>(length), u'\0');
    MultiByteToWideChar(CodePage(encoding), MB_ERR_INVALID_CHARS, bytes.data(), size,
                        reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

std::string EncodeMultiByte(std::u16string_view text, MultiByte encoding) {
    if (text.empty()) return {};
    const int size = CheckedSize(text.size());
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = WideCharToMultiByte(CodePage(encoding), 0, wide, size, nullptr, 0, nullptr,
                                           nullptr);
    if (length == 0) throw std::runtime_error("text cannot be encoded");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CodePage(encoding), 0, wide, size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}
