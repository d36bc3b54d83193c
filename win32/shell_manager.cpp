/*
 * Holds the shell's allocator for one object at a time, with g_shellManager marking that it
 * exists.
 */
#include "shell_manager.h"

#include <shlobj.h>

#include <stdexcept>

namespace win32 {
namespace {

ShellManager* g_shellManager = nullptr;

}  // namespace

ShellManager::ShellManager() {
    if (g_shellManager != nullptr) throw std::invalid_argument("a shell manager exists already");
    if (FAILED(SHGetMalloc(&malloc_))) throw std::invalid_argument("the shell's allocator is not available");
    // Set last, because a constructor that throws runs no destructor to clear it.
    g_shellManager = this;
}

ShellManager::~ShellManager() {
    malloc_->Release();
    g_shellManager = nullptr;
}

}  // namespace win32
