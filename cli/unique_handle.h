// Windows handles closed exactly once: files and devices (CloseHandle), and
// directory searches (FindClose).
#pragma once

#include <utility>

#include <windows.h>

namespace pennwick::cli {

namespace detail {
struct CloseFile {
    bool operator()(HANDLE handle) const { return CloseHandle(handle) != 0; }
};
struct CloseSearch {
    bool operator()(HANDLE handle) const { return FindClose(handle) != 0; }
};
}  // namespace detail

template <class Closer>
class BasicUniqueHandle {
public:
    BasicUniqueHandle() = default;
    explicit BasicUniqueHandle(HANDLE handle) : handle_(handle) {}
    BasicUniqueHandle(BasicUniqueHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    BasicUniqueHandle& operator=(BasicUniqueHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~BasicUniqueHandle() { Close(); }
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes now; false when closing failed (a late write error shows here).
    bool Close() { return !valid() || Closer()(std::exchange(handle_, INVALID_HANDLE_VALUE)); }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

using UniqueHandle = BasicUniqueHandle<detail::CloseFile>;
using UniqueSearch = BasicUniqueHandle<detail::CloseSearch>;

}  // namespace pennwick::cli
