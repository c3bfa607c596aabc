/*
 * Checks how mask pixels of 32 bits become rows of 64-bit words and back, with pixel x held in bit
 * x % 64 of word x / 64. The kernel tests run whatever sets AllKernels returns against
 * expectations worked out one pixel at a time, so plain and vector code answer to the same rule.
 * Random input comes from generators with fixed seeds, so a failure repeats, but an added or moved
 * draw changes the data of later cases. The MaskBits tests then cover whole images, single-pixel
 * edits and extreme sizes.
 */
#include "base/Errors.h"
#include "engine/mask/MaskBits.h"
#include "engine/mask/MaskRowKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The reference member lets a set be copied but not assigned, so a vector can grow with these but
// not sort or overwrite them.
struct KernelSet {
    const char* name;
    const mask_rows::Kernels& kernels;
};

std::vector<KernelSet> AllKernels()
{
    std::vector<KernelSet> sets{{"plain", mask_rows::plain}};
#if defined(__SSE2__)
    // Only a build with SSE2 has this set; elsewhere the tests below cover the plain kernels
    // alone.
    sets.push_back({"sse2", mask_rows::sse2});
#endif
    return sets;
}

// Widths round the word and the four- and sixteen-pixel groups of the vector code.
const std::int32_t widths[] = {1, 2, 3, 4, 5, 15, 16, 17, 63, 64, 65, 100, 127, 128, 129, 200};

// Mask pixels of every kind: white, black, and other values, which count as white.
std::vector<TColor32> MixedMask(std::size_t count, std::mt19937& random)
{
    std::vector<TColor32> mask(count);
    for (TColor32& pixel : mask) {
        const unsigned pick = random() % 8;
        // Picks 0 to 2 give white, 3 to 5 black, 6 and 7 a random value. That value may happen to
        // equal mask_black, so expectations compare with mask_black and do not rely on the pick.
        pixel = pick < 3 ? mask_white : pick < 6 ? mask_black : static_cast<TColor32>(random());
    }
    return mask;
}

std::vector<std::uint64_t> RandomBits(std::int32_t width, std::mt19937& random)
{
    // Rounds up to whole words, so width 65 takes (65 + 63) / 64 = 2. The words start at zero, and
    // bits past the width stay zero.
    std::vector<std::uint64_t> bits((width + 63) / 64);
    // The drawn bit is widened to 64 bits before the shift, which goes up to 63.
    for (std::int32_t x = 0; x < width; ++x) bits[x / 64] |= std::uint64_t{random() & 1} << (x % 64);
    return bits;
}

bool Bit(const std::vector<std::uint64_t>& bits, std::size_t x)
{
    return (bits[x / 64] >> (x % 64)) & 1;
}

}  // namespace

// Every kernel against the rule it implements, on rows that start off any alignment and stop
// anywhere in a word; the pixels beyond the row are never touched.
TEST(MaskRowKernels, FollowTheirRulesAtEveryWidthAndOffset)
{
    std::mt19937 random(3);
    constexpr TColor32 guard = 0x5A5A5A5Au;
    for (const KernelSet& set : AllKernels())
        for (std::int32_t width : widths)
            for (std::size_t offset = 0; offset < 4; ++offset) {
                const std::string where =
                    std::string(set.name) + " width " + std::to_string(width) + " offset " + std::to_string(offset);
                const std::size_t n = static_cast<std::size_t>(width);
                // The offset is at most 3, so at least five of the eight spare pixels lie after
                // the row and a small overrun lands inside the buffer, where it can be seen.
                std::vector<TColor32> mask = MixedMask(n + 8, random);
                // Starting from all ones shows whether pack clears bits as well as setting them,
                // including those past the width in the last word.
                std::vector<std::uint64_t> bits((n + 63) / 64, ~std::uint64_t{0});
                set.kernels.pack(mask.data() + offset, width, bits.data());
                // Runs to the end of the last word. The x < n test must come first: at width 1, x
                // reaches 63 while the mask has only 9 pixels.
                for (std::size_t x = 0; x < bits.size() * 64; ++x)
                    ASSERT_EQ(Bit(bits, x), x < n && mask[offset + x] != mask_black) << where << " pack x " << x;

                const std::vector<std::uint64_t> chosen = RandomBits(width, random);
                std::vector<TColor32> out(n + 8, guard);
                set.kernels.unpack(chosen.data(), width, out.data() + offset);
                for (std::size_t x = 0; x < n + 8; ++x) {
                    // The guard cases come first because x - offset is unsigned and would wrap
                    // round for x below the offset.
                    const TColor32 expected = x < offset || x >= offset + n ? guard
                                              : Bit(chosen, x - offset)     ? mask_white
                                                                            : mask_black;
                    ASSERT_EQ(out[x], expected) << where << " unpack x " << x;
                }

                std::vector<TColor32> source(n + 8);
                for (TColor32& c : source) c = static_cast<TColor32>(random());
                // Unpack has left its pixels here, so the guards are laid again over the whole
                // row; otherwise a pixel that apply skipped could pass unnoticed.
                std::fill(out.begin(), out.end(), guard);
                set.kernels.apply(source.data() + offset, chosen.data(), width, out.data() + offset);
                for (std::size_t x = 0; x < n + 8; ++x) {
                    const TColor32 c = source[x];
                    const TColor32 expected = x < offset || x >= offset + n ? guard
                                              : Bit(chosen, x - offset)     ? c
                                                                            : GreyValue(c);
                    ASSERT_EQ(out[x], expected) << where << " apply x " << x;
                }

                // A word at a time, as the clean-up writes back.
                const std::size_t count = std::min<std::size_t>(n, 64);
                // Works on a copy, since the old pixels in mask are needed for the expected
                // values. At width 200 the count is 64, and the other 136 pixels of the row must
                // stay as they were.
                std::vector<TColor32> updated = mask;
                set.kernels.update(updated.data() + offset, count, chosen[0]);
                for (std::size_t x = 0; x < n + 8; ++x) {
                    const TColor32 old = mask[x];
                    const bool inside = x >= offset && x < offset + count;
                    // A set bit turns only a black pixel white; any other value is kept, so a grey
                    // that counts as white survives the write-back.
                    const TColor32 expected = !inside                    ? old
                                              : !Bit(chosen, x - offset) ? mask_black
                                              : old == mask_black        ? mask_white
                                                                         : old;
                    ASSERT_EQ(updated[x], expected) << where << " update x " << x;
                }
            }
}

// The vector code's grey value for every sum of the three channels, with any alpha.
TEST(MaskRowKernels, ApplyGreysEverySumOfChannels)
{
    std::vector<TColor32> source;
    for (int sum = 0; sum <= 765; ++sum) {
        // Fills red first, then green, then blue: a sum of 300 gives 255, 45 and 0.
        const int red = std::min(sum, 255), green = std::min(sum - red, 255), blue = sum - red - green;
        // Since 77 is odd, the alpha runs through all 256 values before it repeats.
        source.push_back(static_cast<TColor32>(sum * 77 % 256) << 24 | static_cast<TColor32>(red) << 16 |
                         static_cast<TColor32>(green) << 8 | static_cast<TColor32>(blue));
    }
    const std::int32_t width = static_cast<std::int32_t>(source.size());
    // Clear bits throughout, so apply has to grey every pixel.
    const std::vector<std::uint64_t> black((source.size() + 63) / 64, 0);
    for (const KernelSet& set : AllKernels()) {
        std::vector<TColor32> picture(source.size());
        set.kernels.apply(source.data(), black.data(), width, picture.data());
        for (std::size_t i = 0; i < source.size(); ++i)
            ASSERT_EQ(picture[i], GreyValue(source[i])) << set.name << " " << i;
    }
}

TEST(MaskBits, PacksAndUnpacksWholeMasks)
{
    TBitmap32 mask;
    // A width of 70 is one full word and 6 pixels, so the second word of each row uses bits 0 to 5
    // only.
    mask.SetSize(70, 3);
    std::mt19937 random(8);
    const std::vector<TColor32> pixels = MixedMask(mask.PixelCount(), random);
    std::copy(pixels.begin(), pixels.end(), mask.Bits());

    const MaskBits bits = PackMask(mask);
    ASSERT_EQ(bits.Width(), 70);
    ASSERT_EQ(bits.Height(), 3);
    ASSERT_EQ(bits.WordsPerRow(), 2u);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(bits.Row(y)[1] >> 6, 0u) << "bits past the width, row " << y;
        for (int x = 0; x < 70; ++x) ASSERT_EQ(bits.White(x, y), mask.ReadPixel(x, y) != mask_black);
    }

    TBitmap32 back;
    // One bit cannot hold the other pixel values, so they come back as mask_white and the round
    // trip is exact only for black and white.
    UnpackMask(bits, back);
    ASSERT_EQ(back.Width(), 70);
    ASSERT_EQ(back.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 70; ++x)
            EXPECT_EQ(back.ReadPixel(x, y), mask.ReadPixel(x, y) == mask_black ? mask_black : mask_white);

    MaskBits edited(70, 3);
    edited.SetWhite(69, 2, true);
    edited.SetWhite(0, 0, true);
    edited.SetWhite(0, 0, false);
    // Pixel 69 is bit 69 - 64 = 5 of the second word.
    EXPECT_EQ(edited.Row(2)[1], std::uint64_t{1} << 5);
    EXPECT_EQ(edited.Row(0)[0], 0u);
}

TEST(MaskBits, ImpossibleSizesRaiseAndNegativeOnesCountAsZero)
{
    // At 2^25 words a row and nearly 2^31 rows this would need about 2^59 bytes.
    EXPECT_THROW(MaskBits(std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()),
                 EOutOfMemory);
    // Only the negative side becomes zero; the height of 7 is kept.
    const MaskBits none(-4, 7);
    EXPECT_EQ(none.Width(), 0);
    EXPECT_EQ(none.Height(), 7);
    EXPECT_EQ(none.WordsPerRow(), 0u);
    TBitmap32 empty;
    EXPECT_EQ(PackMask(empty), MaskBits());
}
