#include "tools/run/ProcessPhoto.h"

#include "base/Sizes.h"
#include "base/ScopeExit.h"
#include "engine/regions/KeptRegions.h"
#include "engine/preview/Preview.h"
#include "engine/pixels/RgbImage.h"
#include "files/FileData.h"
#include "pipeline/BandPipeline.h"
#include "pipeline/BandStore.h"
#include "pipeline/ImageLimits.h"
#include "tools/run/Explain.h"
#include "tools/outputs/ImageFileWriter.h"
#include "tools/report/Messages.h"
#include "tools/run/PhotoSelection.h"
#include "tools/platform/Platform.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <optional>

namespace {

void Count(const TColor32* mask, std::size_t pixels, PhotoStats& stats)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        stats.in_range += mask[i] == mask_white;
        stats.soft += mask[i] != mask_white && mask[i] != mask_black;
    }
}

// Raises Exception for a point outside the photo.
void CheckInside(const std::string& what, const PickedPixel& at, const InputPhoto& photo)
{
    if (at.x < photo.Width() && at.y < photo.Height()) return;
    throw Exception(
        what + " " + std::to_string(at.x) + "," + std::to_string(at.y) + " lies outside the " +
        std::to_string(photo.Width()) + "x" + std::to_string(photo.Height()) + " image" +
        TurnedPhotoHint(photo.UnappliedOrientation(), photo.StoredWidth(), photo.StoredHeight(), at.x, at.y));
}

// True when some pick or sample reads the photo's pixels before the outputs are made.
bool ReadsPixelsFirst(const SelectionOptions& selection)
{
    for (const auto* ranges : {&selection.kept, &selection.excluded})
        for (const GivenRange& range : *ranges)
            if (std::holds_alternative<GivenPick>(range) || std::holds_alternative<GivenSample>(range)) return true;
    return false;
}

std::string Explanation(const PickedPixel& at, TColor32 c, const RangeSelection& selection, SelectionScanner& scanner,
                        TColor32 mask, const RegionFacts& region = {})
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(c & 0xFFFFFFu));
    return "pixel " + std::to_string(at.x) + "," + std::to_string(at.y) + ": colour " +
           ColourText({RedOf32(c), GreenOf32(c), BlueOf32(c)}) + " (" + hex + ")\n" +
           ExplainPixel(c, selection, scanner, BlueOf32(mask), region);
}

// The index of a pixel within rows [first_row, first_row + rows), if it lies there.
std::optional<std::size_t> IndexInRows(const PickedPixel& at, std::int32_t first_row, std::int32_t rows,
                                       std::int32_t width)
{
    if (at.y < first_row || at.y >= first_row + rows) return std::nullopt;
    return static_cast<std::size_t>(at.y - first_row) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(at.x);
}

class PhotoProcessing {
public:
    PhotoProcessing(const Job& job, const Options& options, const InputPhoto::Warn& warn)
        : job_(job),
          options_(options),
          warn_(warn),
          photo_(job.input,
                 {options.keep_metadata, options.auto_orient,
                  // --filter holds the photo for its second look; --connected alone reads it again.
                  (options.selection.connected && !options.filter) || ReadsPixelsFirst(options.selection)},
                 warn)
    {
    }

    PhotoStats Run(std::uint64_t max_megapixels)
    {
        const SelectionOptions& ranges = options_.selection;
        // Whole images are held for these, and the bits of the regions for --connected.
        if (options_.filter || ranges.connected || photo_.HeldWhole())
            CheckImageSize(photo_.StoredWidth(), photo_.StoredHeight(), max_megapixels);
        for (const PickedPixel& at : options_.explain) CheckInside("pixel", at, photo_);
        for (const PickedPixel& seed : ranges.seeds) CheckInside("seed pixel", seed, photo_);
        selection_ = SelectionFor(ranges, photo_);
        if (ranges.connected && !options_.filter && selection_.ranges.feather == 0) return ProcessSeededRegions();
        if (options_.filter || ranges.connected) return ProcessRegions();
        return ProcessInBands();
    }

private:
    // What libjpeg worked around while decoding; before any output is in place.
    void WarnOfDamage()
    {
        if (!photo_.DecodeWarning().empty()) warn_(photo_.DecodeWarning());
    }

    // The scanner of the bands, which --explain asks too; made once needed.
    SelectionScanner& Scanner()
    {
        if (!scanner_) scanner_.emplace(selection_.ranges);
        return *scanner_;
    }

    JpegEncoding OutputSettings() const { return {options_.quality, options_.sampling, photo_.Metadata()}; }

    PhotoStats NewStats(std::int32_t width, std::int32_t height) const
    {
        PhotoStats stats;
        stats.width = width;
        stats.height = height;
        stats.chosen = selection_.text;
        stats.feathered = selection_.ranges.feather > 0;
        stats.explained.resize(options_.explain.size());
        return stats;
    }

    // Where the encoding thread makes the bands' outputs from their decoded rows: how, and what
    // to do with the rows once it is done with them.
    struct BandMaking {
        std::function<void(const BandPipeline::Band& band, TColor32* mask, TColor32* picture)> make;
        std::function<void(const TColor32* source)> done;
    };

    // The outputs written band by band while the rows come, on a second thread. Bands come
    // made (Next and Publish), or as decoded rows that `making` makes into a mask and a picture
    // on that thread (PublishSource).
    class BandOutputs {
    public:
        BandOutputs(const PhotoProcessing& processing, std::int32_t width, std::int32_t height,
                    std::size_t bands_in_flight = 4, BandMaking making = {})
            : width_(width),
              making_(std::move(making)),
              encoding_([this](const BandPipeline::Band& band) { Write(band); }, bands_in_flight)
        {
            const JpegEncoding settings = processing.OutputSettings();
            const Job& job = processing.job_;
            if (job.picture_file) picture_.emplace(*job.picture_file, width, height, ImageKind::picture, settings);
            // Only --feather makes levels between black and white.
            const ImageKind mask = processing.selection_.ranges.feather > 0 ? ImageKind::mask : ImageKind::hard_mask;
            if (job.mask_file) mask_.emplace(*job.mask_file, width, height, mask, settings);
            if (job.preview_file) preview_.emplace(width, height);
        }

        // A band of `rows` rows to fill with mask and picture.
        BandPipeline::Band& Next(std::int32_t rows, std::int32_t width)
        {
            BandPipeline::Band& band = encoding_.NextFree();
            const std::size_t pixels =
                sizes::product(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(width));
            band.mask.resize(pixels);
            band.picture.resize(pixels);
            band.rows = rows;
            band.source = nullptr;
            return band;
        }

        // The preview is made on the encoding thread too, from a copy of the rows it reads.
        void Publish(std::int32_t first_row, const TColor32* source, BandPipeline::Band& band)
        {
            band.first_row = first_row;
            if (preview_) {
                band.photo.resize(band.picture.size());
                for (std::int32_t row = 0; row < band.rows; ++row) {
                    if (!preview_->ReadsRow(first_row + row)) continue;
                    const std::size_t start = static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
                    std::copy_n(source + start, width_, band.photo.data() + start);
                }
            }
            encoding_.Publish();
        }

        // Decoded rows for `make`, which must leave `source` as it is until make has them.
        void PublishSource(std::int32_t first_row, std::int32_t rows, const TColor32* source)
        {
            RaiseFailure();
            BandPipeline::Band& band = encoding_.NextFree();
            band.first_row = first_row;
            band.rows = rows;
            band.source = source;
            encoding_.Publish();
        }

        // Waits for the encoding; the files take their places once the caller has warned.
        void Drain()
        {
            encoding_.Finish();
            RaiseFailure();
        }

        void Finish(const PhotoProcessing& processing)
        {
            if (picture_) picture_->Finish();
            if (mask_) mask_->Finish();
            if (preview_) processing.WritePreview(*preview_);
        }

    private:
        // A band of decoded rows gives its rows back even once a band failed, so that the thread
        // that decodes never waits for rows that do not come back; the failure is raised there.
        void Write(const BandPipeline::Band& band)
        {
            if (!band.source) {
                if (preview_)
                    preview_->AddRows(band.first_row, band.rows, band.photo.data(), band.picture.data(),
                                      band.mask.data());
                return WriteRows(band.picture.data(), band.mask.data(), band.rows);
            }
            const TScopeExit done([&] { making_.done(band.source); });
            if (failed_) return;
            try {
                const std::size_t pixels = static_cast<std::size_t>(band.rows) * static_cast<std::size_t>(width_);
                made_mask_.resize(pixels);
                made_picture_.resize(pixels);
                making_.make(band, made_mask_.data(), made_picture_.data());
                if (preview_)
                    preview_->AddRows(band.first_row, band.rows, band.source, made_picture_.data(), made_mask_.data());
                WriteRows(made_picture_.data(), made_mask_.data(), band.rows);
            } catch (...) {
                failure_ = std::current_exception();
                failed_ = true;
            }
        }

        void RaiseFailure() const
        {
            if (failed_) std::rethrow_exception(failure_);
        }

        void WriteRows(const TColor32* picture, const TColor32* mask, std::int32_t rows)
        {
            if (picture_) picture_->WriteRows(picture, rows);
            if (mask_) mask_->WriteRows(mask, rows);
        }

        std::optional<ImageFileWriter> picture_, mask_;
        std::optional<PreviewMaker> preview_;
        std::int32_t width_;
        BandMaking making_;
        std::vector<TColor32> made_mask_, made_picture_;  // making's, on the encoding thread
        std::exception_ptr failure_;                      // of making or writing a band of decoded rows
        std::atomic<bool> failed_ = false;                // set once failure_ is
        BandPipeline encoding_;
    };

    void WritePreview(PreviewMaker& preview) const
    {
        WriteImageFile(*job_.preview_file, preview.Finish(), ImageKind::picture,
                       {options_.quality, options_.sampling, {}});
    }

    // No pixel depends on another row: decode, scan and encode band by band, holding no whole
    // image, with the encoding on a second thread. The pixels are those of Go and Save.
    PhotoStats ProcessInBands()
    {
        const std::int32_t width = photo_.Width(), height = photo_.Height();
        BandOutputs outputs(*this, width, height);
        PhotoStats stats = NewStats(width, height);
        photo_.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            BandPipeline::Band& band = outputs.Next(rows, width);
            const std::size_t pixels = band.mask.size();
            Scanner().Scan(source, pixels, band.mask.data(), band.picture.data());
            Count(band.mask.data(), pixels, stats);
            for (std::size_t k = 0; k < options_.explain.size(); ++k) {
                const PickedPixel& at = options_.explain[k];
                if (const auto i = IndexInRows(at, first_row, rows, width))
                    stats.explained[k] = Explanation(at, source[*i], selection_.ranges, Scanner(), band.mask[*i]);
            }
            outputs.Publish(first_row, source, band);
            return true;
        });
        outputs.Drain();
        WarnOfDamage();
        outputs.Finish(*this);
        return stats;
    }

    // The clean-up and the regions that hold a seed need the whole mask: a first look finds it,
    // held as bits, and a second makes the outputs band by band, as ProcessInBands does. With
    // the clean-up the first look also keeps the photo, at three bytes a pixel, for the second;
    // --connected alone decodes the photo again instead.
    PhotoStats ProcessRegions()
    {
        const std::int32_t width = photo_.Width(), height = photo_.Height();
        std::optional<RgbImage> held;
        if (options_.filter) {
            held.emplace(width, height);
            // A page fault for every 4 kB of it would cost more than storing the photo.
            platform::PreferLargePages(held->Block(), held->BlockBytes());
        }
        KeptRegions regions(width, height, selection_.ranges,
                            {held ? 1 : TJPEGImage::decode_parts, options_.selection.connected});
        if (held) {
            photo_.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
                regions.AddRows(first_row, rows, source);
                held->StoreRows(first_row, rows, source);
                return true;
            });
        } else {
            // Nothing is written before this look ends: two decoders share its rows.
            photo_.DecodeBandsInParts([&](int part, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
                regions.AddRows(first_row, rows, source, part);
                return true;
            });
        }
        regions.Settle(options_.filter);
        if (options_.selection.connected) KeepSeeded(regions);

        BandOutputs outputs(*this, width, height);
        PhotoStats stats = NewStats(width, height);
        const BandReady make_rows = [&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            MakeRegionRows(regions, outputs, stats, first_row, rows, source);
            return true;
        };
        if (held)
            HeldBands(*held, make_rows);
        else
            photo_.DecodeBands(make_rows);
        outputs.Drain();
        WarnOfDamage();
        outputs.Finish(*this);
        return stats;
    }

    // The outputs of a band of rows once their region is settled.
    void MakeRegionRows(KeptRegions& regions, BandOutputs& outputs, PhotoStats& stats, std::int32_t first_row,
                        std::int32_t rows, const TColor32* source)
    {
        BandPipeline::Band& band = outputs.Next(rows, photo_.Width());
        MakeRegionBand(regions, stats, first_row, rows, source, band.mask.data(), band.picture.data());
        outputs.Publish(first_row, source, band);
    }

    void MakeRegionBand(KeptRegions& regions, PhotoStats& stats, std::int32_t first_row, std::int32_t rows,
                        const TColor32* source, TColor32* mask, TColor32* picture)
    {
        const std::int32_t width = photo_.Width();
        regions.MakeRows(first_row, rows, source, mask, picture);
        Count(mask, static_cast<std::size_t>(rows) * static_cast<std::size_t>(width), stats);
        for (std::size_t k = 0; k < options_.explain.size(); ++k) {
            const PickedPixel& at = options_.explain[k];
            if (const auto i = IndexInRows(at, first_row, rows, width))
                stats.explained[k] =
                    Explanation(at, source[*i], selection_.ranges, Scanner(), mask[*i], Facts(regions, at));
        }
    }

    // --connected alone, with a hard mask: one look at the rows follows the seeds as the rows
    // come (KeptRegions::FollowSeeds), and the encoding thread makes each band's outputs once its
    // rows are settled. Until then the decoded bands are held, as are the labels of their runs:
    // up to five eighths of a byte a pixel for the bands (never fewer than four of them) and an
    // eighth for the runs, within the byte a pixel that --connected may take beyond the default.
    // A region that goes on longer without reaching a seed (a seed low in a tall region, say)
    // stops the following: the rest of the first look then only finds the mask, on two
    // decoders as in ProcessRegions, and the rows not held come from a second decode.
    PhotoStats ProcessSeededRegions()
    {
        const std::int32_t width = photo_.Width(), height = photo_.Height();
        const std::uint64_t pixels =
            sizes::product(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
        const std::size_t band_pixels = sizes::product(static_cast<std::uint64_t>(width), band_rows);
        const std::uint64_t band_bytes = std::max<std::uint64_t>(band_pixels * sizeof(TColor32), 1);
        const std::uint64_t max_bands = std::max<std::uint64_t>(pixels / 8 * 5 / band_bytes, 4);
        const std::size_t slots = std::min<std::uint64_t>(max_bands, height / band_rows + 1);
        const std::uint64_t max_held_runs = std::max<std::uint64_t>(pixels / 8 / SeededRegionsByRows::bytes_per_run,
                                                                    sizes::product(4 * band_rows, width / 2 + 1));

        KeptRegions regions(width, height, selection_.ranges, {TJPEGImage::decode_parts});
        regions.FollowSeeds(SeedPoints());
        BandStore store(slots, band_pixels);
        PhotoStats stats = NewStats(width, height);
        BandOutputs outputs(*this, width, height, slots,
                            {[&](const BandPipeline::Band& band, TColor32* mask, TColor32* picture) {
                                 MakeRegionBand(regions, stats, band.first_row, band.rows, band.source, mask, picture);
                             },
                             [&](const TColor32* source) { store.Give(source); }});

        struct HeldBand {
            std::int32_t first_row, rows;
            TColor32* pixels;
        };
        std::deque<HeldBand> held;  // decoded, their rows not yet settled
        const auto publish_settled = [&] {
            for (; !held.empty() && held.front().first_row + held.front().rows <= regions.SettledRows();
                 held.pop_front())
                outputs.PublishSource(held.front().first_row, held.front().rows, held.front().pixels);
        };
        const auto copy = [&](const TColor32* source, std::int32_t rows, TColor32* to) {
            std::copy_n(source, static_cast<std::size_t>(rows) * static_cast<std::size_t>(width), to);
            return to;
        };
        // Once following stopped: the first row neither made nor held, and the first row that
        // the first look has not seen.
        std::int32_t decode_again_from = height, look_on_from = height;
        photo_.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            regions.AddRows(first_row, rows, source);
            CheckSeedsIn(regions, first_row, rows);
            TColor32* pixels = regions.HeldRuns() <= max_held_runs ? store.Take(held.size()) : nullptr;
            if (!pixels) {
                decode_again_from = first_row;
                look_on_from = first_row + rows;
                return false;
            }
            held.push_back({first_row, rows, copy(source, rows, pixels)});
            publish_settled();
            return true;
        });
        if (decode_again_from < height) {
            // The rest of the first look only finds the mask, and two decoders share it.
            regions.StopFollowingSeeds();
            photo_.DecodeBandsInParts(
                [&](int part, std::int32_t first_row, std::int32_t rows, const TColor32* source) {
                    regions.AddRows(first_row, rows, source, part);
                    CheckSeedsIn(regions, first_row, rows);
                    return true;
                },
                look_on_from);
        }
        if (decode_again_from < height) {
            regions.KeepSeeded(SeedPoints());
            publish_settled();
            photo_.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
                if (first_row >= decode_again_from)
                    outputs.PublishSource(first_row, rows, copy(source, rows, store.Take(0)));
                return true;
            });
        }
        outputs.Drain();
        WarnOfDamage();
        outputs.Finish(*this);
        return stats;
    }

    // The held photo's rows, band after band as the decoder gives them.
    static void HeldBands(const RgbImage& held, const BandReady& band_ready)
    {
        std::vector<TColor32> rows(
            sizes::product(static_cast<std::uint64_t>(held.Width()), static_cast<std::uint64_t>(band_rows)));
        for (std::int32_t first = 0; first < held.Height(); first += band_rows) {
            const std::int32_t count = std::min(band_rows, held.Height() - first);
            held.LoadRows(first, count, rows.data());
            if (!band_ready(first, count, rows.data())) return;
        }
    }

    std::vector<PixelPoint> SeedPoints() const
    {
        std::vector<PixelPoint> seeds;
        for (const PickedPixel& seed : options_.selection.seeds) seeds.push_back({seed.x, seed.y});
        return seeds;
    }

    static std::string SeedName(const PickedPixel& seed)
    {
        return "seed " + std::to_string(seed.x) + "," + std::to_string(seed.y);
    }

    void CheckSeedKept(const KeptRegions& regions, const PickedPixel& seed) const
    {
        if (!regions.KeptByRanges(seed.x, seed.y))
            throw Exception(SeedName(seed) + " lies on a pixel that the ranges do not keep");
    }

    // Each seed in rows [first_row, first_row + rows), which the first look has passed, must lie
    // on a pixel that the ranges keep.
    void CheckSeedsIn(const KeptRegions& regions, std::int32_t first_row, std::int32_t rows) const
    {
        for (const PickedPixel& seed : options_.selection.seeds)
            if (seed.y >= first_row && seed.y - first_row < rows) CheckSeedKept(regions, seed);
    }

    // Only the regions that hold a seed; each seed must lie on a pixel that is kept so far.
    void KeepSeeded(KeptRegions& regions) const
    {
        for (const PickedPixel& seed : options_.selection.seeds) {
            CheckSeedKept(regions, seed);
            if (!regions.InRegion(seed.x, seed.y))
                throw Exception(SeedName(seed) + " lies on a pixel that the clean-up of --filter removed");
        }
        regions.KeepSeeded(SeedPoints());
    }

    RegionFacts Facts(const KeptRegions& regions, const PickedPixel& at) const
    {
        RegionFacts facts;
        if (options_.selection.connected) facts.holds_seed = regions.InRegion(at.x, at.y);
        facts.changed_by = options_.filter && options_.selection.connected ? "the clean-up of --filter and --connected"
                           : options_.filter                               ? "the clean-up of --filter"
                                                                           : "--connected";
        return facts;
    }

    const Job& job_;
    const Options& options_;
    const InputPhoto::Warn& warn_;
    InputPhoto photo_;
    PhotoSelection selection_;
    std::optional<SelectionScanner> scanner_;
};

}  // namespace

PhotoStats ProcessPhoto(const Job& job, const Options& options, const Plan& plan, const InputPhoto::Warn& warn)
{
    for (const auto& file : {job.picture_file, job.mask_file, job.preview_file}) {
        if (!file) continue;
        const bool stream = IsStandardStream(file->path);
        const auto identity = stream ? IdentityOfStandardOutput() : IdentityOf(file->path);
        if (identity && plan.inputs.count(*identity)) {
            throw Exception("refusing to overwrite the input file " +
                            (stream ? "with the standard output" : DisplayName(file->path)));
        }
    }
    return PhotoProcessing(job, options, warn).Run(plan.max_megapixels);
}
