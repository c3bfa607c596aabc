// Metadata markers found in a file, and the EXIF orientation read and rewritten.
#include "jpeg/JpegMetadata.h"
#include "tests/common/JpegFixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

}  // namespace

TEST(JpegMetadata, FindsExifIccAndXmpInFileOrderAndNothingElse)
{
    const std::vector<std::uint8_t> exif = ExifBlock(6);
    const std::vector<std::uint8_t> icc1 = Bytes(std::string_view("ICC_PROFILE\0\1\2profile-part-1", 29));
    const std::vector<std::uint8_t> icc2 = Bytes(std::string_view("ICC_PROFILE\0\2\2profile-part-2", 29));
    const std::vector<std::uint8_t> xmp = Bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    const std::vector<std::uint8_t> jpeg = WithMarkers(EncodeJpeg(Pattern(16, 8)), {{0xE1, exif},
                                                                                    {0xED, Bytes("Photoshop 3.0")},
                                                                                    {0xE2, icc1},
                                                                                    {0xE1, Bytes("not metadata")},
                                                                                    {0xE2, icc2},
                                                                                    {0xE1, xmp}});
    const std::vector<JpegMarker> found = ReadMetadataMarkers(jpeg);
    ASSERT_EQ(found.size(), 4u);
    const std::pair<std::uint8_t, const std::vector<std::uint8_t>*> expected[] = {
        {0xE1, &exif}, {0xE2, &icc1}, {0xE2, &icc2}, {0xE1, &xmp}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(found[i].code, expected[i].first);
        EXPECT_EQ(found[i].data, *expected[i].second);
    }
    EXPECT_EQ(KindOf(found[0]), MetadataKind::exif);
    EXPECT_EQ(KindOf(found[1]), MetadataKind::icc);
    EXPECT_EQ(KindOf(found[3]), MetadataKind::xmp);

    // A segment cut short keeps what came before it; no JPEG at all has none.
    std::vector<std::uint8_t> cut = WithMarkers(EncodeJpeg(Pattern(16, 8)), {{0xE1, exif}, {0xE2, icc1}});
    cut.resize(40 + exif.size());  // SOI, JFIF, EXIF, and part of the ICC segment
    EXPECT_EQ(ReadMetadataMarkers(cut).size(), 1u);
    EXPECT_TRUE(ReadMetadataMarkers(Bytes("\x89PNG\r\n")).empty());
    EXPECT_TRUE(ReadMetadataMarkers(std::vector<std::uint8_t>{}).empty());
}

TEST(JpegMetadata, OrientationIsReadInBothByteOrdersAndDamageIsSaid)
{
    for (int value = 1; value <= 8; ++value) {
        for (bool big_endian : {false, true}) {
            const ExifOrientation read = OrientationOf({0xE1, ExifBlock(value, big_endian)});
            EXPECT_EQ(read.value, value);
            EXPECT_TRUE(read.readable);
        }
    }
    std::vector<std::uint8_t> no_tag = ExifBlock(1);
    no_tag[6 + 8 + 2 + 12 + 1] = 0x02;  // the orientation entry becomes tag 0x0212
    const ExifOrientation untagged = OrientationOf({0xE1, no_tag});
    EXPECT_EQ(untagged.value, 1);
    EXPECT_TRUE(untagged.readable);

    std::vector<std::uint8_t> bad_order = ExifBlock(6), far_ifd = ExifBlock(6), many_entries = ExifBlock(6);
    bad_order[6] = 'X';
    far_ifd[6 + 4] = 0xF0;
    many_entries[6 + 8] = 0xFF;
    std::vector<std::uint8_t> truncated = ExifBlock(6);
    truncated.resize(12);
    for (const auto& damaged : {bad_order, far_ifd, many_entries, ExifBlock(9), ExifBlock(0), truncated}) {
        const ExifOrientation read = OrientationOf({0xE1, damaged});
        EXPECT_EQ(read.value, 1);
        EXPECT_FALSE(read.readable);
    }
}

TEST(JpegMetadata, SettingTheOrientationChangesOnlyItsValue)
{
    for (bool big_endian : {false, true}) {
        JpegMarker exif{0xE1, ExifBlock(6, big_endian)};
        ASSERT_TRUE(SetOrientation(exif, 1));
        EXPECT_EQ(exif.data, ExifBlock(1, big_endian));
    }
    JpegMarker damaged{0xE1, Bytes("Exif")};
    EXPECT_FALSE(SetOrientation(damaged, 1));
    EXPECT_EQ(damaged.data, Bytes("Exif"));
}
