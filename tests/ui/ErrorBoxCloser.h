// Closes the application's standard error box from a second thread, as a user would.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

// Waits for the standard error box of this process, reads its text and presses OK.
class ErrorBoxCloser {
public:
    explicit ErrorBoxCloser(std::wstring title) : title_(std::move(title)), thread_([this] { Run(); }) {}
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
        for (int tries = 0; tries < 500; ++tries) {
            if (const HWND box = FindWindowW(L"#32770", title_.c_str())) {
                wchar_t buffer[512] = {};
                GetDlgItemTextW(box, 0xFFFF, buffer, 512);  // the message's static text
                text_ = buffer;
                const HWND icon = GetDlgItem(box, 0x14);  // the box's icon
                had_icon_ = icon && SendMessageW(icon, STM_GETICON, 0, 0) != 0;
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(10);
        }
    }
    std::wstring title_;
    std::wstring text_;
    bool had_icon_ = false;
    std::thread thread_;
};
