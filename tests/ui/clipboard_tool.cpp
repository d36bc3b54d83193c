// Sets, reads and holds the clipboard for the command-line tests under Wine,
// as another program would:
//
//   clipboard_tool set FILE             FILE's UTF-8 text as CF_UNICODETEXT alone
//   clipboard_tool set-html FILE        an "HTML Format" alone (FILE's bytes), no text
//   clipboard_tool get TEXT HTML        CF_UNICODETEXT to TEXT in UTF-8 and "HTML Format" to HTML,
//                                       each file written only where the format is there
//   clipboard_tool formats              the formats it holds, one number a line, none rendered
//   clipboard_tool hold                 holds it open, prints "held", lets go at a line on standard input
//   clipboard_tool stall FILE           offers FILE's text rendered on request, prints "ready", and
//                                       answers no request until a line on standard input; then
//                                       renders it and ends
//   clipboard_tool render FILE hold MS  offers FILE's text rendered on request; once it is rendered,
//   clipboard_tool render FILE copy NEW opens the clipboard the moment the reader closes it and holds it
//                                       MS milliseconds, or copies NEW's text there; exits 0 if that came
//                                       before anyone else wrote to it, 4 if not
//   clipboard_tool keep                 stays, keeping Wine's clipboard manager in this process for the
//                                       session (see wine-test.sh)
// Exit status 3: the clipboard would not open.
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

std::wstring TextOf(const wchar_t* path) {
    const std::string bytes = ReadFile(path);
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return text;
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

bool PutText(const std::wstring& text) { return Put(CF_UNICODETEXT, text.data(), text.size() * sizeof(wchar_t)); }

HWND MessageWindow(WNDPROC procedure = DefWindowProcW) {
    const HWND window = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (procedure != DefWindowProcW) SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    return window;
}

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Offers CF_UNICODETEXT for `owner` to render on request.
bool Offer(HWND owner) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, nullptr);
    CloseClipboard();
    return true;
}

// render: what the owner renders, and what is done once it has.
struct Render {
    std::wstring text;
    bool copy = false;       // copy `next` there, rather than hold it
    DWORD holdMs = 0;
    std::wstring next;
    DWORD sequence = 0;      // the clipboard's number once the text was offered
    DWORD mainThread = 0;
    bool first = false;      // came before anyone else wrote
} render;

// Opens the clipboard as soon as whoever asked for the text closes it.
DWORD WINAPI AfterRender(void*) {
    const HWND window = MessageWindow();
    while (!OpenClipboard(window)) Sleep(0);
    render.first = GetClipboardSequenceNumber() == render.sequence;
    if (render.copy) {
        EmptyClipboard();
        PutText(render.next);
    } else {
        Sleep(render.holdMs);
    }
    CloseClipboard();
    PostThreadMessageW(render.mainThread, WM_QUIT, 0, 0);
    return 0;
}

LRESULT CALLBACK RenderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RENDERFORMAT && wParam == CF_UNICODETEXT) {
        PutText(render.text);
        static bool started = false;
        if (!started) CloseHandle(CreateThread(nullptr, 0, AfterRender, nullptr, 0, nullptr));
        started = true;
        return 0;
    }
    if (message == WM_RENDERALLFORMATS) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

// stall: renders the text when at last asked.
LRESULT CALLBACK StallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RENDERFORMAT && wParam == CF_UNICODETEXT) {
        PutText(render.text);
        return 0;
    }
    if (message == WM_RENDERALLFORMATS) {
        if (OpenClipboard(window)) {
            if (GetClipboardOwner() == window) PutText(render.text);
            CloseClipboard();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    const UINT html = RegisterClipboardFormatW(L"HTML Format");
    if (command == L"stall" && argc == 3) {
        render.text = TextOf(argv[2]);
        const HWND owner = MessageWindow(StallProc);
        if (!Offer(owner)) return 3;
        Say("ready");
        char line[16];
        std::fgets(line, sizeof line, stdin);  // looks at no message meanwhile
        // Answers what waited, and renders the text as the owner goes.
        PumpMessages();
        DestroyWindow(owner);
        return 0;
    }
    if (command == L"keep" && argc == 2) {
        const HWND window = MessageWindow();
        if (!OpenClipboard(window)) return 3;
        CloseClipboard();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        return 0;
    }
    if (command == L"render" && argc == 5) {
        render.text = TextOf(argv[2]);
        render.copy = std::wstring(argv[3]) == L"copy";
        if (render.copy) render.next = TextOf(argv[4]);
        else render.holdMs = static_cast<DWORD>(_wtoi(argv[4]));
        render.mainThread = GetCurrentThreadId();
        if (!Offer(MessageWindow(RenderProc))) return 3;
        render.sequence = GetClipboardSequenceNumber();
        Say("ready");
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        return render.first ? 0 : 4;
    }
    const HWND owner = MessageWindow();
    if (!OpenClipboard(owner)) return 3;
    bool ok = true;
    if (command == L"hold" && argc == 2) {
        Say("held");
        char line[16];
        std::fgets(line, sizeof line, stdin);
    } else if ((command == L"set" || command == L"set-html") && argc == 3) {
        EmptyClipboard();
        if (command == L"set-html") {
            const std::string bytes = ReadFile(argv[2]);
            ok = Put(html, bytes.data(), bytes.size());
        } else {
            ok = PutText(TextOf(argv[2]));
        }
    } else if (command == L"formats" && argc == 2) {
        for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
            std::printf("%u\n", format);
        }
    } else if (command == L"get" && argc == 4) {
        if (const HANDLE text = GetClipboardData(CF_UNICODETEXT)) {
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
            WriteFile(argv[3], std::string(bytes, strnlen(bytes, GlobalSize(data))));
            GlobalUnlock(data);
        }
    } else {
        std::fprintf(stderr, "usage: clipboard_tool set FILE | set-html FILE | get TEXT HTML | formats | hold | "
                             "stall FILE | render FILE hold MS | render FILE copy NEW | keep\n");
        ok = false;
    }
    CloseClipboard();
    DestroyWindow(owner);
    return ok ? 0 : 2;
}
