// The process's one shell manager: holds the shell's memory allocator for
// shell list and tree controls. Created before the main dialog, deleted after.
#pragma once

#include <objidl.h>

namespace win32 {

class ShellManager {
public:
    // Throws std::invalid_argument when a shell manager exists already or the
    // shell's allocator cannot be had.
    ShellManager();
    ~ShellManager();
    ShellManager(const ShellManager&) = delete;
    ShellManager& operator=(const ShellManager&) = delete;

private:
    IMalloc* malloc_ = nullptr;  // owned: released by the destructor
};

}  // namespace win32
