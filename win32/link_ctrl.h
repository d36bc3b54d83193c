// The hyperlink control: a button window of class "MFCLink" that draws its
// caption as an underlined link and opens its target through the shell.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace win32 {

class LinkCtrl {
public:
    // The initialisation-record message that makes a control a link and
    // hands it the link's tags (UTF-8 data and its length).
    static constexpr UINT kInitMessage = 0x037C;

    ~LinkCtrl();
    LinkCtrl(const LinkCtrl&) = delete;
    LinkCtrl& operator=(const LinkCtrl&) = delete;

    // Registers "MFCLink" as a copy of the system's button class, once.
    static void RegisterWindowClass();

    // Takes over `window` when its class is "MFCLink" (any case); the object
    // then answers the initialisation record with the link's tags.
    static std::unique_ptr<LinkCtrl> AttachIfLink(HWND window);

private:
    explicit LinkCtrl(HWND window);
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ReadInitData(const char* data, std::size_t length);
    void Paint();
    COLORREF TextColor() const;
    void Open();

    struct FontDeleter {
        void operator()(HFONT font) const { DeleteObject(font); }
    };

    HWND hwnd_;
    std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font_;  // underlined default GUI font
    std::wstring url_;
    std::wstring urlPrefix_;
    bool hover_ = false;
    bool pressed_ = false;
    bool visited_ = false;
    bool enterDown_ = false;  // Enter went down while the link had the focus
};

}  // namespace win32
