/*
 * Turns an exception into one message box. ReportException rethrows it to sort it by type, the
 * text goes to Show, and the boundary picks the icon. An outer try catches a failure while that
 * text is being built.
 */
#include "exception_report.h"

#include <new>
#include <stdexcept>
#include <string>

#include "app.h"
#include "text.h"

namespace win32 {
namespace {

constexpr wchar_t kOutOfMemory[] = L"内存不足。";
constexpr wchar_t kInternalError[] = L"出现内部应用程序错误。";

std::wstring SystemDescription(HRESULT status) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer, length);
    // FormatMessageW allocated the buffer, so it is freed once copied. If the lookup failed,
    // length is 0 and the empty text makes Show use kInternalError.
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return text;
}

void Show(const wchar_t* text, UINT style) {
    MessageBoxW(App::MainWindowHandle(), *text != L'\0' ? text : kInternalError, App::Name().c_str(), style);
}

void ShowOutOfMemory(Boundary boundary) {
    Show(kOutOfMemory, boundary == Boundary::DataExchange ? MB_ICONEXCLAMATION : MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
}

}  // namespace

void ReportException(std::exception_ptr error, Boundary boundary) noexcept {
    const UINT icon = boundary == Boundary::DataExchange ? MB_ICONEXCLAMATION : MB_ICONSTOP;
    try {
        try {
            // Rethrowing recovers the type. The two specific handlers must stand before
            // std::exception, their base, which would otherwise take both.
            std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            ShowOutOfMemory(boundary);
        } catch (const std::length_error&) {
            Show(SystemDescription(E_INVALIDARG).c_str(), icon);
        } catch (const std::exception& e) {
            Show(WideFromUtf8(e.what()).c_str(), icon);
        } catch (...) {
            // Nothing describes this object, so the empty text selects kInternalError.
            Show(L"", icon);
        }
    } catch (...) {
        // Building the message failed, which only running out of memory does.
        ShowOutOfMemory(boundary);
    }
}

}  // namespace win32
