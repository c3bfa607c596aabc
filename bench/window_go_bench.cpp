// Go and Filter in the window on a photo with sensor grain, side by side in one run: Go in the
// window against the same load and scan through the engine alone (the window adds only the
// left view's copy and the views' scaled caches), and Filter against the window's own Go.
//   window_go_bench [WIDTH HEIGHT [ROUNDS]]      (default 6000 x 4000, 5 rounds)
#include "app/U_MainDlg.h"
#include "jpeg/JpegImage.h"
#include "pipeline/GoPipeline.h"
#include "tests/common/LoadAndScan.h"
#include "windows/U_UnicodeUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

double Seconds(const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 6000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;

    InitUnicodeUtils();
    Application().Initialize();
    Application().Title = L"Selkora";

    // Smooth colour fields, as in a photo, with Gaussian grain of a few levels: the mask has
    // large regions whose edges are speckled, where Filter has work to do.
    const fs::path path = fs::temp_directory_path() / "selkora-bench.jpg";
    {
        TBitmap32 photo;
        photo.SetSize(width, height);
        std::mt19937 random(42);
        std::normal_distribution<float> grain(0.0f, 4.0f);
        const auto level = [](float c) { return static_cast<TColor32>(std::clamp(c, 0.0f, 255.0f)); };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const float u = static_cast<float>(x) * 6.0f / static_cast<float>(width),
                            v = static_cast<float>(y) * 6.0f / static_cast<float>(height);
                const float r = 128 + 90 * std::sin(u + 0.3f * std::cos(v * 1.7f)) + grain(random);
                const float g = 120 + 80 * std::cos(v + 0.5f * std::sin(u * 1.3f)) + grain(random);
                const float b = 110 + 70 * std::sin(u * 0.7f + v * 0.9f) + grain(random);
                photo.WritePixel(x, y, 0xFF000000u | level(r) << 16 | level(g) << 8 | level(b));
            }
        TJPEGImage jpeg;
        jpeg.Assign(&photo);
        jpeg.SaveToFile(path);
    }

    TMainDlg dlg;
    dlg.filename_txt->SetText(path.wstring());
    for (TTrackBar* bar : {dlg.dist_r, dlg.dist_g, dlg.dist_b}) bar->SetPosition(40);
    dlg.rbase_txt->SetValue(200);
    dlg.gbase_txt->SetValue(150);
    dlg.bbase_txt->SetValue(120);

    // The engine alone, holding its images between rounds as the window holds its own.
    TBitmap32 source;
    std::unique_ptr<TBitmap32> mask, picture;
    std::vector<double> engine, window, filter;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        mask.reset();
        picture.reset();
        mask = std::make_unique<TBitmap32>();
        picture = std::make_unique<TBitmap32>();
        LoadAndScan(path, CentralColour{200, 150, 120}, Thresholds{40, 40, 40}, GoImages{source, *mask, *picture});
        engine.push_back(Seconds(start));

        start = std::chrono::steady_clock::now();
        SendMessageW(dlg.process_btn->Handle(), BM_CLICK, 0, 0);
        window.push_back(Seconds(start));

        start = std::chrono::steady_clock::now();
        SendMessageW(dlg.filter_btn->Handle(), BM_CLICK, 0, 0);
        filter.push_back(Seconds(start));
    }
    fs::remove(path);

    const double e = Median(engine), w = Median(window), f = Median(filter);
    std::printf("%d x %d, %d rounds (medians): engine Go %.3f s, window Go %.3f s, window Filter %.3f s\n", width,
                height, rounds, e, w, f);
    std::printf("window Go / engine Go = %.2f, window Filter / window Go = %.2f\n", w / e, f / w);
    return 0;
}
