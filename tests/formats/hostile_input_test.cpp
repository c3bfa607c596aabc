// Files cut short, damaged, unsupported, declaring more pixels than allowed or going on past
// what an image can need: each fails with EImageRead and one line that says what is wrong,
// nothing else escapes and nothing is allocated for the declared size.
#include "tests/common/JpegFixtures.h"
#include "tests/formats/FormatFixtures.h"

#include <zlib.h>

#include <random>

using namespace formats_testing;

namespace {

// Feeds the readers bad input and checks how they refuse it. SetUp has command-line tools write
// one 64 x 45 picture in five formats; the tests then cut, overwrite or replace those bytes, or
// lower a limit. Most checks go through FailureOf, which decodes from memory and turns the outcome
// into a string, empty for success, so one comparison covers both ways. The test of the input
// limit opens files through a ByteInput instead, since there the number of bytes read is what
// counts.
class HostileInput : public fixtures::ScratchFolder {
protected:
    void SetUp() override
    {
        WriteNetpbm(fixtures::Pattern(64, 45, 9), false, Path("src.ppm"));
        // The shell groups && and || from left to right, so the heif-enc steps run once either
        // cwebp has succeeded.
        RunIn(folder_,
              "pnmtopng src.ppm >in.png && convert src.ppm -depth 8 -compress LZW in.tif && "
              "cwebp -quiet src.png -o in.webp 2>/dev/null || cwebp -quiet in.png -o in.webp && "
              "heif-enc -q 60 in.png -o in.heic >/dev/null && heif-enc -A -q 60 in.png -o in.avif >/dev/null");
    }

    // The message of the EImageRead that reading all of `bytes` raises; empty when it reads.
    static std::string FailureOf(const std::vector<std::uint8_t>& bytes, std::uint64_t max_pixels = test_max_pixels)
    {
        try {
            // Only EImageRead is caught below; another exception would leave this function and
            // fail the test.
            DecodeBytes(bytes, max_pixels);
        } catch (const EImageRead& e) {
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
            // An empty message would pass for a successful read, so it is ruled out here.
            EXPECT_NE(std::string(e.what()), "");
            return e.what();
        }
        return "";
    }

    // The names SetUp writes; the two must stay in step.
    const char* files_[5] = {"in.png", "in.tif", "in.webp", "in.heic", "in.avif"};
};

TEST_F(HostileInput, FilesCutShortOrDamagedFailCleanly)
{
    for (const char* file : files_) {
        SCOPED_TRACE(file);
        const std::vector<std::uint8_t> whole = Read(Path(file));
        // The untouched file must read first, or the failures below would prove nothing about the
        // cuts.
        ASSERT_EQ(FailureOf(whole), "");
        for (const std::size_t length : {whole.size() * 3 / 4, whole.size() / 2, std::size_t(60), std::size_t(14)})
            EXPECT_NE(FailureOf({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)}), "") << length;
        // Noise anywhere may still decode (lossy data has no check), but nothing else may happen.
        std::mt19937 random(7);
        for (int round = 0; round < 40; ++round) {
            std::vector<std::uint8_t> damaged = whole;
            // The first 12 bytes, which tell the formats apart, stay whole, so the damage reaches
            // the format's own decoder. It covers 1 to 16 bytes: from 100 with a remainder of 15
            // it ends before 116.
            const std::size_t at = 12 + random() % (damaged.size() - 12),
                              end = std::min(damaged.size(), at + 1 + random() % 16);
            for (std::size_t i = at; i < end; ++i) damaged[i] = static_cast<std::uint8_t>(random());
            // The result is dropped because both outcomes are allowed; FailureOf still checks the
            // message's form.
            FailureOf(damaged);
        }
    }
    std::vector<std::uint8_t> png = Read(Path("in.png"));
    // The closing IEND chunk takes 12 bytes, so a cut of 30 also removes 18 bytes before it.
    EXPECT_EQ(FailureOf({png.begin(), png.end() - 30}), "the PNG file is cut short");
    png[png.size() / 2] ^= 0x55;  // in the image data: its checksum no longer matches
    EXPECT_NE(FailureOf(png).find("damaged PNG file"), std::string::npos) << FailureOf(png);
}

TEST_F(HostileInput, UnsupportedKindsAreNamed)
{
    // Each command overwrites the same `in`, which has no extension, so only its bytes can tell
    // the format. `words` need only be part of the message.
    const struct {
        const char* name;
        std::string make;  // writes `in`
        const char* words;
    } cases[] = {
        {"GIF", "convert src.ppm gif:in", "it looks like GIF data"},
        {"JPEG", "cjpeg src.ppm >in", "it looks like JPEG data"},
        {"CMYK TIFF", "convert src.ppm -colorspace CMYK -depth 8 tiff:in", "unsupported TIFF: CMYK colours"},
        {"32-bit float TIFF",
         "convert src.ppm -define quantum:format=floating-point -depth 32 -compress Zip -define tiff:predictor=3 "
         "tiff:in",
         "unsupported TIFF: 32-bit floating-point samples"},
        {"1-bit TIFF", "ppmtopgm src.ppm | pamthreshold 2>/dev/null | pamtotiff >in 2>/dev/null",
         "unsupported TIFF: 1-bit samples"},
        {"palette TIFF", "pnmquant 16 src.ppm 2>/dev/null | pamtotiff >in 2>/dev/null", "unsupported TIFF"},
        {"animated WebP",
         "cwebp -quiet in.png -o a.webp && webpmux -frame a.webp +100 -frame a.webp +100 -o in >/dev/null 2>&1",
         "unsupported WebP: an animation"},
        {"text", "echo hello >in", "it looks like no image format known"},
    };
    RunIn(folder_, "pnmtopng src.ppm >in.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunIn(folder_, c.make);
        EXPECT_NE(FailureOf(Read(Path("in"))).find(c.words), std::string::npos) << FailureOf(Read(Path("in")));
    }
}

// A PNG header declaring the size, with a little data after it.
std::vector<std::uint8_t> PngDeclaring(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
    // 8 bits a sample, RGB, then compression, filter and interlace methods 0.
    png.insert(png.end(), {8, 2, 0, 0, 0});
    // The checksum covers the chunk's type and its 13 data bytes, 17 from offset 12, past the
    // 8-byte signature and 4-byte length. It must be right, so that the size is the header's only
    // fault.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
    png.resize(png.size() + 100, 0);
    return png;
}

TEST_F(HostileInput, DeclaredSizesAreCheckedAgainstTheLimitFirst)
{
    EXPECT_EQ(FailureOf(PngDeclaring(100000, 100000)),
              "the PNG image declares 100000 x 100000 pixels, more than the limit of 16777216 pixels");
    // The largest sides PNG allows: their product, nearly 2^62, overflows 32 bits but not 64.
    EXPECT_NE(FailureOf(PngDeclaring(0x7FFFFFFF, 0x7FFFFFFF)).find("more than the limit"), std::string::npos);
    for (const char* file : files_) {
        SCOPED_TRACE(file);
        // The picture has 2880 pixels: a limit of 2879 refuses it and one of exactly 2880 lets it
        // through.
        EXPECT_NE(FailureOf(Read(Path(file)), 64 * 45 - 1).find("declares 64 x 45 pixels, more than the limit of 2879"),
                  std::string::npos);
        EXPECT_EQ(FailureOf(Read(Path(file)), 64 * 45), "");
    }
}

TEST_F(HostileInput, AnInputIsReadNoFurtherThanItsLimit)
{
    // Uncompressed, the samples alone take 64 * 45 * 3 = 8640 bytes, far past the 500 allowed
    // below.
    RunIn(folder_, "convert src.ppm -depth 8 -compress None in-plain.tif");
    for (const char* file : {"in-plain.tif", "in.webp"}) {
        FileReader reader(Path(file));
        try {
            // The pixel limit is ample here, so only the 500 bytes can stop the read, and that
            // already while opening.
            OpenImage(ByteInput(reader, 500), ReadLimits::ForPixels(test_max_pixels));
            ADD_FAILURE() << file << " was read whole";
        } catch (const EImageRead& e) {
            EXPECT_STREQ(e.what(), "the input goes on past 500 bytes, more than an image within the limit needs");
        }
    }
}

}  // namespace
