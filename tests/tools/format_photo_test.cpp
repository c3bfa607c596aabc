// The metadata of a photo of another format, made into the markers that JPEG outputs carry.
#include "tools/run/FormatPhoto.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(MetadataMarkers, EachBlockBecomesTheMarkersThatTheJpegReaderTakesBack)
{
    ImageInfo info;
    info.exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
    info.xmp = {'<', 'x', '/', '>'};
    info.icc.resize(150'000);  // three parts
    std::iota(info.icc.begin(), info.icc.end(), std::uint8_t{0});
    std::vector<std::string> warnings;
    const std::vector<JpegMarker> markers = MetadataMarkers(info, [&](const std::string& w) { warnings.push_back(w); });
    // One marker for the EXIF block, one for the XMP and three for the profile. A marker's length
    // field has 16 bits and counts its own two bytes, which leaves 65533 for data; 150,000 bytes
    // need three such parts.
    ASSERT_EQ(markers.size(), 5u);
    EXPECT_EQ(KindOf(markers[0]), MetadataKind::exif);
    EXPECT_EQ(markers[0].data, info.exif);
    EXPECT_EQ(KindOf(markers[1]), MetadataKind::xmp);
    for (const JpegMarker& marker : markers) EXPECT_LE(marker.data.size(), 65533u);
    EXPECT_EQ(JoinedProfile(markers), info.icc);
    EXPECT_TRUE(warnings.empty());
}

TEST(MetadataMarkers, ABlockTooLargeForAJpegIsLeftOutWithAWarning)
{
    ImageInfo info;
    info.exif.resize(70'000, 1);
    // 65,510 bytes would fit by themselves, but the 29-byte name that opens an XMP marker brings
    // them to 65,539, past 65,533.
    info.xmp.resize(65'510, 2);
    std::vector<std::string> warnings;
    EXPECT_TRUE(MetadataMarkers(info, [&](const std::string& w) { warnings.push_back(w); }).empty());
    EXPECT_EQ(warnings.size(), 2u);
}
