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
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    return text;
}

void Show(const std::wstring& text, UINT style) {
    const std::wstring shown = text.empty() ? kInternalError : text;
    MessageBoxW(App::MainWindowHandle(), shown.c_str(), App::Name().c_str(), style);
}

}  // namespace

void ReportException(std::exception_ptr error, UINT icon) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        MessageBoxW(App::MainWindowHandle(), kOutOfMemory, App::Name().c_str(),
                    MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
    } catch (const std::length_error&) {
        Show(SystemDescription(E_INVALIDARG), icon);
    } catch (const std::exception& e) {
        Show(WideFromUtf8(e.what()), icon);
    } catch (...) {
        Show(std::wstring(), icon);
    }
}

}  // namespace win32
