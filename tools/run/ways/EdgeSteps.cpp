#include "tools/run/ways/EdgeSteps.h"

#include "base/Sizes.h"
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
    // Rows [first_row, first_row + rows) into `out` at the row `first_row`.
    virtual void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const = 0;
    virtual std::size_t RowBytes() const = 0;
};

namespace {

// Bands this tall are spread over the threads; the window around one holds its reach too.
constexpr std::int32_t edge_band_rows = 256;

class Morph final : public EdgeStep {
public:
    Morph(std::int32_t width, std::int32_t height, const EdgeOptions& edges)
        : morph_(width, height, edges.grow > 0 ? DistanceMorph::Direction::grow : DistanceMorph::Direction::shrink,
                 std::max(edges.grow, edges.shrink)),
          row_bytes_(WordsPerMaskRow(width) * sizeof(std::uint64_t))
    {
    }
    std::int32_t Reach() const override { return morph_.Reach(); }
    std::size_t RowBytes() const override { return row_bytes_; }
    void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const override
    {
        morph_.MakeRows(first_row, rows, window.Mask(), static_cast<std::uint64_t*>(out));
    }

private:
    DistanceMorph morph_;
    std::size_t row_bytes_;
};

class Softening final : public EdgeStep {
public:
    Softening(std::int32_t width, std::int32_t height, int radius) : soften_(width, height, radius), width_(width) {}
    std::int32_t Reach() const override { return soften_.Reach(); }
    std::size_t RowBytes() const override { return static_cast<std::size_t>(width_); }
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
        : refine_(width, height, radius ? radius : GuidedRefine::DefaultRadius(width, height)), width_(width)
    {
    }
    std::int32_t Reach() const override { return refine_.Reach(); }
    std::size_t RowBytes() const override { return static_cast<std::size_t>(width_); }
    void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const override
    {
        refine_.MakeRows(first_row, rows, window.Mask(), window.Photo(), static_cast<std::uint8_t*>(out));
    }

private:
    GuidedRefine refine_;
    std::int32_t width_;
};

// The band's rows in `threads` parts at once, this thread making the first. Raises what a part
// raised.
void MakeOnThreads(const EdgeStep& step, const RowWindow& window, RowWindow::Band band, unsigned threads,
                   std::uint8_t* out)
{
    const std::int32_t parts = std::clamp<std::int32_t>(static_cast<std::int32_t>(threads), 1, band.rows);
    const std::int32_t part_rows = (band.rows + parts - 1) / parts;
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parts));
    const auto make = [&](std::int32_t part) {
        const std::int32_t first = part * part_rows, rows = std::min(part_rows, band.rows - first);
        if (rows <= 0) return;
        try {
            step.Make(band.first + first, rows, window, out + static_cast<std::size_t>(first) * step.RowBytes());
        } catch (...) {
            failures[static_cast<std::size_t>(part)] = std::current_exception();
        }
    };
    {
        std::atomic<std::int32_t> next = 1;
        const auto work = [&] {
            for (std::int32_t part; (part = next++) < parts;) make(part);
        };
        threads::Workers workers(static_cast<std::size_t>(parts - 1), work);
        make(0);
        work();  // the parts of threads that the system refused
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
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
    source_.resize(band_pixels);
}

EdgeSteps::~EdgeSteps() = default;

void EdgeSteps::AddRows(std::int32_t first_row, std::int32_t rows, const TColor32* source, const MakeHard& make)
{
    (void)first_row;
    const auto width = static_cast<std::size_t>(width_);
    hard_mask_.resize(static_cast<std::size_t>(rows) * width);
    hard_picture_.resize(hard_mask_.size());
    make(hard_mask_.data(), hard_picture_.data());
    for (std::int32_t row = 0; row < rows; ++row) {
        const TColor32* mask = hard_mask_.data() + static_cast<std::size_t>(row) * width;
        std::fill(bits_.begin(), bits_.end(), 0);
        for (std::size_t x = 0; x < width; ++x) bits_[x / 64] |= std::uint64_t{mask[x] == mask_white} << (x % 64);
        const TColor32* colours = source + static_cast<std::size_t>(row) * width;
        if (morph_)
            AddMorphRow(bits_.data(), colours);
        else
            AddSoftRow(bits_.data(), colours);
    }
}

void EdgeSteps::AddMorphRow(const std::uint64_t* bits, const TColor32* colours)
{
    morph_window_->Add(bits, colours);
    while (const auto band = morph_window_->NextBand()) {
        MakeOnThreads(*morph_, *morph_window_, *band, threads_, reinterpret_cast<std::uint8_t*>(morphed_.data()));
        const std::size_t words = WordsPerMaskRow(width_);
        const PhotoRowSource photo = morph_window_->Photo();
        if (!soft_) {
            PublishHard(
                band->first, band->rows,
                [&](std::int32_t y) { return morphed_.data() + static_cast<std::size_t>(y - band->first) * words; },
                photo);
            continue;
        }
        for (std::int32_t row = 0; row < band->rows; ++row)
            AddSoftRow(morphed_.data() + static_cast<std::size_t>(row) * words, photo(band->first + row));
    }
}

void EdgeSteps::AddSoftRow(const std::uint64_t* bits, const TColor32* colours)
{
    soft_window_->Add(bits, colours);
    while (const auto band = soft_window_->NextBand()) {
        MakeOnThreads(*soft_, *soft_window_, *band, threads_, weights_.data());
        Publish(band->first, band->rows, false, soft_window_->Photo());
    }
}

void EdgeSteps::PublishHard(std::int32_t first_row, std::int32_t rows, const MaskRowSource& mask,
                            const PhotoRowSource& photo)
{
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::uint64_t* kept = mask(first_row + row);
        std::uint8_t* out = weights_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
        for (std::int32_t x = 0; x < width_; ++x) out[x] = (kept[x / 64] >> (x % 64) & 1) ? 255 : 0;
    }
    Publish(first_row, rows, true, photo);
}

void EdgeSteps::Publish(std::int32_t first_row, std::int32_t rows, bool hard, const PhotoRowSource& photo)
{
    const auto width = static_cast<std::size_t>(width_);
    for (std::int32_t row = 0; row < rows; ++row)
        std::copy_n(photo(first_row + row), width, source_.data() + static_cast<std::size_t>(row) * width);
    OutputBand& band = outputs_.Next(rows);
    OutputsOfWeights(source_.data(), weights_.data(), band.mask.size(), hard, band.mask.data(), band.picture.data());
    record_(first_row, rows, source_.data(), band.mask.data());
    outputs_.Publish(first_row, source_.data(), band);
}
