// Metadata markers found in a file, the orientation read and made upright, and the colours of
// the ICC profile.
#include "jpeg/JpegImage.h"
#include "jpeg/JpegMetadata.h"
#include "tests/common/JpegFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace fixtures;

namespace {

// The view's own length decides how many bytes are copied, so a NUL inside it is kept when the
// caller gives the length.
std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

}  // namespace

// The decoder keeps them as it reads the header.
TEST(JpegMetadata, FindsExifIccAndXmpInFileOrderAndNothingElse)
{
    const std::vector<std::uint8_t> exif = ExifBlock(6);
    const std::vector<std::uint8_t> icc1 = IccPart(1, 2), icc2 = IccPart(2, 2);
    const std::vector<std::uint8_t> xmp = Bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    const std::vector<std::uint8_t> jpeg = WithMarkers(EncodeJpeg(Pattern(16, 8)), {{0xE1, exif},
                                                                                    {0xED, Bytes("Photoshop 3.0")},
                                                                                    {0xE2, icc1},
                                                                                    {0xE1, Bytes("not metadata")},
                                                                                    {0xE2, icc2},
                                                                                    {0xE1, xmp}});
    TJPEGImage image;
    image.KeepMetadata(MetadataToKeep::all);
    image.LoadFromMemory(jpeg);
    const std::vector<JpegMarker> expected = {{0xE1, exif}, {0xE2, icc1}, {0xE2, icc2}, {0xE1, xmp}};
    EXPECT_EQ(image.Metadata(), expected);
    const MetadataKind kinds[] = {MetadataKind::exif, MetadataKind::icc, MetadataKind::icc, MetadataKind::xmp};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(KindOf(expected[i]), kinds[i]);
}

// Without all of it, what the tool reads: the first EXIF block and the profile's parts.
TEST(JpegMetadata, EachDecoderKeepsWhatItIsAskedFor)
{
    const JpegMarker exif{0xE1, ExifBlock(6)}, second_exif{0xE1, ExifBlock(3)}, icc{0xE2, IccPart(1, 1)};
    const JpegMarker xmp{0xE1, Bytes(std::string_view("http://ns.adobe.com/xap/1.0/\0<x/>", 33))};
    const std::vector<std::uint8_t> jpeg = WithMarkers(
        EncodeJpeg(Pattern(16, 8)),
        {{0xE1, xmp.data}, {0xE1, exif.data}, {0xFE, Bytes("comment")}, {0xE2, icc.data}, {0xE1, second_exif.data}});
    const struct {
        MetadataToKeep keep;
        std::vector<JpegMarker> kept;
    } cases[] = {
        {MetadataToKeep::none, {}},
        {MetadataToKeep::orientation_and_profile, {exif, icc}},
        {MetadataToKeep::all, {xmp, exif, icc, second_exif}},
    };
    for (const auto& c : cases) {
        TJPEGImage image;
        image.KeepMetadata(c.keep);
        image.LoadFromMemory(jpeg);
        EXPECT_EQ(image.Metadata(), c.kept) << static_cast<int>(c.keep);
    }
}

// Markers are counted whether kept or not, comments too; the window, which keeps none, reads
// the file as libjpeg does.
TEST(JpegMetadata, AFileWithMoreMetadataThanTheLimitIsRefusedWhereAnyIsKept)
{
    const std::vector<std::uint8_t> filler(65533, 0);  // the most a marker holds
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> markers;
    for (std::uint64_t bytes = 0; bytes <= max_metadata_bytes; bytes += 4 + filler.size())
        markers.push_back({markers.size() % 2 ? std::uint8_t{0xFE} : std::uint8_t{0xE1}, filler});
    const std::vector<std::uint8_t> jpeg = WithMarkers(EncodeJpeg(Pattern(16, 8)), markers);
    for (const MetadataToKeep keep : {MetadataToKeep::orientation_and_profile, MetadataToKeep::all}) {
        TJPEGImage image;
        image.KeepMetadata(keep);
        try {
            image.LoadFromMemory(jpeg);
            ADD_FAILURE() << "loaded";
        } catch (const EJPEG& error) {
            EXPECT_EQ(error.Code(), EJPEG::too_much_metadata);
            EXPECT_STREQ(error.what(), "The JPEG file holds more than 16 MB of metadata markers");
        }
    }
    TJPEGImage window;
    window.LoadFromMemory(jpeg);
    EXPECT_EQ(window.Width(), 16);
    markers.pop_back();
    TJPEGImage under;
    under.KeepMetadata(MetadataToKeep::all);
    under.LoadFromMemory(WithMarkers(EncodeJpeg(Pattern(16, 8)), markers));
    EXPECT_EQ(under.Width(), 16);
}

TEST(JpegMetadata, OrientationIsReadInBothByteOrdersAndDamageIsSaid)
{
    for (int value = 1; value <= 8; ++value) {
        for (bool big_endian : {false, true}) {
            // The value must come out the same from either byte order, and a block that could be
            // read says so even for 1, which is also the value given for damage.
            const ExifOrientation read = OrientationOf({0xE1, ExifBlock(value, big_endian)});
            EXPECT_EQ(read.value, value);
            EXPECT_TRUE(read.readable);
        }
    }
    std::vector<std::uint8_t> no_tag = ExifBlock(1);
    // Skips 6 bytes of signature, 8 of TIFF header, 2 of entry count and the first 12-byte entry.
    // The tag 0x0112 is stored low byte first as 12 01, so the byte to change is the second one,
    // at 29. A block without the tag is not damaged: it reads as 1 and stays readable.
    no_tag[6 + 8 + 2 + 12 + 1] = 0x02;  // the orientation entry becomes tag 0x0212
    const ExifOrientation untagged = OrientationOf({0xE1, no_tag});
    EXPECT_EQ(untagged.value, 1);
    EXPECT_TRUE(untagged.readable);

    std::vector<std::uint8_t> bad_order = ExifBlock(6), far_ifd = ExifBlock(6), many_entries = ExifBlock(6);
    // Three single-byte breaks: the byte order mark is no longer a known one, the offset of IFD0
    // becomes 240 in place of 8, and the entry count becomes 255, which would take 3060 bytes of
    // entries.
    bad_order[6] = 'X';
    far_ifd[6 + 4] = 0xF0;
    many_entries[6 + 8] = 0xFF;
    std::vector<std::uint8_t> truncated = ExifBlock(6);
    // Twelve bytes leave the signature and 6 of the 8 header bytes, so the offset of IFD0 is cut
    // in half.
    truncated.resize(12);
    // Values 9 and 0 sit in well-formed blocks but lie outside 1..8, and they are answered as
    // damage is: value 1, not readable.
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
        // Comparing with a block built for value 1 in the same byte order shows that the length,
        // the byte order and the other entries stay as they were.
        EXPECT_EQ(exif.data, ExifBlock(1, big_endian));
    }
    JpegMarker damaged{0xE1, Bytes("Exif")};
    EXPECT_FALSE(SetOrientation(damaged, 1));
    // A block too short to hold an orientation is refused and keeps its bytes.
    EXPECT_EQ(damaged.data, Bytes("Exif"));
}

namespace {

// ExifBlock(value) with its third entry made a second orientation entry of the given type,
// count and value, as some writers leave them.
std::vector<std::uint8_t> TwoOrientations(int first, std::uint8_t type, std::uint8_t count, std::uint8_t second)
{
    std::vector<std::uint8_t> exif = ExifBlock(first);
    // 6 + 8 + 2 + 24 = 40: the third entry takes bytes 40 to 51. It is overwritten in place, so
    // the block keeps its size and its entry count.
    const std::size_t entry = 6 + 8 + 2 + 2 * 12;  // little-endian: tag, type, count, value
    const std::uint8_t bytes[] = {0x12, 0x01, type, 0, count, 0, 0, 0, second, 0, 0, 0};
    std::copy(std::begin(bytes), std::end(bytes), exif.begin() + entry);
    return exif;
}

// The default signature is 29 bytes long with its closing NUL; the packet follows directly. A
// caller passes another signature to make a marker that has the same code but is not a plain XMP
// packet.
JpegMarker Xmp(std::string_view packet,
               std::string_view signature = std::string_view("http://ns.adobe.com/xap/1.0/\0", 29))
{
    std::vector<std::uint8_t> data = Bytes(signature);
    data.insert(data.end(), packet.begin(), packet.end());
    return {0xE1, data};
}

// A 132-byte profile for RGB colours: a header whose colour space is "RGB ", and more.
std::vector<std::uint8_t> ProfileBytes()
{
    std::vector<std::uint8_t> profile(132);
    for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>(i);
    std::copy_n("RGB ", 4, profile.begin() + 16);
    return profile;
}

// ProfileBytes cut after each of `cuts` bytes into numbered APP2 parts, given in `order`.
std::vector<JpegMarker> SplitProfile(const std::vector<std::size_t>& cuts, std::vector<std::size_t> order = {})
{
    const std::vector<std::uint8_t> profile = ProfileBytes();
    std::vector<JpegMarker> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t end = i < cuts.size() ? start + cuts[i] : profile.size();
        JpegMarker part{0xE2, Bytes(std::string_view("ICC_PROFILE\0", 12))};
        part.data.push_back(static_cast<std::uint8_t>(i + 1));
        part.data.push_back(static_cast<std::uint8_t>(cuts.size() + 1));
        part.data.insert(part.data.end(), profile.begin() + start, profile.begin() + end);
        parts.push_back(part);
        start = end;
    }
    if (order.empty()) return parts;
    std::vector<JpegMarker> given;
    for (const std::size_t i : order) given.push_back(parts[i]);
    return given;
}

}  // namespace

TEST(JpegMetadata, EveryOrientationEntryOfEveryExifBlockIsSet)
{
    std::vector<JpegMarker> markers = {{0xE1, TwoOrientations(6, 3, 1, 8)},  // a second SHORT
                                       {0xE1, TwoOrientations(8, 4, 1, 3)},  // a second one as a LONG
                                       {0xE1, ExifBlock(3, true)}};          // another block
    // IFD0 counting more entries than the block holds: the orientation cannot be read, but the
    // entries that are there are set all the same.
    std::vector<std::uint8_t> overcounted = TwoOrientations(6, 3, 1, 8);
    // The low byte of the entry count, as in the damage test above: 255 entries are announced in a
    // block that holds far fewer.
    overcounted[6 + 8] = 0xFF;
    markers.push_back({0xE1, overcounted});
    EXPECT_FALSE(OrientationOf(markers.back()).readable);
    MarkUpright(markers);

    std::vector<std::uint8_t> upright_overcounted = TwoOrientations(1, 3, 1, 1);
    upright_overcounted[6 + 8] = 0xFF;
    // The second block had a LONG as its second entry, yet type 3 is expected here: setting the
    // orientation also rewrites the entry as one SHORT.
    const std::vector<std::uint8_t> expected[] = {TwoOrientations(1, 3, 1, 1), TwoOrientations(1, 3, 1, 1),
                                                  ExifBlock(1, true), upright_overcounted};
    for (std::size_t i = 0; i < markers.size(); ++i) EXPECT_EQ(markers[i].data, expected[i]) << "block " << i;
}

// However a writer stored the entry (type, count), it becomes one SHORT: a count left at 2 or 0
// would have readers take another value, or none.
TEST(JpegMetadata, EachOrientationEntryBecomesOneShort)
{
    const std::array<std::uint8_t, 2> stored[] = {{3, 2}, {3, 0}, {4, 1}, {1, 4}, {3, 1}};
    for (const auto [type, count] : stored) {
        std::vector<JpegMarker> markers = {{0xE1, TwoOrientations(6, type, count, 8)}};
        MarkUpright(markers);
        const std::vector<std::uint8_t>& exif = markers[0].data;
        for (const std::size_t entry : {6 + 8 + 2 + 12, 6 + 8 + 2 + 2 * 12}) {
            SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(count) + " at " + std::to_string(entry));
            const std::vector<std::uint8_t> one_short = {0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0};
            EXPECT_EQ(std::vector<std::uint8_t>(exif.begin() + entry, exif.begin() + entry + 10), one_short);
        }
    }
}

TEST(JpegMetadata, TheXmpOrientationIsSetInPlaceAsAttributeOrElement)
{
    const std::string tiff = "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"";
    const struct {
        const char* name;
        std::string packet;
        std::string upright;
    } cases[] = {
        {"attribute", "<rdf:Description " + tiff + " tiff:Orientation=\"6\" tiff:Make=\"x\"/>",
         "<rdf:Description " + tiff + " tiff:Orientation=\"1\" tiff:Make=\"x\"/>"},
        {"element", "<rdf:Description " + tiff + "><tiff:Orientation>8</tiff:Orientation></rdf:Description>",
         "<rdf:Description " + tiff + "><tiff:Orientation>1</tiff:Orientation></rdf:Description>"},
        {"another prefix, single quotes, spaces around =",
         "<d xmlns:t = 'http://ns.adobe.com/tiff/1.0/'\n  t:Orientation = '3'/>",
         "<d xmlns:t = 'http://ns.adobe.com/tiff/1.0/'\n  t:Orientation = '1'/>"},
        {"declared in two descriptions",
         "<d " + tiff + " tiff:Orientation=\"6\"/><d " + tiff + " tiff:Orientation=\"5\"/>",
         "<d " + tiff + " tiff:Orientation=\"1\"/><d " + tiff + " tiff:Orientation=\"1\"/>"},
        {"a value of more than one character", "<d " + tiff + "><tiff:Orientation> 6 </tiff:Orientation></d>",
         "<d " + tiff + "><tiff:Orientation>1</tiff:Orientation></d>"},
        // Left alone: other names, other namespaces, and what is no value.
        {"other names", "<d " + tiff + " tiff:OrientationX=\"6\" xtiff:Orientation=\"6\"/>",
         "<d " + tiff + " tiff:OrientationX=\"6\" xtiff:Orientation=\"6\"/>"},
        {"no TIFF namespace", "<d xmlns:tiff=\"http://example.com/\" tiff:Orientation=\"6\"/>",
         "<d xmlns:tiff=\"http://example.com/\" tiff:Orientation=\"6\"/>"},
        {"unfinished", "<d " + tiff + " tiff:Orientation=\"6", "<d " + tiff + " tiff:Orientation=\"6"},
        {"empty element or unclosed", "<d " + tiff + "><tiff:Orientation/><tiff:Orientation>6<x/>",
         "<d " + tiff + "><tiff:Orientation/><tiff:Orientation>6<x/>"},
        // An empty value stays empty: a "1" would grow the packet past what its marker holds.
        {"empty values", "<d " + tiff + " tiff:Orientation=\"\"><tiff:Orientation></tiff:Orientation></d>",
         "<d " + tiff + " tiff:Orientation=\"\"><tiff:Orientation></tiff:Orientation></d>"},
    };
    for (const auto& c : cases) {
        std::vector<JpegMarker> markers = {Xmp(c.packet)};
        MarkUpright(markers);
        EXPECT_EQ(markers[0].data, Xmp(c.upright).data) << c.name;
    }
    // A packet that fills its marker (65533 bytes after the length) keeps its size.
    std::string full = "<d " + tiff + " tiff:Orientation=''><tiff:Orientation>6</tiff:Orientation>";
    full.resize(65533 - 29, ' ');
    std::vector<JpegMarker> filled = {Xmp(full)};
    MarkUpright(filled);
    EXPECT_EQ(filled[0].data.size(), 65533u);
    // Extended XMP carries a checksum of all its bytes, so it is not touched.
    const JpegMarker extended =
        Xmp("<d " + tiff + " tiff:Orientation=\"6\"/>", std::string_view("http://ns.adobe.com/xmp/extension/\0", 35));
    std::vector<JpegMarker> markers = {extended};
    MarkUpright(markers);
    EXPECT_EQ(markers[0].data, extended.data);
}

TEST(JpegMetadata, TheProfilesColoursComeFromItsHeaderWithThePartsJoinedInOrder)
{
    const auto part = [](std::uint8_t number, std::string_view colour_space = "RGB ") {
        return JpegMarker{0xE2, IccPart(number, 2, colour_space)};
    };
    JpegMarker short_header = part(1);
    short_header.data.resize(14 + 19);
    const JpegMarker exif{0xE1, ExifBlock(1)};
    const struct {
        std::vector<JpegMarker> markers;
        ProfileColours colours;
    } cases[] = {
        {{exif}, ProfileColours::none},
        {{exif, part(1), part(2)}, ProfileColours::rgb},
        {{part(2), part(1, "CMYK")}, ProfileColours::cmyk},  // parts out of order
        {{part(1, "GRAY")}, ProfileColours::grey},
        {{part(1, "Lab ")}, ProfileColours::other},
        {{part(2)}, ProfileColours::other},                       // no first part
        {{short_header}, ProfileColours::other},                  // too short to say
        {{{0xE2, Bytes("ICC_PROFILE")}}, ProfileColours::none},   // not an ICC marker
        {SplitProfile({10}), ProfileColours::rgb},                // the header split after 10 bytes
        {SplitProfile({10, 8}, {2, 0, 1}), ProfileColours::rgb},  // and given out of order
        {SplitProfile({10, 8}, {0, 2}), ProfileColours::other},   // its second part missing
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ProfileColoursOf(cases[i].markers), cases[i].colours) << "case " << i;
}

TEST(JpegMetadata, TheJoinedProfileIsEveryPartInOrderOrNothing)
{
    const std::vector<std::uint8_t> whole = ProfileBytes();
    EXPECT_EQ(JoinedProfile(SplitProfile({})), whole);
    EXPECT_EQ(JoinedProfile(SplitProfile({10, 8}, {2, 0, 1})), whole);
    const std::vector<JpegMarker> twice = {SplitProfile({})[0], SplitProfile({})[0]};
    for (const auto& incomplete : {SplitProfile({10, 8}, {0, 2}), twice, std::vector<JpegMarker>{}})
        EXPECT_TRUE(JoinedProfile(incomplete).empty());
}
