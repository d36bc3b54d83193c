// Writing on Windows, straight on the handles; text for the user goes to a
// console as wide characters.
#include "io.h"

#include <algorithm>

#include <windows.h>

#include "win32_error.h"

namespace pennwick::cli {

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

// The bytes of a character a piece cut off, per stream, until the next piece.
std::string g_unfinished[2];

// How many of the last bytes of `utf8` begin a character they do not finish.
std::size_t UnfinishedTail(std::string_view utf8) {
    for (std::size_t back = 1; back <= 3 && back <= utf8.size(); ++back) {
        const auto c = static_cast<unsigned char>(utf8[utf8.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needs > back ? back : 0;
    }
    return 0;
}

void WriteConsole(HANDLE console, std::string& unfinished, std::string_view piece) {
    std::string utf8 = std::move(unfinished);
    utf8.append(piece);
    const std::size_t tail = UnfinishedTail(utf8);
    unfinished = utf8.substr(utf8.size() - tail);
    utf8.resize(utf8.size() - tail);
    const std::wstring wide = Widen(utf8);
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

void WriteStandardOutput(std::string_view bytes) { WriteHandle(GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

DeviceOutput::DeviceOutput(const std::filesystem::path& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) throw IoError("cannot open for writing: " + Reason(GetLastError()));
}

DeviceOutput::~DeviceOutput() { CloseHandle(handle_); }

void DeviceOutput::Write(std::string_view bytes) { WriteHandle(handle_, bytes); }

void WriteText(Stream stream, std::string_view utf8) {
    const HANDLE handle = GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsole(handle, g_unfinished[stream == Stream::Output ? 0 : 1], utf8);
    } else {
        WriteHandle(handle, utf8);
    }
}

void PrepareStandardStreams() {}  // the handles are used as they are, without the C library's text mode

}  // namespace pennwick::cli
