// selkora-cli: Go, Filter and Save on photos from the command line, with the window's engine.
#include "base/Sizes.h"
#include "engine/Feather.h"
#include "engine/MaskCleanup.h"
#include "engine/Orientation.h"
#include "engine/Selection.h"
#include "jpeg/JpegImage.h"
#include "jpeg/JpegMetadata.h"
#include "pipeline/BandPipeline.h"
#include "pipeline/ImageLimits.h"
#include "tools/CommandLine.h"
#include "tools/Explain.h"
#include "tools/FileIdentity.h"
#include "tools/ImageFileWriter.h"
#include "tools/Interruptions.h"
#include "tools/Platform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

const char* const program = "selkora-cli";

// Messages end with a full stop, as the window shows them.
std::string Sentence(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

// One INPUT as the tool reads it.
struct Input {
    TJPEGImage jpeg;
    int orientation = 1;                 // EXIF orientation applied to the pixels
    std::int32_t width = 0, height = 0;  // upright
    std::vector<JpegMarker> metadata;    // for JPEG outputs
};

// Turning writes a stored row down an upright column, one memory page per pixel with small
// pages; large pages spare the address translations and most of the page faults.
void PreferLargePages(TBitmap32& image)
{
    platform::PreferLargePages(image.Bits(), image.PixelCount() * sizeof(TColor32));
}

struct Stats {
    std::int32_t width = 0, height = 0;
    std::size_t in_range = 0, soft = 0;  // weight 255, and weights between 0 and 255
    Selection selection;                 // as used, with a picked colour or hue
    std::string explained;               // the --explain lines
};

void Count(const TColor32* mask, std::size_t pixels, Stats& stats)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        stats.in_range += mask[i] == mask_white;
        stats.soft += mask[i] != mask_white && mask[i] != mask_black;
    }
}

std::string OutsideMessage(const PickedPixel& at, std::int32_t width, std::int32_t height)
{
    return "pixel " + std::to_string(at.x) + "," + std::to_string(at.y) + " lies outside the " + std::to_string(width) +
           "x" + std::to_string(height) + " image";
}

bool Inside(const PickedPixel& at, std::int32_t width, std::int32_t height)
{
    return at.x < width && at.y < height;
}

class Tool {
public:
    explicit Tool(const Options& options) : options_(options)
    {
        for (const Job& job : options.jobs)
            if (auto identity = IdentityOf(job.input)) inputs_.insert(*identity);
    }

    int Run()
    {
        if (options_.output_dir) {
            std::error_code error;
            fs::create_directories(*options_.output_dir, error);
            if (error) {
                std::cerr << program << ": " << DisplayName(*options_.output_dir) << ": " << Sentence(error.message())
                          << "\n";
                return 1;
            }
        }
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t workers =
            std::min<std::size_t>(options_.workers ? options_.workers : cores, options_.jobs.size());
        max_megapixels_ =
            options_.max_megapixels.value_or(DefaultMaxMegapixels(workers, HeldBytesPerPixel(options_.filter)));
        std::vector<std::thread> threads;
        for (std::size_t i = 1; i < workers; ++i) threads.emplace_back([this] { Work(); });
        Work();
        for (std::thread& thread : threads) thread.join();
        ClearProgress();
        std::cerr << std::flush;
        return failures_ > 0 ? 1 : 0;
    }

private:
    void Work()
    {
        for (std::size_t i = next_job_++; i < options_.jobs.size(); i = next_job_++) {
            const Job& job = options_.jobs[i];
            try {
                const Stats stats = Process(job);
                if (options_.stats || options_.explain) Report(job, stats);
                Done(nullptr);
            } catch (const EJPEG& error) {
                // The window's text, then libjpeg's own words.
                Done(&job, std::string(error.what()) + (error.Text().empty() ? "" : " (" + error.Text() + ")"));
            } catch (const std::bad_alloc&) {
                Done(&job, "Out of memory");
            } catch (const std::exception& error) {
                Done(&job, error.what());
            }
        }
    }

    Stats Process(const Job& job)
    {
        for (const auto& file : {job.picture_file, job.mask_file}) {
            const auto identity = file ? IdentityOf(*file) : std::nullopt;
            if (identity && inputs_.count(*identity))
                throw Exception("refusing to overwrite the input file " + DisplayName(*file));
        }
        Input input;
        input.jpeg.LoadFromFile(job.input);
        ReadMetadata(job, input);
        input.width = UprightWidth(input.orientation, input.jpeg.Width(), input.jpeg.Height());
        input.height = UprightHeight(input.orientation, input.jpeg.Width(), input.jpeg.Height());
        // Whole images are held for these, and libjpeg holds a whole progressive image.
        if (options_.pick || options_.filter || input.orientation != 1 || input.jpeg.BuffersWholeImage())
            CheckImageSize(input.jpeg.Width(), input.jpeg.Height(), max_megapixels_);
        if (options_.explain && !Inside(*options_.explain, input.width, input.height))
            throw Exception(OutsideMessage(*options_.explain, input.width, input.height));
        if (options_.pick || options_.filter) return ProcessWhole(job, input);
        if (input.orientation == 1) {
            return ProcessInBands(job, input, [&](const BandReady& band_ready) { input.jpeg.DecodeBands(band_ready); });
        }
        // Turning needs the whole image, once; the rest goes band by band as before.
        TBitmap32 upright;
        DrawUpright(input, upright);
        return ProcessInBands(job, input, [&](const BandReady& band_ready) {
            for (std::int32_t first = 0; first < upright.Height(); first += 16)
                band_ready(first, std::min(16, upright.Height() - first), upright.ScanLine(first));
        });
    }

    // The markers to carry over, and the orientation to apply.
    void ReadMetadata(const Job& job, Input& input)
    {
        if (!options_.keep_metadata && !options_.auto_orient) return;
        std::vector<JpegMarker> markers = ReadMetadataMarkers(job.input);
        if (options_.auto_orient) {
            const auto exif = std::find_if(markers.begin(), markers.end(),
                                           [](const JpegMarker& m) { return KindOf(m) == MetadataKind::exif; });
            if (exif != markers.end()) {
                const ExifOrientation orientation = OrientationOf(*exif);
                if (!orientation.readable) Warn(job, "the EXIF data cannot be read; the orientation is left as stored");
                input.orientation = orientation.value;
                SetOrientation(*exif, 1);  // the outputs are upright
            }
        }
        if (options_.keep_metadata) input.metadata = std::move(markers);
    }

    static void DrawUpright(Input& input, TBitmap32& target)
    {
        if (input.orientation == 1) return input.jpeg.DrawTo(target);
        target.SetSize(input.width, input.height);
        PreferLargePages(target);
        const std::int32_t width = input.jpeg.Width(), height = input.jpeg.Height();
        input.jpeg.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* pixels) {
            PlaceUpright(pixels, first_row, rows, width, height, input.orientation, target);
        });
    }

    // A warning goes to stderr at once; with --strict it fails the INPUT instead.
    void Warn(const Job& job, const std::string& text)
    {
        if (options_.strict) throw Exception(text);
        std::lock_guard lock(output_);
        ClearProgress();
        std::cerr << program << ": " << DisplayName(job.input) << ": warning: " << text << "\n";
    }

    // What libjpeg worked around while decoding; before any output is in place.
    void WarnOfDamage(const Job& job, const Input& input)
    {
        if (!input.jpeg.Warning().empty()) Warn(job, input.jpeg.Warning());
    }

    JpegEncoding OutputSettings(const Input& input) const
    {
        return {options_.quality, options_.sampling, input.metadata};
    }

    Selection ChosenSelection() const
    {
        Selection selection;
        selection.centre = options_.centre;
        selection.thresholds = options_.thresholds;
        selection.hue = options_.hue;
        selection.feather = options_.feather;
        return selection;
    }

    // No pixel depends on another row: decode, scan and encode band by band, holding no whole
    // image, with the encoding on a second thread. The pixels are those of Go and Save.
    template <class Decode>
    Stats ProcessInBands(const Job& job, Input& input, const Decode& decode)
    {
        const std::int32_t width = input.width, height = input.height;
        std::optional<ImageFileWriter> picture_out, mask_out;
        const JpegEncoding settings = OutputSettings(input);
        if (job.picture_file) picture_out.emplace(*job.picture_file, width, height, ImageKind::picture, settings);
        if (job.mask_file) mask_out.emplace(*job.mask_file, width, height, ImageKind::mask, settings);
        BandPipeline encoding([&](const BandPipeline::Band& band) {
            if (picture_out) picture_out->WriteRows(band.picture.data(), band.rows);
            if (mask_out) mask_out->WriteRows(band.mask.data(), band.rows);
        });
        Stats stats{width, height, 0, 0, ChosenSelection(), {}};
        decode([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            BandPipeline::Band& band = encoding.NextFree();
            const std::size_t pixels =
                sizes::product(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(width));
            band.mask.resize(pixels);
            band.picture.resize(pixels);
            band.rows = rows;
            ScanSelection(source, pixels, stats.selection, band.mask.data(), band.picture.data());
            Count(band.mask.data(), pixels, stats);
            if (const auto at = options_.explain; at && at->y >= first_row && at->y < first_row + rows) {
                const std::size_t i = static_cast<std::size_t>(at->y - first_row) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(at->x);
                stats.explained = Explanation(*at, source[i], stats.selection, band.mask[i]);
            }
            encoding.Publish();
        });
        encoding.Finish();
        WarnOfDamage(job, input);
        if (picture_out) picture_out->Finish();
        if (mask_out) mask_out->Finish();
        return stats;
    }

    Stats ProcessWhole(const Job& job, Input& input)
    {
        TBitmap32 source, mask, picture;
        DrawUpright(input, source);
        WarnOfDamage(job, input);
        Stats stats{source.Width(), source.Height(), 0, 0, ChosenSelection(), {}};
        Selection& selection = stats.selection;
        if (options_.pick) {
            const PickedPixel at = *options_.pick;
            if (!Inside(at, source.Width(), source.Height()))
                throw Exception(OutsideMessage(at, source.Width(), source.Height()));
            const TColor32 c = source.ReadPixel(at.x, at.y);
            if (selection.hue) {
                const std::optional<double> hue = HueOf(c);
                if (!hue)
                    throw Exception("pixel " + std::to_string(at.x) + "," + std::to_string(at.y) +
                                    " is a grey and has no hue");
                selection.hue->hue = static_cast<int>(std::lround(*hue)) % 360;
            } else {
                selection.centre = {RedOf32(c), GreenOf32(c), BlueOf32(c)};
            }
        }
        // Hard first when the clean-up follows: it decides on the hard mask.
        Selection scan = selection;
        if (options_.filter) scan.feather = 0;
        mask.SetSize(source.Width(), source.Height());
        picture.SetSize(source.Width(), source.Height());
        ScanSelection(source.Bits(), source.PixelCount(), scan, mask.Bits(), picture.Bits());
        if (options_.filter) {
            CleanMask(mask);
            if (selection.feather > 0)
                FeatherKeptRegion(source, selection, mask, picture);
            else
                ApplyMask(source, mask, picture);
        }
        if (const auto at = options_.explain)
            stats.explained = Explanation(*at, source.ReadPixel(at->x, at->y), selection, mask.ReadPixel(at->x, at->y));
        source.SetSize(0, 0);  // the outputs need room more

        const JpegEncoding settings = OutputSettings(input);
        if (job.picture_file) WriteImageFile(*job.picture_file, picture, ImageKind::picture, settings);
        if (job.mask_file) WriteImageFile(*job.mask_file, mask, ImageKind::mask, settings);
        Count(mask.Bits(), mask.PixelCount(), stats);
        return stats;
    }

    static std::string Explanation(const PickedPixel& at, TColor32 c, const Selection& selection, TColor32 mask)
    {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(c & 0xFFFFFFu));
        return "pixel " + std::to_string(at.x) + "," + std::to_string(at.y) + ": colour " +
               ColourText({RedOf32(c), GreenOf32(c), BlueOf32(c)}) + " (" + hex + ")\n" +
               ExplainPixel(c, selection, BlueOf32(mask));
    }

    void Report(const Job& job, const Stats& stats)
    {
        std::lock_guard lock(output_);
        ClearProgress();
        const std::string name = DisplayName(job.input);
        if (options_.stats) {
            std::cout << name << ": " << stats.width << "x" << stats.height << ", " << stats.in_range << " of "
                      << std::size_t(stats.width) * std::size_t(stats.height) << " pixels in range";
            if (stats.selection.feather > 0) std::cout << ", " << stats.soft << " on the soft edge";
            if (stats.selection.hue)
                std::cout << ", hue " << HueText(*stats.selection.hue) << "\n";
            else
                std::cout << ", colour " << ColourText(stats.selection.centre) << "\n";
        }
        if (options_.explain) std::cout << name << ": " << stats.explained;
        std::cout << std::flush;
    }

    void Done(const Job* failed, const std::string& message = {})
    {
        std::lock_guard lock(output_);
        ++done_;
        if (failed) {
            ++failures_;
            ClearProgress();
            std::cerr << program << ": " << DisplayName(failed->input) << ": " << Sentence(message) << "\n";
        }
        if (options_.jobs.size() > 1 && platform::ErrorIsTerminal()) {
            std::string line = std::string(program) + ": " + std::to_string(done_) + " of " +
                               std::to_string(options_.jobs.size()) + " done";
            if (failures_) line += ", " + std::to_string(failures_) + " failed";
            std::cerr << "\r" << line << std::flush;
            progress_length_ = line.size();
        }
    }

    void ClearProgress()
    {
        if (progress_length_) std::cerr << platform::EraseLine(progress_length_);
        progress_length_ = 0;
    }

    const Options& options_;
    std::set<FileIdentity> inputs_;
    std::uint64_t max_megapixels_ = 0;
    std::atomic<std::size_t> next_job_{0};
    std::mutex output_;
    std::size_t done_ = 0, failures_ = 0;
    std::size_t progress_length_ = 0;  // of the progress line on the terminal, 0 when none
};

}  // namespace

int ToolMain(int argc, char** argv)
{
    Options options;
    try {
        switch (ParseCommandLine(argc, argv, options)) {
        case Request::help:
            std::cout << usage_text;
            return 0;
        case Request::version:
            std::cout << program << " " << SELKORA_VERSION << "\n";
            return 0;
        case Request::run:
            break;
        }
    } catch (const UsageError& error) {
        std::cerr << program << ": " << error.what() << "\nTry '" << program << " --help' for more information.\n";
        return 2;
    }
    HandleInterruptions();
    return Tool(options).Run();
}
