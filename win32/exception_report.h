// The one place where exceptions stop: they become the message box the user sees.
#pragma once

#include <windows.h>

#include <exception>

namespace win32 {

// Where an exception was stopped, which decides how its box looks.
enum class Boundary {
    WindowProcedure,  // out of memory system-modal; everything else with the stop icon
    DataExchange,     // every box with the exclamation icon, none system-modal
};

// Shows the exception in a message box captioned with the application name:
// out of memory as "内存不足。"; a length failure as the system's description
// of E_INVALIDARG; anything else as its own description, or
// "出现内部应用程序错误。" when it has none.
void ReportException(std::exception_ptr error, Boundary boundary) noexcept;

// Runs a window procedure's handler; an exception stops here, is reported,
// and the message gets `failed` as its answer.
template <typename Handler>
auto GuardWindowProcedure(Handler&& handler, decltype(handler()) failed) noexcept -> decltype(handler()) {
    try {
        return handler();
    } catch (...) {
        ReportException(std::current_exception(), Boundary::WindowProcedure);
        return failed;
    }
}

}  // namespace win32
