// Photos stored in other colour spaces than sRGB, end to end: selection by the colours they
// show, outputs that carry their profile or are converted to sRGB, and profiles that fail.
#include "jpeg/JpegMetadata.h"
#include "profiles/ColourProfile.h"
#include "tests/profiles/MadeProfiles.h"
#include "tests/tools/CliFixture.h"

#include <cmath>
#include <optional>

namespace {

using namespace fixtures;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int patch = 16;  // whole JPEG blocks of one colour each, which survive encoding

// sRGB colours round 200,60,40 and the green hues, each clearly in or out of the ranges below
// (box: -c 200,60,40 -t 25; difference: --delta-e 10; hue: --hue 120,25).
struct Patch {
    TColor32 colour;
    bool box, delta_e, hue;
};
// Worked cases: 212,68,30 is off by 12, 8 and 10, within the box of 25, while 130,60,40 is 70 off
// in red alone. 80,200,40 has a hue of 105, within 25 of 120, and 60,200,170 has one of about 167,
// outside it.
const Patch patches[] = {
    {Rgb(200, 60, 40), true, true, false},    {Rgb(212, 68, 30), true, true, false},
    {Rgb(130, 60, 40), false, false, false},  {Rgb(200, 60, 110), false, false, false},
    {Rgb(60, 200, 60), false, false, true},   {Rgb(80, 200, 40), false, false, true},
    {Rgb(60, 200, 170), false, false, false}, {Rgb(128, 128, 128), false, false, false},
    {Rgb(40, 60, 200), false, false, false},  {Rgb(230, 230, 220), false, false, false},
};
constexpr int columns = 5, rows = 2;

// Patches are laid out row by row in an 80x32 image. Pixel 20,17 lies in patch column 1 of row 1,
// so it takes patch 1 * 5 + 1 = 6.
TBitmap32 Scene()
{
    TBitmap32 scene;
    scene.SetSize(columns * patch, rows * patch);
    for (int y = 0; y < scene.Height(); ++y)
        for (int x = 0; x < scene.Width(); ++x) scene.WritePixel(x, y, patches[y / patch * columns + x / patch].colour);
    return scene;
}

// The scene as a camera using that profile would store it: the same colours to the eye, other
// numbers in the file. An empty profile leaves the sRGB numbers as they are.
TBitmap32 StoredScene(const Bytes& icc)
{
    TBitmap32 scene = Scene();
    if (icc.empty()) return scene;
    const std::vector<TColor32> stored = made::StoredIn(icc, {scene.Bits(), scene.Bits() + scene.PixelCount()});
    std::copy(stored.begin(), stored.end(), scene.Bits());
    return scene;
}

// Quality 100 and luma sampling of 1 by 1 keep the chroma at full resolution, so colours do not
// bleed from one patch into the next. An empty profile or EXIF block adds no marker, and a long
// profile may take several.
Bytes Jpeg(const TBitmap32& pixels, const Bytes& icc, const Bytes& exif = {})
{
    JpegOptions options;
    options.quality = 100;
    options.luma_sampling[0] = options.luma_sampling[1] = 1;
    std::vector<std::pair<std::uint8_t, Bytes>> markers;
    if (!exif.empty()) markers.push_back({0xE1, exif});
    if (!icc.empty())
        for (const JpegMarker& part : ProfileMarkers(icc)) markers.push_back({part.code, part.data});
    return WithMarkers(EncodeJpeg(pixels, options), markers);
}

// Read eight pixels in from the patch's edges, away from its neighbours. Patch 6 is read at 24,24.
TColor32 PatchCentre(const TBitmap32& image, std::size_t index)
{
    return image.ReadPixel(static_cast<std::int32_t>(index % columns) * patch + patch / 2,
                           static_cast<std::int32_t>(index / columns) * patch + patch / 2);
}

// The chunks of a PNG file by type, in order.
std::vector<std::pair<std::string, Bytes>> PngChunks(const Bytes& png)
{
    std::vector<std::pair<std::string, Bytes>> chunks;
    // The first 8 bytes are the PNG signature. A chunk takes 12 bytes beside its data, for length,
    // type and check value, so the walk stops when fewer than that are left.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        // PNG lengths are stored with the high byte first: 0, 0, 1, 4 means 260.
        const std::size_t length =
            std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 | std::size_t{png[at + 2]} << 8 | png[at + 3];
        chunks.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                      png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                          Bytes(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))});
        at += 12 + length;
    }
    return chunks;
}

// The profile of a PNG's iCCP chunk, inflated; none without one.
std::optional<Bytes> PngProfile(const Bytes& png)
{
    for (const auto& [type, data] : PngChunks(png)) {
        if (type != "iCCP") continue;
        // The chunk holds a name, a zero byte, one byte for the compression method and then the
        // zlib stream, hence the stream starts two bytes past the end of the name.
        const std::size_t name_end = std::find(data.begin(), data.end(), 0) - data.begin();
        // Room for 1 MiB; uncompress fails on a profile that needs more, and size comes back as
        // the length really written.
        Bytes profile(1 << 20);
        uLongf size = profile.size();
        // A chunk that cannot be read gives an empty profile, not none, so a test that expects no
        // profile still fails on a broken one.
        if (name_end + 2 > data.size() ||
            uncompress(profile.data(), &size, data.data() + name_end + 2, data.size() - name_end - 2) != Z_OK)
            return Bytes{};
        profile.resize(size);
        return profile;
    }
    return std::nullopt;
}

// A JPEG's ICC parts, and the profile they join into.
std::pair<std::size_t, Bytes> JpegProfile(const fs::path& file)
{
    TJPEGImage jpeg;
    // Asked for before the load, since the markers are gathered while the file is read.
    jpeg.KeepMetadata(MetadataToKeep::all);
    jpeg.LoadFromFile(file);
    // The parts are counted as well as joined, which shows a profile that was written twice.
    const auto parts = std::count_if(jpeg.Metadata().begin(), jpeg.Metadata().end(),
                                     [](const JpegMarker& m) { return KindOf(m) == MetadataKind::icc; });
    return {static_cast<std::size_t>(parts), JoinedProfile(jpeg.Metadata())};
}

TBitmap32 Decoded(const fs::path& file)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(file);
    TBitmap32 pixels;
    jpeg.DrawTo(pixels);
    return pixels;
}

// The numbers and the tag are set apart because they need not go together: an sRGB photo may carry
// a profile its pixels need no conversion for, and an Adobe RGB one may carry no profile and name
// its space in the EXIF only.
struct Space {
    const char* name;
    Bytes icc;   // the profile the scene is stored in, empty for sRGB numbers
    Bytes tag;   // the profile the file carries
    Bytes exif;  // its EXIF block
};

std::vector<Space> Spaces()
{
    const Bytes adobe = made::AdobeRgb();
    return {{"untagged", {}, {}, {}},
            {"sRGB", {}, made::Srgb(), {}},
            {"Adobe RGB", adobe, adobe, {}},
            {"Adobe RGB by EXIF", adobe, {}, made::ExifColourBlock(true, 0xFFFF, "R03")},
            {"ProPhoto", made::ProPhoto(), made::ProPhoto(), {}},
            {"Display P3", made::DisplayP3(), made::DisplayP3(), {}},
            {"table-based", made::TableBased(), made::TableBased(), {}}};
}

class PhotoColours : public Cli {};

TEST_F(PhotoColours, EveryRangeKeepsTheSameColoursInEverySpace)
{
    // Each range is paired with the member of Patch that tells which patches it keeps. The
    // expectation is the same for all the spaces, since a selection goes by the colour shown and
    // not by the stored numbers.
    const struct {
        const char* options;
        bool Patch::*kept;
    } ranges[] = {{"-c 200,60,40 -t 25", &Patch::box},
                  {"-c 200,60,40 --delta-e 10", &Patch::delta_e},
                  {"--hue 120,25", &Patch::hue},
                  {"-c 200,60,40 -t 25 --filter", &Patch::box},
                  {"--hue 120,25 --connected --seed 8,24", &Patch::hue}};
    for (const Space& space : Spaces()) {
        SCOPED_TRACE(space.name);
        Write("photo.jpg", Jpeg(StoredScene(space.icc), space.tag, space.exif));
        for (const auto& range : ranges) {
            SCOPED_TRACE(range.options);
            const Result run = Run(std::string(range.options) + " -m mask.png photo.jpg");
            ASSERT_EQ(run.status, 0) << run.err;
            // None of these profiles may cause a warning, the table-based one included.
            EXPECT_EQ(run.err, "");
            bool grey = false;
            const TBitmap32 mask = ReadPng(Path("mask.png"), grey);
            // --connected keeps only the first green patch's region.
            for (std::size_t i = 0; i < std::size(patches); ++i) {
                // Seed 8,24 is the centre of patch 5, at the left of the second row. Patch 4 has a
                // green hue as well but sits at the right end of the first row, so no kept pixels
                // join the two and it drops out.
                const bool seeded_away = std::string(range.options).find("--seed") != std::string::npos && i != 5;
                EXPECT_EQ(PatchCentre(mask, i) == mask_white, patches[i].*range.kept && !seeded_away) << "patch " << i;
            }
        }
    }
}

TEST_F(PhotoColours, OutputsShowTheColoursOfThePhoto)
{
    const Bytes p3 = made::DisplayP3();
    const TBitmap32 stored = StoredScene(p3);
    Write("p3.jpg", Jpeg(stored, p3));
    // What the tool itself starts from. Encoding may shift a number slightly, so kept pixels are
    // compared with the decoded file and not with the scene.
    const TBitmap32 decoded = Decoded(Path("p3.jpg"));

    // The picture keeps the stored numbers of kept pixels and carries the profile; the rest
    // are greys, neutral in the photo's space.
    ASSERT_EQ(Run("-c 200,60,40 --delta-e 10 -o picture.png p3.jpg").status, 0);
    bool grey = false;
    const TBitmap32 picture = ReadPng(Path("picture.png"), grey);
    EXPECT_EQ(PngProfile(Read(Path("picture.png"))), p3);
    for (std::size_t i = 0; i < std::size(patches); ++i) {
        const TColor32 out = PatchCentre(picture, i);
        if (patches[i].delta_e)
            EXPECT_EQ(out, PatchCentre(decoded, i)) << "patch " << i;
        else
            EXPECT_TRUE(RedOf32(out) == GreenOf32(out) && GreenOf32(out) == BlueOf32(out)) << "patch " << i;
    }
    ASSERT_EQ(Run("-c 200,60,40 --delta-e 10 -o picture.jpg p3.jpg").status, 0);
    // Both the count and the bytes are checked: one part, holding the photo's profile unchanged.
    EXPECT_EQ(JpegProfile(Path("picture.jpg")), std::pair(std::size_t{1}, p3));
    // With the markers kept, the profile goes in once.
    ASSERT_EQ(Run("-c 200,60,40 --keep-metadata -o kept.jpg p3.jpg").status, 0);
    // The profile could come both from the kept markers and from the writer; two parts here would
    // mean it went in twice.
    EXPECT_EQ(JpegProfile(Path("kept.jpg")), std::pair(std::size_t{1}, p3));

    // --to-srgb: the numbers the photo shows, no profile.
    ASSERT_EQ(Run("-c 200,60,40 --delta-e 10 --to-srgb -o srgb.png -m mask.png p3.jpg").status, 0);
    const Bytes srgb_png = Read(Path("srgb.png"));
    // No iCCP chunk at all, which PngProfile tells apart from an unreadable one.
    EXPECT_EQ(PngProfile(srgb_png), std::nullopt);
    const TBitmap32 converted = ReadPng(Path("srgb.png"), grey);
    const std::vector<TColor32> centres = [&] {
        std::vector<TColor32> c;
        for (std::size_t i = 0; i < std::size(patches); ++i) c.push_back(PatchCentre(decoded, i));
        return c;
    }();
    // Three unrounded values a colour in the order of the patches, so the green of patch 1 is
    // shown[4].
    const std::vector<double> shown = made::PlainSrgb(p3, centres);
    for (std::size_t i = 0; i < std::size(patches); ++i) {
        // Patches outside the range were turned grey, so only the kept ones can be compared with
        // the photo's colours.
        if (!patches[i].delta_e) continue;
        const TColor32 out = PatchCentre(converted, i);
        const int channels[3] = {RedOf32(out), GreenOf32(out), BlueOf32(out)};
        // Rounding to a whole level may be off by 0.5; the last 0.01 leaves room for small
        // differences between the two calculations.
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(channels[c], shown[3 * i + c], 0.51) << "patch " << i;
    }
    ASSERT_EQ(Run("-c 200,60,40 --to-srgb --keep-metadata -o srgb.jpg p3.jpg").status, 0);
    // --keep-metadata must not bring the old profile back, since the converted numbers would then
    // be shown in the wrong space.
    EXPECT_EQ(JpegProfile(Path("srgb.jpg")).first, 0u);

    // The EXIF's Adobe RGB goes out as a profile.
    Write("adobe.jpg", Jpeg(StoredScene(made::AdobeRgb()), {}, made::ExifColourBlock(true, 0xFFFF, "R03")));
    ASSERT_EQ(Run("-c 200,60,40 -o adobe-out.jpg adobe.jpg").status, 0);
    EXPECT_EQ(JpegProfile(Path("adobe-out.jpg")).second, ColourProfile::AdobeRgb()->Bytes());
}

TEST_F(PhotoColours, PicksStatsAndExplainSpeakSrgb)
{
    const Bytes prophoto = made::ProPhoto();
    Write("pro.jpg", Jpeg(StoredScene(prophoto), prophoto));
    // No colour is given, so the range comes from the pixel picked at 8,8, the centre of patch 0.
    // The same pixel is then explained.
    const Result run = Run("--pick 8,8 -s --explain 8,8 -o picture.jpg pro.jpg");
    ASSERT_EQ(run.status, 0) << run.err;
    // The picked red shows as 200,60,40 give or take the JPEG's rounding.
    int red = 0, green = 0, blue = 0;
    // The two counts are read past with %*d, which sscanf leaves out of its result, so a full
    // match returns 3 for the colour alone.
    ASSERT_EQ(std::sscanf(run.out.c_str(), "pro.jpg: 80x32, %*d of %*d pixels in range, colour %d,%d,%d", &red, &green,
                          &blue),
              3)
        << run.out;
    EXPECT_NEAR(red, 200, 2);
    EXPECT_NEAR(green, 60, 2);
    EXPECT_NEAR(blue, 40, 2);
    // Built from the numbers just read, not from 200,60,40: the statistics and the explanation
    // have to agree exactly on the picked colour.
    const std::string explained =
        "pixel 8,8: colour " + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue);
    EXPECT_NE(run.out.find(explained), std::string::npos) << run.out;
    // The explanation also gives the number as it stands in the file, in ProPhoto, and ends its
    // line with it.
    const TColor32 stored = PatchCentre(Decoded(Path("pro.jpg")), 0);
    EXPECT_NE(run.out.find(", stored " + std::to_string(RedOf32(stored)) + "," + std::to_string(GreenOf32(stored)) +
                           "," + std::to_string(BlueOf32(stored)) + "\n"),
              std::string::npos)
        << run.out;
}

TEST_F(PhotoColours, SrgbTaggedPhotosAreUntouchedAndBadProfilesWarn)
{
    const TBitmap32 scene = Scene();
    Write("untagged.jpg", Jpeg(scene, {}));
    const std::string outputs = " -o picture.jpg -m mask.png --preview preview.jpg ";
    ASSERT_EQ(Run("-c 200,60,40 --delta-e 10" + outputs + "untagged.jpg").status, 0);
    // Taken into memory now, because the later runs write to the same three names.
    const Bytes picture = Read(Path("picture.jpg")), mask = Read(Path("mask.png")), preview = Read(Path("preview.jpg"));
    const auto same_as_untagged = [&] {
        EXPECT_EQ(Read(Path("picture.jpg")), picture);
        EXPECT_EQ(Read(Path("mask.png")), mask);
        EXPECT_EQ(Read(Path("preview.jpg")), preview);
    };

    Write("srgb.jpg", Jpeg(scene, made::Srgb()));
    // --strict turns a warning into a failure, so status 0 shows that the sRGB profile was
    // accepted. Equal bytes then mean that the profile leaves no trace in the outputs.
    const Result srgb = Run("-c 200,60,40 --delta-e 10 --strict" + outputs + "srgb.jpg");
    ASSERT_EQ(srgb.status, 0) << srgb.err;
    same_as_untagged();

    // A profile that cannot be used: a warning, sRGB colours, a failure with --strict.
    Bytes broken = made::DisplayP3();
    // The 128-byte ICC header survives and the data further on is cut off, so the profile starts
    // well and then cannot be read.
    broken.resize(200);
    const struct {
        const char* name;
        Bytes icc;
        const char* said;
    } bad[] = {{"broken", broken, "its colour profile cannot be read"},
               {"grey", made::Grey(), "its colour profile is not an RGB one"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        Write("bad.jpg", Jpeg(scene, b.icc));
        const Result run = Run("-c 200,60,40 --delta-e 10" + outputs + "bad.jpg");
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.err,
                  std::string("selkora-cli: bad.jpg: warning: ") + b.said + "; its colours are taken as sRGB\n");
        // The pixels are the sRGB scene in both cases, so taking them as sRGB has to give the
        // outputs of the untagged photo byte for byte.
        same_as_untagged();
        // Removed so that the check after the strict run sees only what that run wrote, not the
        // picture of the run before.
        fs::remove(Path("picture.jpg"));
        EXPECT_EQ(Run("--strict -c 200,60,40" + outputs + "bad.jpg").status, 1);
        EXPECT_FALSE(fs::exists(Path("picture.jpg")));
    }
}

}  // namespace
