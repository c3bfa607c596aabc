// A photo with sensor grain for the benchmarks: a JPEG decoded, Gaussian noise of SIGMA levels
// added to each channel of each pixel, saved as the program saves (quality 90, 4:2:0).
//   grainy_photo INPUT.jpg OUTPUT.jpg [SIGMA]      (default 4)
#include "jpeg/JpegImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: grainy_photo INPUT.jpg OUTPUT.jpg [SIGMA]\n");
        return 2;
    }
    const float sigma = argc > 3 ? static_cast<float>(std::atof(argv[3])) : 4.0f;
    try {
        TBitmap32 photo;
        {
            TJPEGImage input;
            input.LoadFromFile(argv[1]);
            input.DrawTo(photo);
        }
        std::mt19937 random(13);
        std::normal_distribution<float> grain(0.0f, sigma);
        const auto grainy = [&](int level) {
            return static_cast<TColor32>(std::clamp(std::lround(static_cast<float>(level) + grain(random)), 0L, 255L));
        };
        for (std::size_t i = 0; i < photo.PixelCount(); ++i) {
            const TColor32 c = photo.Bits()[i];
            photo.Bits()[i] = 0xFF000000u | grainy(RedOf32(c)) << 16 | grainy(GreenOf32(c)) << 8 | grainy(BlueOf32(c));
        }
        TJPEGImage output;
        output.Assign(&photo);
        output.SaveToFile(argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "grainy_photo: %s\n", error.what());
        return 1;
    }
    return 0;
}
