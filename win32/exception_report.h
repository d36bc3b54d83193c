// The one place where exceptions stop: they become the message box the user sees.
#pragma once

#include <windows.h>

#include <exception>

namespace win32 {

// Shows the exception in a message box captioned with the application name:
// out of memory as "内存不足。" (system-modal, exclamation); a length failure
// as the system's description of E_INVALIDARG; anything else as its own
// description, or "出现内部应用程序错误。" when it has none. `icon` is the
// icon for all but out of memory.
void ReportException(std::exception_ptr error, UINT icon = MB_ICONSTOP);

}  // namespace win32
