// A real main window in the test process, with errors collected instead of shown.
#pragma once

#include "app/U_MainDlg.h"
#include "jpeg/JpegImage.h"
#include "tests/common/TempFolder.h"
#include "windows/U_UnicodeUtils.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// googletest builds a new fixture object for each test, so the window, the folder and the error
// list never carry over from one test to the next.
class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitUnicodeUtils();
        Application().Initialize();
        Application().Title = L"Selkora";
    }

    void SetUp() override
    {
        // Set before the window is made, so the handler is already in place during construction.
        // It holds `this`, so it must not outlive the test.
        Application().OnException = [this](std::exception_ptr e) { errors.push_back(ExceptionMessage(e)); };
        dlg = std::make_unique<TMainDlg>();
    }

    void TearDown() override
    {
        // The window goes first, while the handler and the folder still exist.
        dlg.reset();
        Application().OnException = nullptr;
        // Closing the main window asks the loop to end; the next test starts afresh.
        MSG quit;
        // The range from WM_QUIT to WM_QUIT leaves other messages queued.
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // SendMessage returns only after the click has been handled, so a test can check the outcome
    // on its next line.
    static void Click(const TButton* button) { SendMessageW(button->Handle(), BM_CLICK, 0, 0); }
    static void MouseMove(const TImage32* view, int x, int y)
    {
        SendMessageW(view->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    }
    static void SetThreshold(const TTrackBar* bar, int position)
    {
        SendMessageW(bar->Handle(), TBM_SETPOS, TRUE, position);
    }

    // A JPEG file written by the JPEG layer from a picture made by `colour(x, y)`.
    fs::path MakeJpeg(const std::wstring& name, int width, int height,
                      const std::function<TColor32(int, int)>& colour) const
    {
        TBitmap32 picture;
        picture.SetSize(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) picture.WritePixel(x, y, colour(x, y));
        // JPEG is lossy: decoded pixels can differ from what `colour` gave, so tests compare
        // against the decoded source.
        TJPEGImage jpeg;
        jpeg.Assign(&picture);
        const fs::path path = folder.path() / name;
        jpeg.SaveToFile(path);
        return path;
    }

    void Go(const fs::path& path)
    {
        filename_txt()->SetText(path.wstring());
        Click(dlg->process_btn);
    }

    TEdit* filename_txt() const { return dlg->filename_txt; }

    TempFolder folder;
    std::unique_ptr<TMainDlg> dlg;
    std::vector<std::wstring> errors;
};

inline bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    // Sizes come first, which keeps the reads of `b` inside its bounds. Two images without pixels
    // count as the same; alpha is compared too.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.ReadPixel(x, y) != b.ReadPixel(x, y)) return false;
    return true;
}
