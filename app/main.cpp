// The program entry: start-up test, application object, main window, message loop.
#include "app/ApplicationDialogHost.h"
#include "app/U_MainDlg.h"
#include "jpeg/JpegImage.h"
#include "ui/Application.h"
#include "windows/U_UnicodeUtils.h"

#include <windows.h>

namespace {

// Decoding settings follow the screen: at 8 bits per pixel or less, colours are reduced.
bool LowColourScreen()
{
    const HDC screen = GetDC(nullptr);
    const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return depth <= 8;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    InitUnicodeUtils();
    SetLowColourScreen(LowColourScreen());
    TApplication& app = Application();
    app.Initialize();
    app.Title = L"Selkora";
    TApplicationDialogHost dialog_host;
    SetDialogHost(&dialog_host);
    try {
        TMainDlg MainDlg;
        MainDlg.Show();
        app.Run();
    } catch (...) {
        // Only the window's creation can end up here; handlers report their own errors.
        app.ShowException(std::current_exception());
        return 1;
    }
    return 0;
}
