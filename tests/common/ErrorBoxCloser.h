// Closes the application's standard error box from a second thread, as a user would.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

// Waits for the standard error box of this process, reads its text and presses OK.
class ErrorBoxCloser {
public:
    // Gives up after `seconds` without a box.
    explicit ErrorBoxCloser(std::wstring title, int seconds = 5)
        : title_(std::move(title)), tries_(seconds * 100), thread_([this] { Run(); })
    {
    }
    ~ErrorBoxCloser()
    {
        if (thread_.joinable()) thread_.join();
    }
    // The box's text, once the box has been closed.
    std::wstring Finish()
    {
        thread_.join();
        return text_;
    }
    // Whether the box showed an icon (call after Finish).
    bool HadIcon() const { return had_icon_; }

private:
    void Run()
    {
        for (int tries = 0; tries < tries_; ++tries) {
            const HWND box = FindWindowW(L"#32770", title_.c_str());
            if (box && IsWindowVisible(box)) {  // shown: made in full
                wchar_t buffer[512] = {};
                GetDlgItemTextW(box, 0xFFFF, buffer, 512);  // the message's static text
                text_ = buffer;
                EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&had_icon_));
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(10);
        }
    }
    static BOOL CALLBACK FindIcon(HWND child, LPARAM found)
    {
        const auto style = GetWindowLongPtrW(child, GWL_STYLE);
        if ((style & SS_TYPEMASK) == SS_ICON && SendMessageW(child, STM_GETICON, 0, 0))
            *reinterpret_cast<bool*>(found) = true;
        return TRUE;
    }

    std::wstring title_;
    int tries_;
    std::wstring text_;
    bool had_icon_ = false;
    std::thread thread_;
};
