// JPEG files written in strips on several threads hold the bytes of the one-thread writer, with
// the picture's profile and markers, a mask and the rows in bands as the tool gives them.
#include "tools/outputs/ImageFileWriter.h"

#include "tests/common/JpegFixtures.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> Written(const TempFolder& folder, const char* name, const TBitmap32& image, ImageKind kind,
                                  std::size_t workers)
{
    JpegEncoding jpeg{80, 422, {}};
    jpeg.markers.push_back({0xE1, fixtures::ExifBlock(1)});
    const std::vector<std::uint8_t> profile(70000, 0x5A);  // two APP2 parts
    ImageFileWriter writer({folder.Path(name), OutputFormat::jpeg}, image.Width(), image.Height(), kind, jpeg, profile,
                           {}, workers);
    for (std::int32_t row = 0; row < image.Height(); row += 16)
        writer.WriteRows(image.Bits() + sizes::offset(row, image.Width()), std::min(16, image.Height() - row));
    writer.Finish();
    return TempFolder::Read(folder.Path(name));
}

TEST(ImageFileWriter, JpegInStripsHoldsTheOneThreadBytes)
{
    const TempFolder folder;
    const TBitmap32 image = fixtures::Pattern(333, 157);
    for (const ImageKind kind : {ImageKind::picture, ImageKind::mask}) {
        const std::vector<std::uint8_t> one = Written(folder, "one.jpg", image, kind, 0);
        EXPECT_EQ(Written(folder, "strips.jpg", image, kind, 4), one);
        EXPECT_GT(one.size(), 70000u * (kind == ImageKind::picture));  // a picture carries the profile
    }
}

}  // namespace
