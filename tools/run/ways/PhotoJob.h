// One photo's work: the INPUT, its selection and the settings of its outputs, which each way of
// making the outputs shares, and the way itself, chosen once from the options.
#pragma once

#include "engine/selection/RangeSelection.h"
#include "formats/WebpWriter.h"
#include "jpeg/JpegEncoder.h"
#include "tools/options/CommandLine.h"
#include "tools/run/Explain.h"
#include "tools/run/InputPhoto.h"
#include "tools/run/PhotoScanner.h"
#include "tools/run/PhotoSelection.h"
#include "tools/run/Plan.h"
#include "tools/run/ProcessPhoto.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class PreviewMaker;

// How a photo's outputs are made.
enum class PhotoWay {
    in_bands,        // no pixel depends on another row: one look, band by band
    held,            // --filter: the photo held whole, its mask cleaned before the outputs
    two_looks,       // --connected with --feather: the regions found first, the photo read again
    seeded_regions,  // --connected alone: the seeds followed as the rows come
};

PhotoWay WayOf(const Options& options);

// Whether the way reads the photo more than once.
constexpr bool ReadsAgain(PhotoWay way)
{
    return way == PhotoWay::two_looks || way == PhotoWay::seeded_regions;
}

// What --explain says of a point's region, where regions decided it.
using RegionFactsAt = std::function<RegionFacts(const PickedPixel& at)>;

class PhotoJob {
public:
    // Opens the INPUT, whose format's readers hold no frame over max_megapixels; the selection
    // is set once the points are checked.
    PhotoJob(const Job& job, const Options& given, std::uint64_t max_megapixels, const InputPhoto::Warn& warn,
             PhotoWay way);

    const Job& job;
    const PhotoWay way;
    InputPhoto photo;

private:
    std::optional<Options> points_in_pixels_;  // the options, where some point is in per cent

public:
    const Options& options;  // every point in the photo's pixels
    PhotoSelection selection;
    unsigned threads = 1;  // for the edge steps' bands: this INPUT's share of the cores
    // Threads that encode a JPEG output in strips beside the one that writes it: the rest of the
    // share, none where too few to win back what the strips cost over one thread (counting
    // only the cores the process may run on) or for a small photo, and no more than 8, past
    // which the writing thread's own part is the limit.
    std::size_t JpegWorkers() const;
    // As many where the rows come from rows held already. Rows that come as the decoder makes
    // them need only keep up with it, which four do for any decoder; more would take cores from
    // other work for nothing, and on a share of fewer than 8 cores (a batch) their cost
    // outweighs what they win.
    std::size_t JpegWorkers(bool rows_held) const
    {
        const std::size_t all = JpegWorkers();
        return rows_held ? all : (all >= 7 ? std::size_t{4} : std::size_t{0});
    }

    // The colours the photo shows, none for an sRGB photo.
    ShownColours* Colours() const { return colours_.get(); }
    // The scanner of the bands, which --explain asks too; made once needed.
    PhotoScanner& Scanner();
    // One more scanner of the bands, for another thread; from any thread.
    std::unique_ptr<PhotoScanner> NewScanner();
    // What the memory limit leaves for rows held beside the way's own.
    std::uint64_t spare_bytes = 0;
    // Threads that may help scan the bands of a photo whose colours are managed.
    std::size_t scan_helpers = 0;
    // What weighs the region work's rows in the colours the photo shows; none for sRGB.
    RowScannerMaker RegionScanners();
    // The markers of JPEG outputs, and the profile that pictures carry: the photo's unless it
    // is sRGB, none once --to-srgb converts the outputs (ConvertForOutput).
    JpegEncoding OutputSettings() const;
    const std::vector<std::uint8_t>& OutputProfile() const;
    // A picture's rows as written: in sRGB with --to-srgb.
    void ConvertForOutput(TColor32* pixels, std::size_t count) const;
    // WebP outputs' settings; the profile they carry is OutputProfile().
    WebpSettings WebpOutputSettings() const { return {options.quality, options.lossless, false, {}}; }
    PhotoStats NewStats() const;

    // Whether the outputs have weights between 0 and 255.
    bool SoftEdge() const { return selection.ranges.feather > 0 || options.edges.Softens(); }

    // Counts the weights of a band's mask into `stats`, from any thread.
    static void CountWeights(PhotoStats& stats, const TColor32* mask, std::size_t pixels);
    // Counts the weights of a band's mask into `stats` and explains the points that lie in it.
    void RecordRows(PhotoStats& stats, std::int32_t first_row, std::int32_t rows, const TColor32* source,
                    const TColor32* mask, const RegionFactsAt& facts = {});
    // RecordRows in two halves: the count, from any thread, and the points, on the thread of the stats.
    void CountRows(PhotoStats& stats, std::int32_t rows, const TColor32* mask) const;
    void ExplainRows(PhotoStats& stats, std::int32_t first_row, std::int32_t rows, const TColor32* source,
                     const TColor32* mask, const RegionFactsAt& facts = {});

    // What libjpeg worked around while decoding; before any output is in place.
    void WarnOfDamage() const;
    void WritePreview(PreviewMaker& preview) const;

private:
    const InputPhoto::Warn& warn_;
    std::shared_ptr<ShownColours> colours_;
    // What the threads share of the photo's colours, for each feather (the region work's hard
    // rule has none): made once needed.
    std::shared_ptr<const ShownSelection> ShownFor(const RangeSelection& rule);
    std::map<int, std::shared_ptr<const ShownSelection>> shown_;
    std::mutex shown_mutex_;  // helpers make their scanners while the photo decodes
    std::optional<PhotoScanner> scanner_;
};

// What the helpers that scan a job's bands (BandsMadeAhead) each scan with, made on its own
// thread, and count.
class ScanningHelpers {
public:
    // The job's scan_helpers, or `most` where fewer.
    explicit ScanningHelpers(PhotoJob& work, std::size_t most = ~std::size_t{0})
        : work_(work), helpers_(std::min(work.scan_helpers, most) + 1)
    {
    }
    std::size_t Count() const { return helpers_.size() - 1; }
    // Scans a band on helper `maker` and counts its weights there.
    void Scan(std::size_t maker, const TColor32* source, std::size_t pixels, TColor32* mask, TColor32* picture);
    // The counts of every helper, added to `stats`.
    void AddCounts(PhotoStats& stats) const;

private:
    struct Helper {
        std::unique_ptr<PhotoScanner> scanner;
        PhotoStats counts;
    };
    PhotoJob& work_;
    std::vector<Helper> helpers_;
};

// The ways, each making the outputs of a work whose selection is set.
class SelectionGathering;
// With a gathering, the selection is made from the rows as they come, and set in `work`.
PhotoStats PhotoInBands(PhotoJob& work, SelectionGathering* gathering = nullptr);
// Whether the rows down to `held_rows` are better decoded in parts, the whole photo held where
// the parts come before their turn (within spare_bytes), and so HeldFirstInParts does.
bool HoldsFirstInParts(const PhotoJob& work, std::int32_t held_rows);
PhotoStats HeldFirstInParts(PhotoJob& work, SelectionGathering& gathering, std::int32_t held_rows);
// The bytes that PhotoInBands holds of the rows that the gathering needs.
std::uint64_t RowsHeldFirstBytes(const PhotoJob& work, const SelectionGathering& gathering);
// With a gathering, the selection is read from the held photo, and set in `work`.
PhotoStats PhotoHeld(PhotoJob& work, SelectionGathering* gathering = nullptr);
PhotoStats TwoLooks(PhotoJob& work);
PhotoStats SeededRegionsRun(PhotoJob& work);
