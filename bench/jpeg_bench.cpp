// The JPEG layer and the tool on a large photo, each beside its reference in the same run:
//   Go (load, decode, scan)        beside  djpeg -dct float decoding the file to /dev/null
//   selkora-cli -o out.jpg         beside  djpeg -dct float | cjpeg -dct float -quality 90
//   the decoded photo encoded in strips on 1 to 14 workers
//                                  beside  the same photo encoded on one thread
//   selkora-cli with --feather 20, --hue 20,15, --keep-metadata and --auto-orient, several
//   ranges, --delta-e, --connected, --sample, --preview, --grow 10, --shrink 10, --soften 10
//   and --refine
//                                  beside  selkora-cli without them, on the same photo
//   selkora-cli -f -s -o out.jpg   beside  selkora-cli -s -o out.jpg, on a photo with sensor grain
//   selkora-cli -o out.png, and -o out.jpg -m mask.png
//                                  beside  selkora-cli -o out.jpg, on a 12-megapixel photo
// The photo is SELKORA_BENCH_JPEG, the same photo with EXIF (orientation 6), ICC and XMP
// markers SELKORA_BENCH_JPEG_EXIF, with grain SELKORA_BENCH_JPEG_GRAINY, and a 12-megapixel one
// SELKORA_BENCH_JPEG_12MP; bench/jpeg_bench.sh makes them and prints the ratios. With
// SELKORA_BENCH_BEFORE naming an earlier build of selkora-cli, the grainy photo, the PNG
// outputs and the cases of one photo on all cores go through it too.
// One photo on all cores, each beside its floor in the same run:
//   selkora-cli -o out.jpg                     beside  djpeg -dct float alone
//   --pick and --sample in the last rows       beside  selkora-cli -o out.jpg
//   -s on the copy with restart markers        beside  djpeg -dct float on that copy
//   -s                                         beside  djpeg -dct float
//   -f -o out.jpg, --auto-orient -o out.jpg    beside  selkora-cli -o out.jpg
//   -o out.jpg on the progressive copy         beside  djpeg -dct float on that copy
//   one decoder passing over all rows but the last band  beside  decoding them all
// The copies are SELKORA_BENCH_JPEG_RESTART (one restart marker per MCU row) and
// SELKORA_BENCH_JPEG_PROGRESSIVE.
// Run with --benchmark_enable_random_interleaving=true so that a busy machine weighs on both
// sides alike.
#include "engine/pixels/PixelMemory.h"
#include "jpeg/JpegDecoder.h"
#include "jpeg/JpegImage.h"
#include "jpeg/JpegStripEncoder.h"
#include "jpeg/McuRowIndex.h"
#include "pipeline/GoPipeline.h"
#include "tests/common/LoadAndScan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The photos' paths, which bench/jpeg_bench.sh passes in the environment; empty when not given.
std::string FromEnvironment(const char* name)
{
    const char* given = std::getenv(name);
    return given ? given : "";
}

const std::string& Photo()
{
    static const std::string path = FromEnvironment("SELKORA_BENCH_JPEG");
    return path;
}

const std::string& ExifPhoto()
{
    static const std::string path = FromEnvironment("SELKORA_BENCH_JPEG_EXIF");
    return path;
}

const std::string& GrainyPhoto()
{
    static const std::string path = FromEnvironment("SELKORA_BENCH_JPEG_GRAINY");
    return path;
}

const std::string& Photo12()
{
    static const std::string path = FromEnvironment("SELKORA_BENCH_JPEG_12MP");
    return path;
}

// The photo converted into Display P3's numbers, tagged, and the same numbers untagged.
const std::string& P3Photo(bool tagged)
{
    static const std::string path = FromEnvironment("SELKORA_BENCH_JPEG_P3"),
                             untagged = FromEnvironment("SELKORA_BENCH_JPEG_P3_UNTAGGED");
    return tagged ? path : untagged;
}

const std::string& RestartPhoto()
{
    static const std::string path = FromEnvironment("SELKORA_BENCH_JPEG_RESTART");
    return path;
}

const std::string& ProgressivePhoto()
{
    static const std::string path = FromEnvironment("SELKORA_BENCH_JPEG_PROGRESSIVE");
    return path;
}

const std::string scratch = std::filesystem::temp_directory_path() / "selkora-bench-out.jpg";
const std::string preview_scratch = std::filesystem::temp_directory_path() / "selkora-bench-preview.jpg";
const std::string scratch_folder = std::filesystem::temp_directory_path();

void Shell(benchmark::State& state, const std::string& command)
{
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void DjpegOf(benchmark::State& state, const std::string& photo)
{
    for (auto _ : state) Shell(state, "djpeg -dct float -outfile /dev/null '" + photo + "'");
}

void Djpeg(benchmark::State& state)
{
    DjpegOf(state, Photo());
}

// Go after Go, as in the window: the source keeps its size, mask and picture are made anew
// and get the pixel memory that the last ones gave back.
void Go(benchmark::State& state)
{
    TBitmap32 source;
    for (auto _ : state) {
        TBitmap32 mask, picture;
        LoadAndScan(Photo(), {200, 150, 120}, {40, 40, 40}, {source, mask, picture});
        benchmark::DoNotOptimize(picture.Bits());
    }
}

// The first Go of a session: every image on fresh pages from the system.
void FirstGo(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        pixel_memory::trim();
        state.ResumeTiming();
        TBitmap32 source, mask, picture;
        LoadAndScan(Photo(), {200, 150, 120}, {40, 40, 40}, {source, mask, picture});
        benchmark::DoNotOptimize(picture.Bits());
    }
}

void DecodeOnly(benchmark::State& state)
{
    TBitmap32 source;
    for (auto _ : state) {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(Photo());
        jpeg.DrawTo(source);
        benchmark::DoNotOptimize(source.Bits());
    }
}

// The decoded photo encoded as the tool writes it: by JPEGEncoder (0) or in strips on that many
// workers, the bytes dropped as they come.
void Encode(benchmark::State& state)
{
    static const TBitmap32 photo = [] {
        TBitmap32 decoded;
        TJPEGImage jpeg;
        jpeg.LoadFromFile(Photo());
        jpeg.DrawTo(decoded);
        return decoded;
    }();
    const auto workers = static_cast<std::size_t>(state.range(0));
    const ByteSink drop = [](std::span<const std::uint8_t> bytes) { benchmark::DoNotOptimize(bytes.data()); };
    for (auto _ : state) {
        if (workers == 0) {
            JPEGEncoder encoder(photo.Width(), photo.Height(), 90, drop);
            encoder.WriteRows(photo.Bits(), photo.Height());
            encoder.Finish();
        } else {
            JpegStripEncoder encoder(photo.Width(), photo.Height(), {90, 420, {}}, drop, workers);
            for (std::int32_t row = 0; row < photo.Height(); row += 16)
                encoder.WriteRows(photo.Bits() + std::size_t(row) * std::size_t(photo.Width()),
                                  std::min(16, photo.Height() - row));
            encoder.Finish();
        }
    }
}

// One decoder over the photo's rows in bands, making them or passing over all but the last
// band: the ratio of the two is what a part of a decode in parts pays for the rows above it.
void RowsOfOneDecoder(benchmark::State& state, bool pass_over)
{
    TJPEGImage header;
    header.LoadFromFile(Photo());
    const std::int32_t width = header.Width(), height = header.Height();
    std::vector<TColor32> band(static_cast<std::size_t>(width) * band_rows);
    for (auto _ : state) {
        FileReader file(Photo());
        JpegDecoder decoder({}, &file);
        decoder.Start(false);
        std::int32_t first = 0;
        if (pass_over) decoder.SkipRows(first = (height - 1) / band_rows * band_rows);
        for (; first < height; first += band_rows)
            decoder.ReadRows(first, std::min(first + band_rows, height), [&](std::int32_t y) {
                return band.data() + static_cast<std::size_t>(y % band_rows) * static_cast<std::size_t>(width);
            });
        decoder.Finish();
        benchmark::DoNotOptimize(band.data());
    }
}

// The serial walk that indexes the photo's MCU rows, the floor of a decode in strips of a file
// without restart markers: its time against RowsOfOneDecoder's.
void IndexWalk(benchmark::State& state)
{
    std::ifstream in(Photo(), std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    for (auto _ : state) {
        const std::unique_ptr<McuRowIndex> index = McuRowIndex::Prepare(file);
        if (!index || !index->Walk()) state.SkipWithError("the photo has no index");
    }
}

void Pipeline(benchmark::State& state)
{
    for (auto _ : state)
        Shell(state, "djpeg -dct float '" + Photo() + "' | cjpeg -dct float -quality 90 > '" + scratch + "'");
}

void Tool(benchmark::State& state)
{
    // Without a colour, as the window starts; its warning is no part of the time.
    for (auto _ : state) Shell(state, "'" SELKORA_CLI "' -o '" + scratch + "' '" + Photo() + "' 2>/dev/null");
}

// The tool on the photo with metadata, with the options of each mode; the colour and the hue
// keep a part of the plasma. The seed of --connected lies in a region that holds over half of
// what the colour keeps, and the sampled area round it. --keep points at a red patch near the
// middle of the photo: the middle itself is a grey of scattered hues, which holds no object.
void ToolMode(benchmark::State& state, const char* options)
{
    for (auto _ : state) {
        // Without --auto-orient or --keep-metadata, the photo's orientation gets a warning.
        Shell(state,
              "'" SELKORA_CLI "' " + std::string(options) + " -o '" + scratch + "' '" + ExifPhoto() + "' 2>/dev/null");
    }
}

// The tool on the photo in Display P3, tagged (its colours managed) or untagged (the plain path).
void ToolColours(benchmark::State& state, const char* options, bool tagged)
{
    for (auto _ : state)
        Shell(state, "'" SELKORA_CLI "' " + std::string(options) + " -o '" + scratch + "' '" + P3Photo(tagged) + "'");
}

void ToolPreview(benchmark::State& state, const char* options)
{
    ToolMode(state, (std::string(options) + " --preview '" + preview_scratch + "'").c_str());
}

// One build of the tool on the grainy photo, with or without the clean-up; the colour keeps
// large regions whose edges the grain speckles.
void Grainy(benchmark::State& state, const std::string& tool, const std::string& options)
{
    for (auto _ : state) {
        Shell(state, "'" + tool + "' -c 200,150,120 -t 40 " + options + " -s -o '" + scratch + "' '" + GrainyPhoto() +
                         "' >/dev/null");
    }
}

void RegisterGrainy(const std::string& name, const std::string& tool)
{
    for (const auto& [mode, options] : {std::pair{"Go", ""}, std::pair{"Filter", "-f"}}) {
        benchmark::RegisterBenchmark((name + "/" + mode).c_str(), Grainy, tool, std::string(options))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

// One build of the tool writing the outputs named (out.jpg, out.png, mask.png: in the temporary
// folder); the colour keeps a part of the plasma.
void Outputs(benchmark::State& state, const std::string& tool, const std::string& outputs)
{
    std::string named;
    for (std::size_t at = 0, next = 0; at < outputs.size(); at = next + 1) {
        next = std::min(outputs.find(' ', at), outputs.size());
        const std::string word = outputs.substr(at, next - at);
        named +=
            word.find('.') == std::string::npos ? word + " " : "'" + scratch_folder + "/selkora-bench-" + word + "' ";
    }
    for (auto _ : state) Shell(state, "'" + tool + "' -c 200,150,120 -t 40 " + named + "'" + Photo12() + "'");
}

void RegisterOutputs(const std::string& name, const std::string& tool)
{
    for (const auto& [mode, outputs] : {std::pair{"PictureJpeg", "-o out.jpg"}, std::pair{"PicturePng", "-o out.png"},
                                        std::pair{"PictureJpegMaskPng", "-o out.jpg -m mask.png"}}) {
        benchmark::RegisterBenchmark((name + "/" + mode).c_str(), Outputs, tool, std::string(outputs))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

// One build of the tool on one photo, for the cases of one photo on all cores; the colour keeps
// a part of the plasma, the point and the area lie in the last 5 % of the rows.
void AllCores(benchmark::State& state, const std::string& tool, const std::string& options, const std::string& photo)
{
    for (auto _ : state) Shell(state, "'" + tool + "' " + options + " '" + photo + "' >/dev/null 2>&1");
}

void RegisterAllCores(const std::string& name, const std::string& tool)
{
    const std::string colour = "-c 200,150,120 -t 40 ", output = " -o '" + scratch + "'";
    const std::pair<const char*, std::pair<std::string, std::string>> cases[] = {
        {"Default", {colour + output, Photo()}},
        {"RestartDefault", {colour + output, RestartPhoto()}},
        {"PickLast", {"--pick 3000,3900,2" + output, Photo()}},
        {"SampleLast", {"--sample 2900,3850,3100,3990" + output, Photo()}},
        {"RestartStats", {colour + "-s", RestartPhoto()}},
        {"Stats", {colour + "-s", Photo()}},
        {"Filter", {colour + "-f" + output, Photo()}},
        {"AutoOrient", {colour + "--auto-orient" + output, ExifPhoto()}},
        {"Progressive", {colour + output, ProgressivePhoto()}},
    };
    for (const auto& [mode, options_and_photo] : cases) {
        benchmark::RegisterBenchmark((name + "/" + mode).c_str(), AllCores, tool, options_and_photo.first,
                                     options_and_photo.second)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void RegisterFloors()
{
    for (const auto& [name, photo] :
         {std::pair{"Floor/Djpeg", Photo()}, std::pair{"Floor/DjpegRestart", RestartPhoto()},
          std::pair{"Floor/DjpegProgressive", ProgressivePhoto()}}) {
        benchmark::RegisterBenchmark(name, DjpegOf, photo)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

}  // namespace

BENCHMARK_CAPTURE(ToolMode, Default, "-c 200,150,120 -t 40")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, Feather, "-c 200,150,120 -t 40 --feather 20")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, Hue, "--hue 20,15")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, KeepMetadata, "-c 200,150,120 -t 40 --keep-metadata")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, AutoOrient, "-c 200,150,120 -t 40 --auto-orient")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, ThreeKeptOneExcluded,
                  "-c 200,150,120/40 -c 60,120,200/30 -c 130,190,90/30 --exclude 210,160,130/10")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, DeltaE, "-c 200,150,120 --delta-e 8")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, Connected, "-c 200,150,120 -t 40 --connected --seed 1115,105")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, Sample, "--sample 1015,5,1215,205")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, Keep, "--keep 3350,3250")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, GreyLuma, "-c 200,150,120 -t 40 --grey luma")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, Grow, "-c 200,150,120 -t 40 --grow 10")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, Shrink, "-c 200,150,120 -t 40 --shrink 10")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, Soften, "-c 200,150,120 -t 40 --soften 10")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolMode, Refine, "-c 200,150,120 -t 40 --refine")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolPreview, Preview, "-c 200,150,120 -t 40")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolColours, Default_Untagged, "-c 200,150,120 -t 40", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ToolColours, Default_P3, "-c 200,150,120 -t 40", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolColours, DeltaE_Untagged, "-c 200,150,120 --delta-e 8", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ToolColours, DeltaE_P3, "-c 200,150,120 --delta-e 8", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ToolColours, Hue_Untagged, "--hue 20,15", false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ToolColours, Hue_P3, "--hue 20,15", true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Go)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstGo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Encode)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RowsOfOneDecoder, Decoded, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RowsOfOneDecoder, PassedOver, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IndexWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pipeline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Tool)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    for (const std::string& photo : {Photo(), ExifPhoto(), GrainyPhoto(), Photo12(), RestartPhoto(), ProgressivePhoto(),
                                     P3Photo(true), P3Photo(false)}) {
        if (photo.empty() || !std::filesystem::exists(photo)) {
            std::fprintf(stderr,
                         "jpeg_bench: SELKORA_BENCH_JPEG, SELKORA_BENCH_JPEG_EXIF, SELKORA_BENCH_JPEG_GRAINY,"
                         " SELKORA_BENCH_JPEG_12MP, SELKORA_BENCH_JPEG_RESTART, SELKORA_BENCH_JPEG_PROGRESSIVE,"
                         " SELKORA_BENCH_JPEG_P3 and SELKORA_BENCH_JPEG_P3_UNTAGGED"
                         " must name JPEG files (bench/jpeg_bench.sh makes them)\n");
            return 2;
        }
    }
    RegisterGrainy("Grainy", SELKORA_CLI);
    RegisterOutputs("Outputs", SELKORA_CLI);
    RegisterAllCores("AllCores", SELKORA_CLI);
    RegisterFloors();
    if (const char* before = std::getenv("SELKORA_BENCH_BEFORE"); before && *before) {
        RegisterGrainy("GrainyBefore", before);
        RegisterOutputs("OutputsBefore", before);
        RegisterAllCores("AllCoresBefore", before);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
