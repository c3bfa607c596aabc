// The preview: both halves scaled down by a whole factor, the kept region's edge outlined.
#include "engine/preview/Preview.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TColor32 Rgb(int r, int g, int b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace

TEST(Preview, FitsBothSidesByAWholeFactor)
{
    const struct {
        std::int32_t width, height, factor, preview_width, preview_height;
    } cases[] = {{6000, 1000, 6, 2000, 167},
                 {6000, 997, 6, 2000, 166},  // the last row alone reaches no sampled row of its block
                 {1024, 10, 1, 2048, 10},
                 {1025, 3, 2, 1026, 2},
                 {1, 1, 1, 2, 1},
                 // Tall ones: the height decides.
                 {1024, 65500, 32, 64, 2047},
                 {100, 4097, 3, 68, 1366},
                 {1024, 2048, 1, 2048, 2048}};
    for (const auto& c : cases) {
        PreviewMaker maker(c.width, c.height);
        EXPECT_EQ(maker.Factor(), c.factor) << c.width;
        std::vector<TColor32> row(static_cast<std::size_t>(c.width), Rgb(10, 20, 30));
        for (std::int32_t y = 0; y < c.height; ++y) maker.AddRows(y, 1, row.data(), row.data(), row.data());
        const TBitmap32 preview = maker.Finish();
        EXPECT_EQ(preview.Width(), c.preview_width) << c.width;
        EXPECT_EQ(preview.Height(), c.preview_height) << c.width;
        EXPECT_LE(preview.Width(), 2048);
        EXPECT_LE(preview.Height(), 2048);
        EXPECT_GE(PreviewMaker::HeldBytes(c.width, c.height), std::uint64_t(preview.Width()) * preview.Height() * 4);
    }
}

// An 8 x 4 image at most 4 pixels wide in all: the factor is 4, each half 2 x 1, the picture
// on the left and the photo on the right, each pixel the rounded mean of its block. The left
// block is kept and the right one not, so the kept pixel is outlined on both halves.
TEST(Preview, MeansOfBlocksAndTheOutlineOnBothHalves)
{
    const std::int32_t width = 8, height = 4;
    std::vector<TColor32> photo, picture, mask;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            photo.push_back(Rgb(x < 4 ? 200 + y : 0, 100, 10 * x));
            picture.push_back(x < 4 ? photo.back() : Rgb(50, 50, 50));
            mask.push_back(x < 4 ? 0xFFFFFFFFu : 0xFF000000u);
        }
    PreviewMaker maker(width, height, 4);
    ASSERT_EQ(maker.Factor(), 4);
    maker.AddRows(0, 2, photo.data(), picture.data(), mask.data());
    maker.AddRows(2, 2, photo.data() + 16, picture.data() + 16, mask.data() + 16);
    const TBitmap32 preview = maker.Finish();
    ASSERT_EQ(preview.Width(), 4);
    ASSERT_EQ(preview.Height(), 1);
    const TColor32 outline = maker.OutlineColour();
    EXPECT_EQ(preview.ReadPixel(0, 0), outline);  // picture, kept block
    EXPECT_EQ(preview.ReadPixel(1, 0), Rgb(50, 50, 50));
    EXPECT_EQ(preview.ReadPixel(2, 0), outline);          // photo, kept block
    EXPECT_EQ(preview.ReadPixel(3, 0), Rgb(0, 100, 55));  // blue 40..70: mean 55
    EXPECT_NE(outline, 0u);
}

// The outline takes a colour far from what lies under it: not magenta on magenta.
TEST(Preview, OutlineStandsOutFromTheColoursUnderIt)
{
    const std::int32_t width = 4, height = 4;
    std::vector<TColor32> photo(16, Rgb(250, 0, 250)), mask(16, 0xFF000000u);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x) mask[static_cast<std::size_t>(y * width + x)] = 0xFFFFFFFFu;
    PreviewMaker maker(width, height, 8);
    maker.AddRows(0, height, photo.data(), photo.data(), mask.data());
    maker.Finish();
    EXPECT_NE(maker.OutlineColour(), Rgb(255, 0, 255));
    EXPECT_NE(maker.OutlineColour(), Rgb(255, 0, 0));
    EXPECT_NE(maker.OutlineColour(), Rgb(0, 0, 255));
}

// The outline shows on the kept colour and on the grey alike: the kept colour's opposite hue
// at full strength, black or white, whichever lies farthest from the nearer of the two.
TEST(Preview, OutlineStandsOutOnTheKeptColourAndOnTheGrey)
{
    const struct {
        TColor32 kept, grey, outline;
    } cases[] = {
        {Rgb(200, 40, 40), Rgb(93, 93, 93), Rgb(255, 255, 255)},       // red: not magenta, nor cyan near the grey
        {Rgb(230, 210, 40), Rgb(180, 180, 180), Rgb(0, 0, 0)},         // light yellow on light grey
        {Rgb(250, 0, 250), Rgb(250, 0, 250), Rgb(0, 255, 0)},          // the opposite hue where both are one
        {Rgb(30, 60, 30), Rgb(40, 40, 40), Rgb(255, 255, 255)},        // dark on dark
        {Rgb(100, 100, 100), Rgb(100, 100, 100), Rgb(255, 255, 255)},  // a grey has no hue
    };
    for (const auto& c : cases) {
        const std::int32_t width = 4, height = 4;
        std::vector<TColor32> photo(16, c.kept), picture(16, c.grey), mask(16, 0xFF000000u);
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 3; ++x) {
                const auto i = static_cast<std::size_t>(y * width + x);
                mask[i] = 0xFFFFFFFFu;
                picture[i] = c.kept;
            }
        PreviewMaker maker(width, height, 8);
        maker.AddRows(0, height, photo.data(), picture.data(), mask.data());
        maker.Finish();
        EXPECT_EQ(maker.OutlineColour(), c.outline) << std::hex << c.kept;
    }
}

// Each half says what it is, once it is large enough for words to leave it mostly picture.
TEST(Preview, LargeHalvesAreLabelled)
{
    for (const std::int32_t side : {200, 40}) {
        std::vector<TColor32> row(static_cast<std::size_t>(2 * side), Rgb(120, 120, 120));
        PreviewMaker maker(2 * side, side);
        for (std::int32_t y = 0; y < side; ++y) maker.AddRows(y, 1, row.data(), row.data(), row.data());
        const TBitmap32 preview = maker.Finish();
        int white = 0, black = 0;
        for (std::int32_t y = 0; y < preview.Height(); ++y)
            for (std::int32_t x = 0; x < preview.Width(); ++x) {
                white += preview.ReadPixel(x, y) == Rgb(255, 255, 255);
                black += preview.ReadPixel(x, y) == Rgb(0, 0, 0);
            }
        if (side == 40) {
            EXPECT_EQ(white + black, 0);  // a box of 43 x 9 would take more than a quarter of 80 x 40
            continue;
        }
        // "PICTURE" top left of the left half, "PHOTO" of the right: a P's stem in each.
        EXPECT_EQ(preview.ReadPixel(2, 2), Rgb(255, 255, 255));
        EXPECT_EQ(preview.ReadPixel(preview.Width() / 2 + 2, 2), Rgb(255, 255, 255));
        EXPECT_EQ(preview.ReadPixel(1, 1), Rgb(0, 0, 0));
        EXPECT_GT(black, white);
        EXPECT_EQ(preview.ReadPixel(side - 1, side - 1), Rgb(120, 120, 120));
    }
}
