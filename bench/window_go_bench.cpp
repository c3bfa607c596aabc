// Go in the window against the same work through the engine alone, side by side in one run:
// the window adds only the left view's copy and the views' scaled caches.
//   window_go_bench [WIDTH HEIGHT [ROUNDS]]      (default 6000 x 4000, 5 rounds)
#include "app/U_MainDlg.h"
#include "jpeg/JpegImage.h"
#include "pipeline/GoPipeline.h"
#include "windows/U_UnicodeUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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

    const fs::path path = fs::temp_directory_path() / "selkora-bench.jpg";
    {
        TBitmap32 photo;
        photo.SetSize(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                photo.WritePixel(x, y,
                                 0xFF000000u | static_cast<TColor32>((x * 7 + y) & 255) << 16 |
                                     static_cast<TColor32>((y * 3) & 255) << 8 | static_cast<TColor32>((x ^ y) & 255));
        TJPEGImage jpeg;
        jpeg.Assign(&photo);
        jpeg.SaveToFile(path);
    }

    TMainDlg dlg;
    dlg.filename_txt->SetText(path.wstring());
    for (TTrackBar* bar : {dlg.dist_r, dlg.dist_g, dlg.dist_b}) bar->SetPosition(40);
    dlg.rbase_txt->SetValue(120);
    dlg.gbase_txt->SetValue(90);
    dlg.bbase_txt->SetValue(60);

    // The engine alone, holding its images between rounds as the window holds its own.
    TBitmap32 source;
    std::unique_ptr<TBitmap32> mask, picture;
    std::vector<double> engine, window;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        mask.reset();
        picture.reset();
        mask = std::make_unique<TBitmap32>();
        picture = std::make_unique<TBitmap32>();
        LoadAndScan(path, CentralColour{120, 90, 60}, Thresholds{40, 40, 40}, GoImages{source, *mask, *picture});
        engine.push_back(Seconds(start));

        start = std::chrono::steady_clock::now();
        SendMessageW(dlg.process_btn->Handle(), BM_CLICK, 0, 0);
        window.push_back(Seconds(start));
    }
    fs::remove(path);

    const double e = Median(engine), w = Median(window);
    std::printf("%d x %d, %d rounds: engine %.3f s, window %.3f s (medians); window / engine = %.2f\n", width, height,
                rounds, e, w, w / e);
    return 0;
}
