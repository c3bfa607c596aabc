// selkora-cli: Go, Filter and Save on photos from the command line, with the window's engine.
#include "BandPipeline.h"
#include "CliOptions.h"
#include "GoPipeline.h"
#include "ImageEncoders.h"
#include "JpegImage.h"
#include "MaskCleanup.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const program = "selkora-cli";

// Messages end with a full stop, as the window shows them.
std::string Sentence(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

// Files are known by device and inode, so that no name, link or path form of an input can
// serve as an output.
using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> IdentityOf(const fs::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

struct Stats {
    std::int32_t width = 0, height = 0;
    std::size_t in_range = 0;
};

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
                std::cerr << program << ": " << options_.output_dir->string() << ": " << Sentence(error.message())
                          << "\n";
                return 1;
            }
        }
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t workers = std::min<std::size_t>(options_.workers ? options_.workers : cores,
                                                          options_.jobs.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 1; i < workers; ++i) threads.emplace_back([this] { Work(); });
        Work();
        for (std::thread& thread : threads) thread.join();
        if (progress_shown_) std::cerr << "\r\033[K" << std::flush;
        return failures_ > 0 ? 1 : 0;
    }

private:
    void Work()
    {
        for (std::size_t i = next_job_++; i < options_.jobs.size(); i = next_job_++) {
            const Job& job = options_.jobs[i];
            try {
                const Stats stats = Process(job);
                if (options_.stats) Report(job, stats);
                Done(nullptr);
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
        return options_.pick || options_.filter ? ProcessWhole(job) : ProcessInBands(job);
    }

    // No pixel depends on another row: decode, scan and encode band by band, holding no whole
    // image, with the encoding on a second thread. The pixels are those of Go and Save.
    Stats ProcessInBands(const Job& job)
    {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(job.input);
        const std::int32_t width = jpeg.Width(), height = jpeg.Height();
        std::optional<ImageFileWriter> picture_out, mask_out;
        if (job.picture_file) picture_out.emplace(*job.picture_file, width, height, ImageKind::picture);
        if (job.mask_file) mask_out.emplace(*job.mask_file, width, height, ImageKind::mask);
        BandPipeline encoding([&](const BandPipeline::Band& band) {
            if (picture_out) picture_out->WriteRows(band.picture.data(), band.rows);
            if (mask_out) mask_out->WriteRows(band.mask.data(), band.rows);
        });
        Stats stats{width, height, 0};
        jpeg.DecodeBands([&](std::int32_t, std::int32_t rows, const TColor32* source) {
            BandPipeline::Band& band = encoding.NextFree();
            const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width);
            band.mask.resize(pixels);
            band.picture.resize(pixels);
            band.rows = rows;
            ScanPixels(source, pixels, options_.centre, options_.thresholds, band.mask.data(), band.picture.data());
            stats.in_range += static_cast<std::size_t>(std::count(band.mask.begin(), band.mask.end(), mask_white));
            encoding.Publish();
        });
        encoding.Finish();
        if (picture_out) picture_out->Finish();
        if (mask_out) mask_out->Finish();
        return stats;
    }

    Stats ProcessWhole(const Job& job)
    {
        TBitmap32 source, mask, picture;
        if (options_.pick) {
            TJPEGImage jpeg;
            jpeg.LoadFromFile(job.input);
            jpeg.DrawTo(source);
            const PickedPixel at = *options_.pick;
            if (at.x >= source.Width() || at.y >= source.Height()) {
                throw Exception("pixel " + std::to_string(at.x) + "," + std::to_string(at.y) + " lies outside the " +
                                std::to_string(source.Width()) + "x" + std::to_string(source.Height()) + " image");
            }
            const TColor32 c = source.ReadPixel(at.x, at.y);
            BuildMaskAndPicture(source, {RedOf32(c), GreenOf32(c), BlueOf32(c)}, options_.thresholds, mask, picture);
        } else {
            std::int32_t width = 0, height = 0;
            LoadAndScan(job.input, options_.centre, options_.thresholds, {source, mask, picture, width, height});
        }
        if (options_.filter) {
            CleanMask(mask);
            ApplyMask(source, mask, picture);
        }
        source.SetSize(0, 0);  // the outputs need room more

        if (job.picture_file) WriteImageFile(*job.picture_file, picture, ImageKind::picture);
        if (job.mask_file) WriteImageFile(*job.mask_file, mask, ImageKind::mask);
        return {mask.Width(), mask.Height(),
                static_cast<std::size_t>(std::count(mask.Bits(), mask.Bits() + mask.PixelCount(), mask_white))};
    }

    void Report(const Job& job, const Stats& stats)
    {
        std::lock_guard lock(output_);
        ClearProgress();
        std::cout << DisplayName(job.input) << ": " << stats.width << "x" << stats.height << ", " << stats.in_range
                  << " of " << std::size_t(stats.width) * std::size_t(stats.height) << " pixels in range\n"
                  << std::flush;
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
        if (options_.jobs.size() > 1 && ::isatty(STDERR_FILENO)) {
            std::cerr << "\r" << program << ": " << done_ << " of " << options_.jobs.size() << " done";
            if (failures_) std::cerr << ", " << failures_ << " failed";
            std::cerr << std::flush;
            progress_shown_ = true;
        }
    }

    void ClearProgress()
    {
        if (progress_shown_) std::cerr << "\r\033[K";
    }

    const Options& options_;
    std::set<FileIdentity> inputs_;
    std::atomic<std::size_t> next_job_{0};
    std::mutex output_;
    std::size_t done_ = 0, failures_ = 0;
    bool progress_shown_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        switch (ParseCommandLine(argc, argv, options)) {
        case Request::help: std::cout << usage_text; return 0;
        case Request::version: std::cout << program << " " << SELKORA_VERSION << "\n"; return 0;
        case Request::run: break;
        }
    } catch (const UsageError& error) {
        std::cerr << program << ": " << error.what() << "\nTry '" << program << " --help' for more information.\n";
        return 2;
    }
    return Tool(options).Run();
}
