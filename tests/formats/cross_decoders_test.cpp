// The cross-built decoders (static libpng, libtiff, libwebp, libheif with libde265 and dav1d)
// against Debian's own reference decoders, on files that the build machine made with them
// (make_samples.sh): under Wine and qemu, each file's pixels are the Linux tools' pixels.
#include "tests/formats/FormatFixtures.h"

using namespace formats_testing;

TEST(CrossBuiltDecoders, GiveTheReferenceDecodersPixels)
{
    const std::filesystem::path samples = SAMPLES_DIR;
    for (const char* name : {"sample.png", "sample.tif", "sample.webp", "sample.heic", "sample.avif"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path reference = samples / (std::string(name) + ".pnm");
        const Decoded expected =
            ReadNetpbm(std::filesystem::exists(reference) ? reference : samples / (std::string(name) + ".pam"));
        EXPECT_TRUE(SamePixels(DecodeFile(samples / name), expected));
    }
}
