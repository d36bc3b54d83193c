// Writing on Windows, straight on the handles; whatever goes to a console
// goes as wide characters, since a console shows text, not bytes.
#include "io.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <windows.h>

#include "file_rules.h"
#include "io_win32.h"
#include "unique_handle.h"
#include "win32_error.h"

namespace pennwick::cli {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr UINT kGb18030 = 54936;

bool g_closed[3] = {};

int IndexOf(Stream stream) {
    switch (stream) {
        case Stream::Input: return 0;
        case Stream::Output: return 1;
        case Stream::Error: break;
    }
    return 2;
}

HANDLE HandleOf(Stream stream) {
    constexpr DWORD kIds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return GetStdHandle(kIds[IndexOf(stream)]);
}

// Whether `handle` writes to a console. Asking for its mode needs the right
// to read, which a console opened by name for writing (-o CON) lacks; such a
// handle still takes a write of no characters, which no other device does.
bool IsConsole(HANDLE handle) {
    DWORD mode;
    if (GetConsoleMode(handle, &mode)) return true;
    DWORD written;
    return GetFileType(handle) == FILE_TYPE_CHAR && WriteConsoleW(handle, L"", 0, &written, nullptr);
}

bool IsDisk(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

// How many of the last bytes of `bytes` begin a character they do not finish.
std::size_t UnfinishedTail(TextEncoding encoding, std::string_view bytes) {
    switch (encoding) {
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            std::size_t tail = bytes.size() % 2;
            if (bytes.size() >= 2 + tail) {  // a high surrogate waits for its pair
                const std::size_t at = bytes.size() - tail - 2;
                const auto high = static_cast<unsigned char>(bytes[encoding == TextEncoding::Utf16LE ? at + 1 : at]);
                if (high >= 0xD8 && high <= 0xDB) tail += 2;
            }
            return tail;
        }
        case TextEncoding::Gb18030: {
            // Pieces begin on a character, so the characters can be walked.
            std::size_t at = 0;
            while (at < bytes.size()) {
                const auto lead = static_cast<unsigned char>(bytes[at]);
                std::size_t length = 1;
                if (lead >= 0x81 && lead <= 0xFE) {
                    if (at + 1 >= bytes.size()) return bytes.size() - at;
                    const auto next = static_cast<unsigned char>(bytes[at + 1]);
                    length = next >= 0x30 && next <= 0x39 ? 4 : 2;
                }
                if (at + length > bytes.size()) return bytes.size() - at;
                at += length;
            }
            return 0;
        }
        default: break;
    }
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needs > back ? back : 0;
    }
    return 0;
}

std::wstring Decode(TextEncoding encoding, std::string_view bytes) {
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
        std::wstring wide(bytes.size() / 2, L'\0');
        for (std::size_t i = 0; i < wide.size(); ++i) {
            const auto first = static_cast<unsigned char>(bytes[2 * i]);
            const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
            wide[i] = static_cast<wchar_t>(encoding == TextEncoding::Utf16LE ? first | second << 8 : first << 8 | second);
        }
        return wide;
    }
    const UINT codePage = encoding == TextEncoding::Gb18030 ? kGb18030 : CP_UTF8;
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0) throw IoError("write failed: " + Reason(GetLastError()));
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return wide;
}

void WriteWide(HANDLE console, std::wstring_view rest) {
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

// Bytes in one encoding written to a console as the characters they hold,
// in pieces that may end inside a character; a byte-order mark in front is
// not shown.
class ConsoleText {
public:
    explicit ConsoleText(TextEncoding encoding) : encoding_(encoding) {}

    void Write(HANDLE console, std::string_view piece) {
        std::string bytes = std::move(unfinished_);
        bytes.append(piece);
        const std::string_view text = bytes;
        const std::size_t tail = UnfinishedTail(encoding_, text);
        std::wstring wide = Decode(encoding_, text.substr(0, text.size() - tail));
        unfinished_ = std::string(text.substr(text.size() - tail));
        if (!wide.empty() && std::exchange(first_, false) && wide.front() == 0xFEFF) wide.erase(0, 1);
        WriteWide(console, wide);
    }

private:
    TextEncoding encoding_;
    std::string unfinished_;  // the bytes of a character a piece cut off
    bool first_ = true;       // nothing shown yet
};

// What the console behind standard output and error has been sent of the
// text for the user.
ConsoleText g_text[2] = {ConsoleText(TextEncoding::Utf8), ConsoleText(TextEncoding::Utf8)};

// Which file `file` is, by the newer question, which a handle opened for
// writing alone may be asked. Its 32-bit volume serial (the one the older
// question gives) is the low part of the 64-bit one; 0 when not known.
std::optional<FileId> IdentityOf(HANDLE file) {
    FILE_ID_INFO identity;
    if (!GetFileInformationByHandleEx(file, FileIdInfo, &identity, sizeof identity)) return std::nullopt;
    std::uint64_t index;
    static_assert(sizeof identity.FileId.Identifier >= sizeof index);
    std::memcpy(&index, identity.FileId.Identifier, sizeof index);
    return FileId{static_cast<std::uint32_t>(identity.VolumeSerialNumber), index};
}

HANDLE OpenHandleOf(Stream stream) {
    if (g_closed[IndexOf(stream)]) throw IoError(kIsClosed);
    return HandleOf(stream);
}

}  // namespace

void WriteHandle(HANDLE handle, std::string_view bytes, const char* failure) {
    while (!bytes.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), want, &written, nullptr)) {
            throw IoError(std::string(failure) + ": " + Reason(GetLastError()));
        }
        bytes.remove_prefix(written);
    }
}

std::optional<FileStamp> StampOf(HANDLE file) {
    const auto join = [](DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; };
    FileStamp stamp;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info)) {
        stamp.id = {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow)};
        stamp.links = info.nNumberOfLinks;
        stamp.size = join(info.nFileSizeHigh, info.nFileSizeLow);
        stamp.modified = static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime,
                                                        info.ftLastWriteTime.dwLowDateTime));
        // The time of change catches a write whose time of last write was
        // set back, a change of permissions and a new hard link.
        FILE_BASIC_INFO basic;
        if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
            stamp.changed = basic.ChangeTime.QuadPart;
        }
        return stamp;
    }
    // Some handles answer the questions one at a time only (under Wine, one
    // the program was handed by a POSIX shell).
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        return std::nullopt;
    }
    stamp.id = IdentityOf(file).value_or(FileId{});
    stamp.links = standard.NumberOfLinks;
    stamp.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    stamp.modified = basic.LastWriteTime.QuadPart;
    stamp.changed = basic.ChangeTime.QuadPart;
    return stamp;
}

void PrepareStandardStreams() {
    // The handles are used as they are, without the C library's text mode. A
    // stream the program was started without stays closed: nothing the
    // program opens takes its place.
    for (Stream stream : {Stream::Input, Stream::Output, Stream::Error}) {
        const HANDLE handle = HandleOf(stream);
        g_closed[IndexOf(stream)] =
            handle == nullptr || handle == INVALID_HANDLE_VALUE ||
            (GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE);
    }
}

bool IsClosed(Stream stream) { return g_closed[IndexOf(stream)]; }

struct HandedOutputWriter::Console {
    std::optional<ConsoleText> text;  // when the output is a console
};

HandedOutputWriter::HandedOutputWriter(HandedOutput output, TextEncoding encoding)
    : output_(output), console_(std::make_unique<Console>()) {
    const Stream stream = output_ == kStandardOutput ? Stream::Output : Stream::Error;
    if (!IsClosed(stream) && IsConsole(HandleOf(stream))) console_->text.emplace(encoding);
}

HandedOutputWriter::~HandedOutputWriter() = default;

void HandedOutputWriter::Write(std::string_view bytes) {
    const HANDLE handle = OpenHandleOf(output_ == kStandardOutput ? Stream::Output : Stream::Error);
    if (console_->text) {
        console_->text->Write(handle, bytes);
    } else {
        WriteHandle(handle, bytes);
    }
}

void WriteText(Stream stream, std::string_view utf8) {
    const HANDLE handle = OpenHandleOf(stream);
    if (IsConsole(handle)) {
        g_text[stream == Stream::Output ? 0 : 1].Write(handle, utf8);
    } else {
        WriteHandle(handle, utf8);
    }
}

std::optional<FileId> RegularFileOf(HandedOutput output) {
    const Stream stream = output == kStandardOutput ? Stream::Output : Stream::Error;
    if (g_closed[IndexOf(stream)]) return std::nullopt;
    const HANDLE handle = HandleOf(stream);
    if (!IsDisk(handle)) return std::nullopt;
    // A handle opened for writing alone may not be asked for its attributes,
    // but may for its identity.
    const std::optional<FileStamp> stamp = StampOf(handle);
    const std::optional<FileId> id = stamp ? stamp->id : IdentityOf(handle);
    if (!id || id->device == 0) return std::nullopt;  // the volume unknown: nothing to match
    return id;
}

std::optional<HandedOutput> HandedOutputNamedBy(const std::wstring& path) {
    const UniqueHandle named(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    for (HandedOutput output : {kStandardOutput, 2}) {
        const Stream stream = output == kStandardOutput ? Stream::Output : Stream::Error;
        if (g_closed[IndexOf(stream)]) continue;
        if (named.valid() && IsDisk(named.get())) {
            const std::optional<FileStamp> file = StampOf(named.get());
            const std::optional<FileId> written = RegularFileOf(output);
            if (file && written && file->id == *written) return output;
            continue;
        }
        // A console (CON, CONOUT$) is the one standard output or error writes
        // to, if that is a console: a process has one at most.
        if (!IsConsole(HandleOf(stream))) continue;
        const UniqueHandle console(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
        if (console.valid() && IsConsole(console.get())) return output;
    }
    return std::nullopt;
}

struct DeviceOutput::Device {
    UniqueHandle handle;
    std::optional<ConsoleText> console;
};

DeviceOutput::DeviceOutput(const std::wstring& path, TextEncoding encoding) : device_(std::make_unique<Device>()) {
    device_->handle = UniqueHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device_->handle.valid()) throw IoError("cannot open for writing: " + Reason(GetLastError()));
    if (IsConsole(device_->handle.get())) device_->console.emplace(encoding);
}

DeviceOutput::~DeviceOutput() = default;

void DeviceOutput::Write(std::string_view bytes) {
    const HANDLE handle = device_->handle.get();
    if (device_->console) {
        device_->console->Write(handle, bytes);
    } else {
        WriteHandle(handle, bytes);
    }
}

}  // namespace pennwick::cli
