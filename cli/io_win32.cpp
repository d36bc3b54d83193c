// Reading and writing on Windows, straight on the handles; text for the user
// goes to a console as wide characters.
#include "io.h"

#include <algorithm>

#include <windows.h>

#include "win32_error.h"

namespace pennwick::cli {
namespace {

// A handle opened here and closed on leaving.
struct OpenedHandle {
    HANDLE handle;
    ~OpenedHandle() { CloseHandle(handle); }
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::string ReadHandle(HANDLE handle) {
    std::string bytes;
    LARGE_INTEGER size;
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) && size.QuadPart > 0) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart) + 1);
    } else {
        bytes.resize(65536);
    }
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) bytes.resize(bytes.size() * 2);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - used, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(handle, bytes.data() + used, want, &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) break;  // the writing end closed: the end of the input
            throw IoError("read failed: " + Reason(error));
        }
        if (got == 0) break;
        used += got;
    }
    bytes.resize(used);
    return bytes;
}

void WriteHandle(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), want, &written, nullptr)) {
            throw IoError("write failed: " + Reason(GetLastError()));
        }
        bytes.remove_prefix(written);
    }
}

namespace {

void WriteConsole(HANDLE console, std::string_view utf8) {
    const std::wstring wide = Widen(std::string(utf8));
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        // Pieces a console takes at once, never splitting a surrogate pair.
        std::size_t n = std::min<std::size_t>(rest.size(), 8192);
        if (n < rest.size() && IS_HIGH_SURROGATE(rest[n - 1])) --n;
        DWORD written = 0;
        if (!WriteConsoleW(console, rest.data(), static_cast<DWORD>(n), &written, nullptr) || written == 0) {
            throw IoError("write failed: " + Reason(GetLastError()));
        }
        rest.remove_prefix(written);
    }
}

}  // namespace

std::string ReadPath(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IoError("is a directory");
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw IoError("cannot read: " + Reason(GetLastError()));
    OpenedHandle opened{file};
    return ReadHandle(file);
}

std::string ReadStandardInput() { return ReadHandle(GetStdHandle(STD_INPUT_HANDLE)); }

void WriteStandardOutput(std::string_view bytes) { WriteHandle(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

void WriteStraight(const std::filesystem::path& path, std::string_view bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw IoError("cannot open for writing: " + Reason(GetLastError()));
    OpenedHandle opened{file};
    WriteHandle(file, bytes);
}

void WriteText(Stream stream, std::string_view utf8) {
    const HANDLE handle = GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsole(handle, utf8);
    } else {
        WriteHandle(handle, utf8);
    }
}

void PrepareStandardStreams() {}  // the handles are used as they are, without the C library's text mode

}  // namespace pennwick::cli
