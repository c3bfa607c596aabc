/*
 * Drives the main window's Go, Filter, Reset and display buttons on real JPEG files and checks the
 * images the dialog then holds. A test writes a photo, sets the centre and thresholds in the
 * controls, runs Go and reads back the source, mask and picture. Expected images come from running
 * the engine directly on the window's own decoded source, so JPEG loss cannot upset an exact
 * comparison. The failure tests run a good Go first where they must tell old images kept from
 * images emptied. Messages gather in `errors`, except where the handler is removed to let the real
 * error box appear.
 */
#include "engine/selection/BoxScan.h"
#include "engine/mask/MaskCleanup.h"
#include "pipeline/MemoryBudget.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/common/ErrorBoxCloser.h"
#include "tests/common/FrameSize.h"
#include "tests/common/JpegFixtures.h"

#include <fstream>
#include <iterator>

namespace {

// Four flat quarters: red, green, blue and grey.
TColor32 Quarters(int x, int y)
{
    // This red is 220, 30, 30, the centre most tests set, so the top left quarter is the part in
    // range.
    if (y < 8) return x < 8 ? 0xFFDC1E1Eu : 0xFF1EC828u;
    return x < 8 ? 0xFF1428D2u : 0xFF808080u;
}

// A snapshot for later comparison: Go and Filter change the dialog's images, so a reference to
// them would compare the new pixels with themselves.
TBitmap32 Copy(const TBitmap32& bitmap)
{
    TBitmap32 copy;
    copy.Assign(&bitmap);
    return copy;
}

}  // namespace

class GoCommands : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        quarters = MakeJpeg(L"quarters.jpg", 16, 16, Quarters);
    }

    // Goes through the same boxes a user types in. Values need not lie in 0..255; the Reset test
    // puts the smallest int here.
    void SetCentre(int r, int g, int b)
    {
        dlg->rbase_txt->SetValue(r);
        dlg->gbase_txt->SetValue(g);
        dlg->bbase_txt->SetValue(b);
    }
    void SetThresholds(int r, int g, int b)
    {
        SetThreshold(dlg->dist_r, r);
        SetThreshold(dlg->dist_g, g);
        SetThreshold(dlg->dist_b, b);
    }

    // Mask and picture are what the engine makes of the source image with these inputs.
    void ExpectEngineResult(const CentralColour& centre, const Thresholds& thresholds) const
    {
        // Starts from the decoded source, not from Quarters. This proves that the window passed on
        // the right inputs, but says nothing about whether the decoding was right.
        TBitmap32 mask, picture;
        BuildMaskAndPicture(dlg->orgimg->Bitmap(), centre, thresholds, mask, picture);
        EXPECT_TRUE(SamePixels(*dlg->mask_bmp, mask));
        EXPECT_TRUE(SamePixels(*dlg->pic_bmp, picture));
    }

    // A photo of fixtures::too_large_width x too_large_height pixels over the data of a small
    // one: its three working images (1.44 GB each) cannot all be had in 4 GB.
    fs::path PhotoBeyond4GB() const
    {
        // Binary mode matters: in text mode Windows would turn CR LF pairs within the compressed
        // data into LF and could stop at a 0x1A byte.
        std::ifstream in(MakeJpeg(L"seed.jpg", 32, 32, Quarters), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::vector<std::uint8_t> large =
            fixtures::WithFrameSize(bytes, fixtures::too_large_width, fixtures::too_large_height);
        return folder.Write(L"large.jpg", std::string(large.begin(), large.end()));
    }

    fs::path quarters;
};

TEST_F(GoCommands, GoBuildsSourceMaskAndPictureAndShowsWhatTheDisplayButtonsChose)
{
    // A distance of 40 leaves room for JPEG loss around the red, while the grey quarter at 128 is
    // 92 away in red and 98 in green and blue, well out of range.
    SetCentre(220, 30, 30);
    SetThresholds(40, 40, 40);
    Go(quarters);
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(dlg->jpg_width, 16);
    EXPECT_EQ(dlg->jpg_height, 16);
    const TBitmap32& source = dlg->orgimg->Bitmap();
    ASSERT_EQ(source.Width(), 16);
    ASSERT_EQ(source.Height(), 16);
    EXPECT_EQ(source.ReadPixel(2, 2) >> 24, 255u);
    ExpectEngineResult({220, 30, 30}, {40, 40, 40});
    EXPECT_EQ(dlg->mask_bmp->ReadPixel(2, 2), mask_white);    // the red quarter
    EXPECT_EQ(dlg->mask_bmp->ReadPixel(13, 13), mask_black);  // the grey one
    // No display button has been pressed yet, so the left view shows the picture by default.
    EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), *dlg->pic_bmp));

    Click(dlg->showmask_btn);
    EXPECT_TRUE(dlg->mask_shown);
    EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), *dlg->mask_bmp));
    // Go again with the same inputs: the same images, and the left view keeps to the mask.
    const TBitmap32 mask = Copy(*dlg->mask_bmp), picture = Copy(*dlg->pic_bmp);
    Go(quarters);
    EXPECT_TRUE(SamePixels(*dlg->mask_bmp, mask));
    EXPECT_TRUE(SamePixels(*dlg->pic_bmp, picture));
    EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), mask));
    Click(dlg->showpic_btn);
    EXPECT_FALSE(dlg->mask_shown);
    EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), picture));
}

TEST_F(GoCommands, BeforeAnyGoFilterDoesNothingAndTheDisplayButtonsEmptyTheLeftView)
{
    // A 2 x 2 image placed by hand tells "nothing happened" from "emptied": Filter must leave its
    // width at 2, while Show mask, having no mask to show, must bring it to 0.
    TBitmap32 shown;
    shown.SetSize(2, 2);
    dlg->img->Assign(&shown);
    Click(dlg->filter_btn);
    EXPECT_FALSE(dlg->mask_bmp);
    EXPECT_EQ(dlg->img->Bitmap().Width(), 2);
    Click(dlg->showmask_btn);
    EXPECT_TRUE(dlg->mask_shown);
    EXPECT_EQ(dlg->img->Bitmap().Width(), 0);
    // The choice of the mask was made before there was one, and the first Go must honour it.
    Go(quarters);
    EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), *dlg->mask_bmp));
}

TEST_F(GoCommands, FilterCleansTheMaskAndRebuildsThePicture)
{
    // One light pixel in a dark field, and a light square: picked exactly, the pixel is a speck.
    const fs::path path = MakeJpeg(L"speck.jpg", 24, 24, [](int x, int y) -> TColor32 {
        if (x == 4 && y == 4) return 0xFFFFFFFFu;
        return x >= 12 && x < 20 && y >= 12 && y < 20 ? 0xFFF0F0F0u : 0xFF101010u;
    });
    // This first Go only decodes. JPEG loss changes the lone white pixel, so its decoded colour is
    // read back and used as the centre; 0xFFFFFFFF might miss it at a threshold of 6.
    Go(path);
    const TColor32 speck = dlg->orgimg->Bitmap().ReadPixel(4, 4);
    SetCentre(RedOf32(speck), GreenOf32(speck), BlueOf32(speck));
    SetThresholds(6, 6, 6);
    Go(path);
    ASSERT_EQ(dlg->mask_bmp->ReadPixel(4, 4), mask_white);

    // The expected images must be made before the click, because Filter works on the very images
    // copied here.
    TBitmap32 mask = Copy(*dlg->mask_bmp);
    CleanMask(mask);
    TBitmap32 picture = Copy(*dlg->pic_bmp);
    ApplyMask(dlg->orgimg->Bitmap(), mask, picture);
    Click(dlg->filter_btn);
    // Shows that cleaning removed the speck; the comparisons below would also hold if neither side
    // had changed a thing.
    EXPECT_EQ(dlg->mask_bmp->ReadPixel(4, 4), mask_black);
    EXPECT_TRUE(SamePixels(*dlg->mask_bmp, mask));
    EXPECT_TRUE(SamePixels(*dlg->pic_bmp, picture));
    EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), picture));
    Click(dlg->showmask_btn);
    // Filters an already cleaned mask. The expected mask is not cleaned again, so this also
    // requires that a second cleaning changes nothing here.
    Click(dlg->filter_btn);
    EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), mask));
}

TEST_F(GoCommands, ResetOpensEveryThresholdAndRunsGo)
{
    // From a centre of 0 the farthest channel value is 255 away, exactly the threshold Reset sets.
    // The white mask below therefore also proves that a distance equal to the threshold counts as
    // in range.
    SetCentre(0, 0, 0);
    Go(quarters);
    Click(dlg->reset_btn);
    for (const TTrackBar* bar : {dlg->dist_r, dlg->dist_g, dlg->dist_b}) EXPECT_EQ(bar->Position(), 255);
    for (const TLabel* label : {dlg->distr_lbl, dlg->distg_lbl, dlg->distb_lbl}) EXPECT_EQ(label->Text(), L"255");
    EXPECT_TRUE(SamePixels(*dlg->pic_bmp, dlg->orgimg->Bitmap()));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(dlg->mask_bmp->ReadPixel(x, y), mask_white);
    // Out of every channel's reach, nothing is in range.
    SetCentre(-2147483647 - 1, 0, 0);
    // A red of about 220 is 220 + 2147483648 = 2147483868 from this centre, more than a 32-bit int
    // holds. A wrapped, negative distance would pass as within 255 and turn the mask white.
    Click(dlg->reset_btn);
    EXPECT_EQ(dlg->mask_bmp->ReadPixel(0, 0), mask_black);
}

TEST_F(GoCommands, NoFileOfThatNameChangesNothing)
{
    Go(quarters);
    // The address is compared later, not the pixels: Go must turn back before it replaces the
    // mask, even by an equal one.
    const TBitmap32* mask = dlg->mask_bmp.get();
    const TBitmap32 shown = Copy(dlg->img->Bitmap());
    // An empty name, a folder and a missing file are all passed over in silence, unlike a file
    // that exists but cannot be read.
    for (const fs::path& name : {fs::path(), folder.path(), folder.path() / L"missing.jpg"}) {
        Go(name);
        EXPECT_EQ(dlg->mask_bmp.get(), mask) << name;
        EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), shown)) << name;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(GoCommands, AFileThatCannotBeReadIsReportedAndLeavesWhatGoLeavesOnFailure)
{
    const fs::path not_jpeg = folder.Write(L"not.jpg", "\x89PNG\r\n\x1a\n this is no JPEG");
    // Only the two bytes of the start-of-image marker: it passes as a JPEG at first and then ends
    // before any frame.
    const fs::path cut = folder.Write(L"cut.jpg", std::string("\xFF\xD8", 2));
    const fs::path locked = MakeJpeg(L"locked.jpg", 8, 8, Quarters);
    // Another program has it open for writing.
    const TFileHandle writer(CreateFileW(locked.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    // Without this handle the locked file would load normally. The handle itself shares reading
    // and writing, so the refusal comes from the reader, which does not share writing.
    ASSERT_TRUE(writer);
    // Only the start is compared, since the system text that ends the open error depends on the
    // language of Windows.
    const struct {
        fs::path path;
        std::wstring message;  // the start of it
    } cases[] = {
        {not_jpeg, L"Erreur JPEG #53"},
        {cut, L"Erreur JPEG #51"},
        {locked, L"Impossible d'ouvrir le fichier \"" + locked.wstring() + L"\". "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        errors.clear();
        // Each case starts again from a loaded photo, so that the emptied mask and picture and the
        // kept source are both effects of the failing Go.
        Go(quarters);
        const TBitmap32 source = Copy(dlg->orgimg->Bitmap()), shown = Copy(dlg->img->Bitmap());
        Go(c.path);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].substr(0, c.message.size()), c.message);
        // After a failed Go the images exist but are empty, whereas before any Go they are null.
        ASSERT_TRUE(dlg->mask_bmp && dlg->pic_bmp);
        EXPECT_EQ(dlg->mask_bmp->Width(), 0);
        EXPECT_EQ(dlg->pic_bmp->Width(), 0);
        EXPECT_EQ(dlg->jpg_width, 16);
        EXPECT_EQ(dlg->jpg_height, 16);
        EXPECT_TRUE(SamePixels(dlg->orgimg->Bitmap(), source));
        EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), shown));  // no longer what mask and picture hold
        // The window goes on: probing and filtering the empty images is harmless.
        MouseMove(dlg->orgimg, 10, 10);
        // Filter refreshes the left view from the empty picture, which is why the old image
        // disappears only now.
        Click(dlg->filter_btn);
        EXPECT_EQ(dlg->img->Bitmap().Width(), 0);
        EXPECT_EQ(errors.size(), 1u);
    }
}

// 65500 x 65500 pixels need 51 GB: refused at once, before anything is allocated.
TEST_F(GoCommands, AFrameTooLargeForMemoryIsOutOfMemoryAtOnce)
{
    std::ifstream in(MakeJpeg(L"small.jpg", 16, 16, Quarters), std::ios::binary);
    std::string huge{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Finds the baseline frame header. After the two marker bytes come two of length and one of
    // precision, so height and width fill the four bytes from offset 5; 0xFFDC is 65500.
    const std::size_t frame = huge.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    huge.replace(frame + 5, 4, "\xFF\xDC\xFF\xDC");
    Go(quarters);
    const TBitmap32 source = Copy(dlg->orgimg->Bitmap());
    Go(folder.Write(L"huge.jpg", huge));
    EXPECT_EQ(errors, std::vector<std::wstring>{L"Out of memory"});
    EXPECT_EQ(dlg->mask_bmp->Width(), 0);
    EXPECT_EQ(dlg->pic_bmp->Width(), 0);
    EXPECT_TRUE(SamePixels(dlg->orgimg->Bitmap(), source));
}

// Each scan is a pass of the decoder over the whole frame: past the limit a file is refused at
// once instead of freezing the window.
TEST_F(GoCommands, AProgressiveFileWithMoreScansThanTheLimitIsRefused)
{
    fixtures::JpegOptions progressive;
    progressive.progressive = true;
    const std::vector<std::uint8_t> real = fixtures::EncodeJpeg(fixtures::Pattern(32, 24), progressive);
    // Tests both sides of the limit: 100 scans are accepted and 101 refused.
    for (const int scans : {max_jpeg_scans, max_jpeg_scans + 1}) {
        SCOPED_TRACE(scans);
        errors.clear();
        // The encoder's own scans count towards the total, so only the difference is added as
        // empty ones.
        const std::vector<std::uint8_t> bytes = fixtures::WithEmptyScans(real, scans - fixtures::ScanCount(real));
        Go(folder.Write(L"scans.jpg", std::string(bytes.begin(), bytes.end())));
        if (scans <= max_jpeg_scans) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(dlg->pic_bmp->Width(), 32);
        } else {
            EXPECT_EQ(errors, std::vector<std::wstring>{L"The JPEG file has more than 100 scans"});
            EXPECT_EQ(dlg->pic_bmp->Width(), 0);
        }
    }
}

TEST_F(GoCommands, AnEmptyFileIsAJpegWithoutPixels)
{
    // Loads a photo first, so that the zeros below come from the empty file and not from a fresh
    // window. Unlike a failed load, this one succeeds and therefore clears the source and the
    // sizes too.
    Go(quarters);
    Go(folder.Write(L"empty.jpg", ""));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dlg->jpg_width, 0);
    EXPECT_EQ(dlg->jpg_height, 0);
    EXPECT_EQ(dlg->orgimg->Bitmap().Width(), 0);
    EXPECT_EQ(dlg->mask_bmp->Width(), 0);
    EXPECT_EQ(dlg->pic_bmp->Width(), 0);
    EXPECT_EQ(dlg->img->Bitmap().Width(), 0);
    EXPECT_EQ(dlg->img->GetBitmapRect().right, 0);
}

TEST_F(GoCommands, ANameOutsideTheAnsiCodePageOpensTheFileItNames)
{
    // Chinese and Cyrillic letters in one name: a conversion to a code page lacking them would
    // lose letters and the file would not be found.
    const fs::path wide = MakeJpeg(L"\u4e2d\u6587 \u0416.jpg", 16, 16, Quarters);
    Go(wide);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dlg->jpg_width, 16);
    EXPECT_EQ(filename_txt()->Text(), wide.wstring());
}

TEST_F(GoCommands, TheRealErrorBoxShowsWhyAFileIsNoJpeg)
{
    // With no handler the application shows its own modal box instead of adding to `errors`.
    Application().OnException = nullptr;
    const fs::path not_jpeg = folder.Write(L"not.jpg", "GIF89a");
    filename_txt()->SetText(not_jpeg.wstring());
    // Must exist before the click, which does not return until the box has been closed.
    ErrorBoxCloser closer(L"Selkora");
    Click(dlg->process_btn);
    EXPECT_EQ(closer.Finish(), L"Erreur JPEG #53.");
    EXPECT_TRUE(closer.HadIcon());
}

// The address-space ceiling of the shipped 32-bit program: the real error box says so, and the
// window goes on with the next photo.
TEST_F(GoCommands, APhotoTooLargeForTheAddressSpaceIsReportedAndTheWindowGoesOn)
{
    // Three images of 1.44 GB make 4.32 GB, more than 32-bit addresses can reach.
    if constexpr (sizeof(void*) > 4) GTEST_SKIP() << "three such images fit in a 64-bit process";
    const fs::path small = MakeJpeg(L"small.jpg", 32, 32, Quarters);
    Application().OnException = nullptr;
    {
        ErrorBoxCloser closer(L"Selkora", 120);  // after decoding the whole photo
        Go(PhotoBeyond4GB());
        EXPECT_EQ(closer.Finish(), L"Out of memory.");
    }
    EXPECT_EQ(dlg->mask_bmp->Width(), 0);
    EXPECT_EQ(dlg->pic_bmp->Width(), 0);
    Click(dlg->filter_btn);  // on the empty images: harmless

    // Collects errors again from here on; otherwise an unexpected one would open a modal box with
    // nothing left to close it.
    Application().OnException = [this](std::exception_ptr e) { errors.push_back(ExceptionMessage(e)); };
    SetCentre(220, 30, 30);
    SetThresholds(40, 40, 40);
    Go(small);
    Click(dlg->filter_btn);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(dlg->orgimg->Bitmap().Width(), 32);
    // Filter ran after this Go, so the expected mask is cleaned and the picture rebuilt from it
    // before comparing.
    TBitmap32 mask, picture;
    BuildMaskAndPicture(dlg->orgimg->Bitmap(), {220, 30, 30}, {40, 40, 40}, mask, picture);
    CleanMask(mask);
    ApplyMask(dlg->orgimg->Bitmap(), mask, picture);
    EXPECT_TRUE(SamePixels(*dlg->mask_bmp, mask));
    EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), picture));
}

// The same photo in the 64-bit window, whose limit is the machine's memory: it goes through.
// Its own test entry, which a machine without that memory reports as skipped.
TEST_F(GoCommands, APhotoBeyond4GBGoesThroughIn64Bits)
{
    if constexpr (sizeof(void*) == 4) GTEST_SKIP() << "three such images cannot be had in a 32-bit process";
    const std::uint64_t pixels = std::uint64_t{fixtures::too_large_width} * fixtures::too_large_height;
    // Skips instead of failing where memory is short, as Go would rightly report an error there.
    if (!Fits(pixels, window_bytes_per_pixel, UsableMemory()))
        GTEST_SKIP() << "this machine has too little memory for the photo's images";
    SetCentre(220, 30, 30);
    SetThresholds(40, 40, 40);
    Go(PhotoBeyond4GB());
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(dlg->jpg_width, fixtures::too_large_width);
    EXPECT_EQ(dlg->jpg_height, fixtures::too_large_height);
    const TBitmap32 &source = dlg->orgimg->Bitmap(), &mask = *dlg->mask_bmp, &picture = *dlg->pic_bmp;
    for (const TBitmap32* image : {&source, &mask, &picture}) {
        EXPECT_EQ(image->Width(), fixtures::too_large_width);
        EXPECT_EQ(image->Height(), fixtures::too_large_height);
    }
    const int last_x = fixtures::too_large_width - 1, last_y = fixtures::too_large_height - 1;
    EXPECT_EQ(mask.ReadPixel(2, 2), mask_white);  // the red quarter of the data
    EXPECT_EQ(picture.ReadPixel(2, 2), source.ReadPixel(2, 2));
    EXPECT_EQ(mask.ReadPixel(last_x, last_y), mask_black);  // grey where the data ran out
    // Out of range, the picture holds the grey value of the source pixel; in range, as at (2, 2),
    // it keeps the source colour.
    EXPECT_EQ(picture.ReadPixel(last_x, last_y), GreyValue(source.ReadPixel(last_x, last_y)));
    EXPECT_TRUE(SamePixels(dlg->img->Bitmap(), picture));
}
