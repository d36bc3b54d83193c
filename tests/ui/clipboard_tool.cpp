// Sets and reads the clipboard for the command-line tests under Wine:
//
//   clipboard_tool set FILE            FILE's UTF-8 text as CF_UNICODETEXT alone
//   clipboard_tool set-html FILE       an "HTML Format" alone (FILE's bytes), no text
//   clipboard_tool get TEXT HTML       CF_UNICODETEXT to TEXT in UTF-8 and "HTML Format" to HTML,
//                                      each file written only where the format is there
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A missing or unreadable file gives an empty string, the same as an empty file.
std::string ReadFile(const wchar_t* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const wchar_t* path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies size bytes into movable global memory and passes it to the clipboard, which must be open.
// The added zeroed bytes end the data for readers that look for a terminator: one UTF-16 unit
// takes 2 + 2 = 4 bytes.
bool Put(UINT format, const void* bytes, std::size_t size) {
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + sizeof(wchar_t));
    if (memory == nullptr) return false;
    CopyMemory(GlobalLock(memory), bytes, size);
    GlobalUnlock(memory);
    // On success the system owns the memory and it must not be freed here; after a failure it is
    // still ours.
    if (SetClipboardData(format, memory) != nullptr) return true;
    GlobalFree(memory);
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    const UINT html = RegisterClipboardFormatW(L"HTML Format");
    // EmptyClipboard makes the window given to OpenClipboard the owner, and SetClipboardData fails
    // when that is null, so a message-only window serves.
    const HWND owner = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // A clipboard another program holds open gives 3, apart from the 2 for wrong usage or a failed
    // set.
    if (!OpenClipboard(owner)) return 3;
    bool ok = true;
    if ((command == L"set" || command == L"set-html") && argc == 3) {
        const std::string bytes = ReadFile(argv[2]);
        EmptyClipboard();
        if (command == L"set-html") {
            ok = Put(html, bytes.data(), bytes.size());
        } else {
            const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
            std::wstring text(static_cast<std::size_t>(n), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
            ok = Put(CF_UNICODETEXT, text.data(), text.size() * sizeof(wchar_t));
        }
    } else if (command == L"get" && argc == 4) {
        if (const HANDLE text = GetClipboardData(CF_UNICODETEXT)) {
            // Copies up to the terminator while the memory is locked; the pointer is not valid
            // after GlobalUnlock.
            const std::wstring units(static_cast<const wchar_t*>(GlobalLock(text)));
            GlobalUnlock(text);
            const int n = WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()), nullptr, 0,
                                              nullptr, nullptr);
            std::string bytes(static_cast<std::size_t>(n), '\0');
            WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()), bytes.data(), n, nullptr,
                                nullptr);
            WriteFile(argv[2], bytes);
        }
        if (const HANDLE data = GetClipboardData(html)) {
            const char* bytes = static_cast<const char*>(GlobalLock(data));
            // GlobalSize can exceed what was stored, so the bytes end at the first zero, with the
            // size as the limit if there is none.
            WriteFile(argv[3], std::string(bytes, strnlen(bytes, GlobalSize(data))));
            GlobalUnlock(data);
        }
    } else {
        std::fprintf(stderr, "usage: clipboard_tool set FILE | set-html FILE | get TEXT HTML\n");
        ok = false;
    }
    CloseClipboard();
    DestroyWindow(owner);
    return ok ? 0 : 2;
}
