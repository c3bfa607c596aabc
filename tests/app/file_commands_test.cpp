// Load, Save and Reset through the real file dialog, driven from its own OnShow event.
#include "app/ApplicationDialogHost.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/common/DialogTesting.h"
#include "tests/common/ErrorBoxCloser.h"

#include <fstream>
#include <iterator>

namespace {

// Gives an empty vector when the file cannot be opened, so a missing file looks like an empty one
// here.
std::vector<std::uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FileCommands : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // The dialog makes the application active; the first-activation set-up would then
        // move the thresholds, which these tests watch.
        dlg->AppEvt.OnActivate = nullptr;
        dlg->WOD.SetInitialDir(folder.path().wstring());
        // The largest channel values are 39 * 6 = 234 and 29 * 8 = 232, so each stays within its
        // byte and none spills into the next channel.
        photo = MakeJpeg(L"photo.jpg", 40, 30,
                         [](int x, int y) { return 0xFF000000u | (x * 6) << 16 | (y * 8) << 8 | 0x40u; });
    }

    // The next dialog run confirms `name` (bare: the dialog shows the test's folder), or is
    // cancelled when the name is empty.
    void Answer(const std::wstring& name)
    {
        // The handler runs only when the dialog opens, after Answer has returned, so it keeps its
        // own copy of the name. It stays set until replaced: a second dialog without a new Answer
        // gets the same reply.
        dlg->WOD.OnShow = [this, name](TWideCommonDialog&) {
            const HWND frame = GetParent(dlg->WOD.Handle());
            if (name.empty())
                Cancel(frame);
            else
                Choose(frame, name);
        };
    }

    // Set the reply with Answer or OnShow before calling this: the click does not return until the
    // dialog has closed.
    void Press(const TButton* button)
    {
        Guarded([&] { Click(button); });
    }

    fs::path photo;
};

}  // namespace

TEST(SaveName, JpegExtensionRule)
{
    // Only a lower-case .jpg or .jpeg at the end counts as present; with anything else .jpg is
    // appended and nothing is removed, so L"result.JPG" becomes L"result.JPG.jpg". A dot in a
    // folder name is no extension.
    const struct {
        const wchar_t* chosen;
        const wchar_t* written;
    } cases[] = {
        {L"result", L"result.jpg"},         {L"result.jpeg", L"result.jpeg"},
        {L"result.jpg", L"result.jpg"},     {L"result.JPG", L"result.JPG.jpg"},
        {L"result.png", L"result.png.jpg"}, {L"C:\\my.photos\\result", L"C:\\my.photos\\result.jpg"},
        {L"C:result", L"C:result.jpg"},     {L"result.", L"result..jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameWithJpegExtension(c.chosen), c.written) << std::string(c.chosen, c.chosen + wcslen(c.chosen));
}

TEST_F(FileCommands, LoadThenCancelChangesNothing)
{
    filename_txt()->SetText(L"typed");
    SetThreshold(dlg->dist_r, 7);
    // A confirmed load switches back to the picture, so the flag still being true below shows that
    // the cancelled one stopped before that step. No Go has run either, hence no mask.
    Click(dlg->showmask_btn);
    Answer(L"");
    Press(dlg->load_btn);
    EXPECT_EQ(filename_txt()->Text(), L"typed");
    EXPECT_EQ(dlg->dist_r->Position(), 7);
    EXPECT_TRUE(dlg->mask_shown);
    EXPECT_EQ(dlg->mask_bmp, nullptr);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileCommands, LoadSetsThresholdsShowsThePictureAndRunsGo)
{
    // Both the 200 and the mask view differ from what the load must leave behind, so the checks
    // cannot pass on leftovers.
    SetThreshold(dlg->dist_g, 200);
    Click(dlg->showmask_btn);
    Answer(L"photo.jpg");
    Press(dlg->load_btn);
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(fs::path(filename_txt()->Text()), photo);
    for (const TTrackBar* bar : {dlg->dist_r, dlg->dist_g, dlg->dist_b}) EXPECT_EQ(bar->Position(), 40);
    EXPECT_EQ(dlg->distg_lbl->Text(), L"40");
    EXPECT_FALSE(dlg->mask_shown);
    ASSERT_NE(dlg->pic_bmp, nullptr);
    EXPECT_EQ(dlg->jpg_width, 40);
    EXPECT_EQ(dlg->jpg_height, 30);
    EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), *dlg->pic_bmp));
}

TEST_F(FileCommands, SaveWritesThePictureEvenWhileTheMaskIsShown)
{
    Go(photo);
    Click(dlg->showmask_btn);
    Answer(L"result");
    Press(dlg->save_btn);
    ASSERT_TRUE(errors.empty());
    // The typed name had no extension; the last check makes sure that no file was left under the
    // bare name.
    const fs::path written = folder.path() / L"result.jpg";
    ASSERT_TRUE(fs::exists(written));
    // Encoding pic_bmp again through the same layer must give the same bytes, which shows that the
    // picture and not the displayed mask was written.
    TJPEGImage expected;
    expected.Assign(dlg->pic_bmp.get());
    EXPECT_EQ(FileBytes(written), expected.SaveToMemory());
    EXPECT_FALSE(fs::exists(folder.path() / L"result"));
}

TEST_F(FileCommands, SaveCancelledOrWithoutPictureWritesNothing)
{
    Answer(L"");
    Press(dlg->save_btn);
    Answer(L"nothing");
    Press(dlg->save_btn);
    // Two dialogs but one error: cancelling raises none, while confirming a name without a picture
    // does.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], L"There is no picture to save");
    EXPECT_FALSE(fs::exists(folder.path() / L"nothing.jpg"));

    // After a Go on an empty file the picture is 0 x 0: still nothing to save, and an existing
    // file of the chosen name stays as it was.
    const fs::path empty = folder.Write(L"empty.jpg", "");
    const fs::path kept = folder.Write(L"kept.jpg", "old content");
    // This Go adds no error itself, so the count rises from 1 to 2 through the save alone.
    Go(empty);
    Answer(L"kept.jpg");
    Press(dlg->save_btn);
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(FileBytes(kept).size(), std::string("old content").size());
}

TEST_F(FileCommands, UnicodeNamesLoadAndSave)
{
    const std::wstring name = L"\u0444\u043e\u0442\u043e \u5199\u771f.jpg";
    // The content is the known 40 pixel wide photo, so only the name is new to the load.
    fs::copy_file(photo, folder.path() / name);
    Answer(name);
    Press(dlg->load_btn);
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(dlg->jpg_width, 40);
    Answer(L"\u00e9t\u00e9 \u0444\u043e\u0442\u043e");
    Press(dlg->save_btn);
    ASSERT_TRUE(errors.empty());
    EXPECT_TRUE(fs::exists(folder.path() / L"\u00e9t\u00e9 \u0444\u043e\u0442\u043e.jpg"));
}

TEST_F(FileCommands, SavingOverTheLoadedFileReplacesIt)
{
    Answer(L"photo.jpg");
    Press(dlg->load_btn);
    // Reset opens the thresholds to 255 and runs Go. With red then set to 0, the next Go reads the
    // same file again and builds the picture that is saved over it.
    Click(dlg->reset_btn);
    SetThreshold(dlg->dist_r, 0);
    Click(dlg->process_btn);
    Answer(L"photo.jpg");
    Press(dlg->save_btn);
    ASSERT_TRUE(errors.empty());
    TJPEGImage expected;
    expected.Assign(dlg->pic_bmp.get());
    EXPECT_EQ(FileBytes(photo), expected.SaveToMemory());
}

TEST_F(FileCommands, LoadOfAFileThatIsNoJpegReportsItWithNameThresholdsAndPictureViewSet)
{
    // The file begins with the letters GI instead of the bytes FF D8 that open a JPEG.
    const fs::path not_jpeg = folder.Write(L"not.jpg", "GIF89a");
    SetThreshold(dlg->dist_b, 200);
    Click(dlg->showmask_btn);
    Application().OnException = nullptr;
    Answer(L"not.jpg");
    // Must exist before the press, which blocks while the error box is open. It is given the
    // application's title, as set for the whole suite.
    ErrorBoxCloser closer(L"Selkora");
    Press(dlg->load_btn);
    // The box shows the exception's message with a full stop added; collected messages have none.
    EXPECT_EQ(closer.Finish(), L"Erreur JPEG #53.");
    EXPECT_EQ(fs::path(filename_txt()->Text()), not_jpeg);
    for (const TTrackBar* bar : {dlg->dist_r, dlg->dist_g, dlg->dist_b}) EXPECT_EQ(bar->Position(), 40);
    EXPECT_EQ(dlg->distb_lbl->Text(), L"40");
    EXPECT_FALSE(dlg->mask_shown);
    // Both images exist but hold no pixels: the load went on into Go, and the failure came there.
    ASSERT_TRUE(dlg->mask_bmp && dlg->pic_bmp);
    EXPECT_TRUE(dlg->pic_bmp->Empty());
}

// The program's own host between the dialog and the application: help through the
// application's hook, an event's exception in the real error box, the focus put back.
TEST_F(FileCommands, TheApplicationsDialogHostServesTheDialog)
{
    // The host and the lambdas below refer to locals of this test, so they must be unhooked before
    // it returns.
    TApplicationDialogHost host;
    SetDialogHost(&host);
    dlg->Show();
    SetForegroundWindow(dlg->Handle());
    std::vector<long> help;
    Application().OnHelp = [&](long context) {
        help.push_back(context);
        return true;
    };
    Application().OnException = nullptr;
    dlg->WOD.HelpContext = 7;
    HWND focus_during = nullptr;
    dlg->WOD.OnShow = [&](TWideCommonDialog&) {
        const HWND frame = GetParent(dlg->WOD.Handle());
        focus_during = GetFocus();
        // The frame's owner receives the help message, with the frame as its parameter; the
        // context 7 set above must then arrive at OnHelp.
        SendMessageW(GetWindow(frame, GW_OWNER), CommonDialogHelpMessage, reinterpret_cast<WPARAM>(frame), 0);
        // Queued before the throw, since nothing after it runs. The exception does not close the
        // dialog, so without this cancel the press would never return.
        Later([frame] { Cancel(frame); }, 500);  // once the error box below has gone
        throw Exception("show failed");
    };
    ErrorBoxCloser closer(L"Selkora");
    Press(dlg->load_btn);
    // A failed EXPECT carries on to the two lines that unhook the locals; an ASSERT would return
    // before them.
    EXPECT_EQ(closer.Finish(), L"show failed.");
    EXPECT_EQ(help, std::vector<long>{7});
    EXPECT_NE(focus_during, dlg->load_btn->Handle());
    EXPECT_EQ(GetFocus(), dlg->load_btn->Handle()) << "where the click had put it";
    EXPECT_EQ(filename_txt()->Text(), L"");
    Application().OnHelp = nullptr;
    SetDialogHost(nullptr);
}

TEST_F(FileCommands, SavingOverAReadOnlyFileIsRefusedAndLeavesItAsItWas)
{
    // A picture must be loaded first, or the save would stop at having nothing to save and never
    // reach the file.
    Answer(L"photo.jpg");
    Press(dlg->load_btn);
    const fs::path locked = folder.Write(L"locked.jpg", "keep");
    ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    Answer(L"locked.jpg");
    Press(dlg->save_btn);
    // Comparing the whole list also proves that there was exactly one error.
    EXPECT_EQ(errors, std::vector<std::wstring>{L"Impossible de cr\u00e9er le fichier \"" + locked.wstring() +
                                                L"\". Access denied."});
    EXPECT_EQ(FileBytes(locked), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(GetFileAttributesW(locked.c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
}
