#include "tools/run/ways/EdgeSteps.h"

#include "base/Threads.h"
#include "engine/edges/DistanceMorph.h"
#include "engine/edges/GuidedRefine.h"
#include "engine/edges/Soften.h"
#include "engine/selection/RangeSelection.h"

#include <algorithm>
#include <atomic>
#include <exception>

// One step of the chain, whatever it makes: bits for the morph, weights for a soft edge.
class EdgeStep {
public:
    virtual ~EdgeStep() = default;
    virtual std::int32_t Reach() const = 0;
    // About what making a part of `rows` rows holds while it works.
    virtual std::size_t WorkBytes(std::int32_t rows) const = 0;
    // Rows [first_row, first_row + rows) into `out`.
    virtual void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const = 0;
};

namespace {

// A band's rows are made in parts of part_rows, each part on a thread; a part reads its reach
// above and below too, so much shorter parts would read mostly the reach.
constexpr std::int32_t edge_band_rows = 96, part_rows = 16;
// What the parts at once may hold while they work, in bytes a pixel of a band.
constexpr std::size_t work_bytes_per_band_pixel = 24;

class Morph final : public EdgeStep {
public:
    Morph(std::int32_t width, std::int32_t height, const EdgeOptions& edges)
        : morph_(width, height, edges.grow > 0 ? DistanceMorph::Direction::grow : DistanceMorph::Direction::shrink,
                 std::max(edges.grow, edges.shrink)),
          width_(width)
    {
    }
    std::int32_t Reach() const override { return morph_.Reach(); }
    std::size_t WorkBytes(std::int32_t rows) const override
    {
        return static_cast<std::size_t>(width_) * static_cast<std::size_t>(2 * rows + 7);
    }
    void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const override
    {
        morph_.MakeRows(first_row, rows, window.Mask(), static_cast<std::uint64_t*>(out));
    }

private:
    DistanceMorph morph_;
    std::int32_t width_;
};

class Softening final : public EdgeStep {
public:
    Softening(std::int32_t width, std::int32_t height, int radius) : soften_(width, height, radius), width_(width) {}
    std::int32_t Reach() const override { return soften_.Reach(); }
    std::size_t WorkBytes(std::int32_t rows) const override
    {
        return 8 * static_cast<std::size_t>(width_) * static_cast<std::size_t>(rows + 2 * Reach());
    }
    void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const override
    {
        soften_.MakeRows(first_row, rows, window.Mask(), static_cast<std::uint8_t*>(out));
    }

private:
    Soften soften_;
    std::int32_t width_;
};

class Refining final : public EdgeStep {
public:
    Refining(std::int32_t width, std::int32_t height, int radius)
        : radius_(radius ? radius : GuidedRefine::DefaultRadius(width, height)),
          refine_(width, height, radius_),
          width_(width)
    {
    }
    std::int32_t Reach() const override { return refine_.Reach(); }
    // About 190 bytes a cell, of half the radius a side.
    std::size_t WorkBytes(std::int32_t rows) const override
    {
        const auto cell = static_cast<std::size_t>(std::max(1, radius_ / 2));
        return 190 * static_cast<std::size_t>(width_) * static_cast<std::size_t>(rows + 2 * Reach()) / (cell * cell);
    }
    void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const override
    {
        refine_.MakeRows(first_row, rows, window.Mask(), window.Photo(), static_cast<std::uint8_t*>(out));
    }

private:
    int radius_;
    GuidedRefine refine_;
    std::int32_t width_;
};

// work(first_row, rows) over the band's rows in parts, on up to `threads` threads at once, this
// one among them. Raises what a part raised.
void InParts(RowWindow::Band band, unsigned threads,
             const std::function<void(std::int32_t first_row, std::int32_t rows)>& work)
{
    const std::int32_t parts = (band.rows + part_rows - 1) / part_rows;
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parts));
    std::atomic<std::int32_t> next = 0;
    const auto take_parts = [&] {
        for (std::int32_t part; (part = next++) < parts;) {
            try {
                const std::int32_t first = part * part_rows;
                work(band.first + first, std::min(part_rows, band.rows - first));
            } catch (...) {
                failures[static_cast<std::size_t>(part)] = std::current_exception();
            }
        }
    };
    {
        threads::Workers workers(std::min<std::size_t>(threads, static_cast<std::size_t>(parts)) - 1, take_parts);
        take_parts();  // and the parts of threads that the system refused
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// The step's parts at once: as many as the threads, within what they may hold.
unsigned ThreadsFor(const EdgeStep& step, unsigned threads, std::int32_t width)
{
    const std::size_t budget = work_bytes_per_band_pixel * static_cast<std::size_t>(width) * edge_band_rows;
    const std::size_t parts = budget / std::max<std::size_t>(step.WorkBytes(part_rows), 1);
    return static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, threads));
}

void PackBits(const std::uint8_t* kept, std::int32_t width, std::uint64_t* bits)
{
    for (std::int32_t start = 0; start < width; start += 64) {
        const std::int32_t end = std::min(start + 64, width);
        std::uint64_t word = 0;
        for (std::int32_t x = start; x < end; ++x) word |= std::uint64_t{kept[x] != 0} << (x - start);
        bits[start / 64] = word;
    }
}

void UnpackBits(const std::uint64_t* bits, std::int32_t width, std::uint8_t* weights)
{
    for (std::int32_t x = 0; x < width; ++x) weights[x] = (bits[x / 64] >> (x % 64) & 1) ? 255 : 0;
}

}  // namespace

std::string EdgeStepNames(const EdgeOptions& edges)
{
    std::vector<std::string> names;
    if (edges.grow > 0) names.push_back("--grow");
    if (edges.shrink > 0) names.push_back("--shrink");
    if (edges.soften > 0) names.push_back("--soften");
    if (edges.refine) names.push_back("--refine");
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : " and ") + names[i];
    return text;
}

EdgeSteps::EdgeSteps(const PhotoJob& work, BandOutputs& outputs, Record record, unsigned threads)
    : width_(work.photo.Width()),
      height_(work.photo.Height()),
      outputs_(outputs),
      record_(std::move(record)),
      threads_(std::max(threads, 1u)),
      keep_source_(work.job.preview_file.has_value() || !work.options.explain.empty()),
      bits_(WordsPerMaskRow(width_))
{
    const EdgeOptions& edges = work.options.edges;
    if (edges.Morphs()) {
        morph_ = std::make_unique<Morph>(width_, height_, edges);
        morph_window_.emplace(width_, height_, morph_->Reach(), edge_band_rows, true);
        morphed_.resize(WordsPerMaskRow(width_) * edge_band_rows);
    }
    if (edges.soften > 0) soft_ = std::make_unique<Softening>(width_, height_, edges.soften);
    if (edges.refine) soft_ = std::make_unique<Refining>(width_, height_, *edges.refine);
    if (soft_) soft_window_.emplace(width_, height_, soft_->Reach(), edge_band_rows, true);
    const std::size_t band_pixels = static_cast<std::size_t>(width_) * edge_band_rows;
    weights_.resize(band_pixels);
    if (keep_source_) source_.resize(band_pixels);
}

EdgeSteps::~EdgeSteps() = default;

void EdgeSteps::AddScanned(std::int32_t, std::int32_t rows, const TColor32* source, SelectionScanner& scanner)
{
    kept_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_));
    scanner.Weights(source, kept_.size(), kept_.data());
    AddKept(rows, source);
}

void EdgeSteps::AddRegionRows(std::int32_t first_row, std::int32_t rows, const TColor32* source, KeptRegions& regions)
{
    const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_);
    hard_mask_.resize(pixels);
    hard_picture_.resize(pixels);
    regions.MakeRows(first_row, rows, source, hard_mask_.data(), hard_picture_.data());
    kept_.resize(pixels);
    std::transform(hard_mask_.begin(), hard_mask_.end(), kept_.begin(),
                   [](TColor32 m) -> std::uint8_t { return m == mask_white ? 255 : 0; });
    AddKept(rows, source);
}

void EdgeSteps::AddKept(std::int32_t rows, const TColor32* source)
{
    const auto width = static_cast<std::size_t>(width_);
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::size_t start = static_cast<std::size_t>(row) * width;
        PackBits(kept_.data() + start, width_, bits_.data());
        if (morph_)
            AddMorphRow(bits_.data(), source + start);
        else
            AddSoftRow(bits_.data(), source + start);
    }
}

void EdgeSteps::AddMorphRow(const std::uint64_t* bits, const TColor32* colours)
{
    morph_window_->Add(bits, colours);
    const std::size_t words = WordsPerMaskRow(width_);
    while (const auto band = morph_window_->NextBand()) {
        const auto morphed = [&](std::int32_t y) {
            return morphed_.data() + static_cast<std::size_t>(y - band->first) * words;
        };
        const PhotoRowSource photo = morph_window_->Photo();
        if (!soft_) {
            MakeBand(*band, true, *morph_, photo,
                     [&](std::int32_t first_row, std::int32_t rows, std::uint8_t* weights) {
                         morph_->Make(first_row, rows, *morph_window_, morphed(first_row));
                         for (std::int32_t row = 0; row < rows; ++row)
                             UnpackBits(morphed(first_row + row), width_,
                                        weights + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_));
                     });
            continue;
        }
        InParts(*band, ThreadsFor(*morph_, threads_, width_), [&](std::int32_t first_row, std::int32_t rows) {
            morph_->Make(first_row, rows, *morph_window_, morphed(first_row));
        });
        for (std::int32_t row = 0; row < band->rows; ++row)
            AddSoftRow(morphed(band->first + row), photo(band->first + row));
    }
}

void EdgeSteps::AddSoftRow(const std::uint64_t* bits, const TColor32* colours)
{
    soft_window_->Add(bits, colours);
    while (const auto band = soft_window_->NextBand()) {
        MakeBand(*band, false, *soft_, soft_window_->Photo(),
                 [&](std::int32_t first_row, std::int32_t rows, std::uint8_t* weights) {
                     soft_->Make(first_row, rows, *soft_window_, weights);
                 });
    }
}

void EdgeSteps::MakeBand(RowWindow::Band band, bool hard, const EdgeStep& step, const PhotoRowSource& photo,
                         const Weigh& weigh)
{
    const auto width = static_cast<std::size_t>(width_);
    OutputBand& out = outputs_.Next(band.rows);
    InParts(band, ThreadsFor(step, threads_, width_), [&](std::int32_t first_row, std::int32_t rows) {
        const std::size_t start = static_cast<std::size_t>(first_row - band.first) * width;
        weigh(first_row, rows, weights_.data() + start);
        for (std::int32_t row = 0; row < rows; ++row) {
            const std::size_t at = start + static_cast<std::size_t>(row) * width;
            const TColor32* colours = photo(first_row + row);
            OutputsOfWeights(colours, weights_.data() + at, width, hard, out.mask.data() + at, out.picture.data() + at);
            if (keep_source_) std::copy_n(colours, width, source_.data() + at);
        }
    });
    record_(band.first, band.rows, source_.data(), out.mask.data());
    outputs_.Publish(band.first, source_.data(), out);
}
