#include "tools/run/ways/EdgeSteps.h"

#include "engine/selection/RangeSelection.h"
#include "tools/run/ways/EdgeStepKinds.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// A band's rows are made in parts, each on a thread; a part reads its reach above and below
// too, so a part of fewer rows than twice the reach would read mostly the reach. A step that
// splits its bands across has parts no narrower than fewest_part_columns, for the same reason.
constexpr std::int32_t edge_band_rows = 96, fewest_part_rows = 16, fewest_part_columns = 256;
// Decoded bands on their way to the steps' thread: enough that the decoding goes on while the
// steps make a band of theirs, few enough that the rows they copy stay a small part of the memory.
constexpr std::size_t decoded_bands_in_flight = 4;
// What the parts at once may hold while they work, in bytes a pixel of a band.
constexpr std::size_t work_bytes_per_band_pixel = 24;

// How a step's band is cut: rows and columns a part, and parts at once, as many as the threads
// within what they may hold.
struct Parts {
    std::int32_t rows, columns;
    unsigned at_once;
};

Parts PartsFor(const EdgeStep& step, unsigned threads, std::int32_t width)
{
    const std::size_t budget = work_bytes_per_band_pixel * static_cast<std::size_t>(width) * edge_band_rows;
    const std::int32_t fewest_rows = std::clamp(2 * step.Reach(), fewest_part_rows, edge_band_rows);
    if (step.SplitsAcross()) {
        // All of the band's rows, or fewer where even a part of every column would hold more
        // than the budget (in cells of one pixel).
        std::int32_t rows = edge_band_rows;
        while (rows > fewest_rows && step.WorkBytes(rows, width) > budget) rows = std::max(rows / 2, fewest_rows);
        auto across = std::min(static_cast<unsigned>(std::max(width / fewest_part_columns, 1)), threads);
        const auto columns = [&](unsigned parts) {
            return (width + static_cast<std::int32_t>(parts) - 1) / static_cast<std::int32_t>(parts);
        };
        while (across > 1 && across * step.WorkBytes(rows, columns(across)) > budget) --across;
        return {rows, std::max(columns(across), 1), across};
    }
    const std::int32_t rows = fewest_rows;
    const std::size_t parts = budget / std::max<std::size_t>(step.WorkBytes(rows, width), 1);
    return {rows, std::max(width, 1), static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, threads))};
}

// work(part) over the band's parts, this thread among those that make them. Raises what a part
// raised.
void InParts(PartThreads& threads, RowWindow::Band band, Parts cut, std::int32_t width,
             const std::function<void(const EdgePart&)>& work)
{
    const std::int32_t down = (band.rows + cut.rows - 1) / cut.rows;
    const std::int32_t across = std::max((width + cut.columns - 1) / cut.columns, 1), parts = down * across;
    threads.Run(
        parts,
        [&](std::int32_t part) {
            const std::int32_t first = part / across * cut.rows, left = part % across * cut.columns;
            work(
                {band.first + first, std::min(cut.rows, band.rows - first), left, std::min(cut.columns, width - left)});
        },
        std::min(cut.at_once, static_cast<unsigned>(parts)) - 1);
}

void PackBits(const std::uint8_t* kept, std::int32_t width, std::uint64_t* bits)
{
    for (std::int32_t start = 0; start < width; start += 64) {
        const std::int32_t end = std::min(start + 64, width);
        std::uint64_t word = 0;
        std::int32_t x = start;
        for (; x + 8 <= end; x += 8) {
            // Eight bytes at once: each one's top bit set where it is not 0, then the eight
            // gathered into the top byte by one product.
            std::uint64_t eight;
            std::memcpy(&eight, kept + x, 8);
            constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full, tops = 0x8080808080808080ull;
            const std::uint64_t nonzero = (((eight & low7) + low7) | eight) & tops;
            word |= ((nonzero >> 7) * 0x0102040810204080ull >> 56) << (x - start);
        }
        for (; x < end; ++x) word |= std::uint64_t{kept[x] != 0} << (x - start);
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
    std::string text;
    for (const auto& [given, name] :
         {std::pair{edges.grow > 0, "--grow"}, std::pair{edges.shrink > 0, "--shrink"},
          std::pair{edges.soften > 0, "--soften"}, std::pair{edges.refine.has_value(), "--refine"}})
        if (given) text += (text.empty() ? "" : " and ") + std::string(name);
    return text;
}

EdgeSteps::EdgeSteps(const PhotoJob& work, BandOutputs& outputs, Record record, unsigned threads)
    : width_(work.photo.Width()),
      height_(work.photo.Height()),
      outputs_(outputs),
      record_(std::move(record)),
      threads_(std::max(threads, 1u)),
      keep_source_(work.job.preview_file.has_value() || !work.options.explain.empty()),
      part_threads_(threads_),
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
    if (work.options.explain.empty())
        steps_thread_.emplace(
            [this](const RowsToAdd& rows) { AddKept(rows.rows, rows.source.data(), rows.kept.data()); },
            decoded_bands_in_flight);
}

EdgeSteps::~EdgeSteps() = default;

EdgeSteps::RowsToAdd& EdgeSteps::NextRows(std::int32_t rows, const TColor32* source)
{
    RowsToAdd& next = steps_thread_ ? steps_thread_->NextFree() : inline_rows_;
    const std::size_t pixels = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_);
    next.rows = rows;
    next.kept.resize(pixels);
    if (steps_thread_) next.source.assign(source, source + pixels);
    return next;
}

void EdgeSteps::Hand(RowsToAdd& rows, const TColor32* source)
{
    if (steps_thread_) return steps_thread_->Publish();
    AddKept(rows.rows, source, rows.kept.data());
}

void EdgeSteps::AddScanned(std::int32_t, std::int32_t rows, const TColor32* source, RowScanner& scanner)
{
    RowsToAdd& next = NextRows(rows, source);
    scanner.Weights(source, next.kept.size(), next.kept.data());
    Hand(next, source);
}

void EdgeSteps::AddRegionRows(std::int32_t first_row, std::int32_t rows, const TColor32* source, KeptRegions& regions)
{
    RowsToAdd& next = NextRows(rows, source);
    hard_mask_.resize(next.kept.size());
    hard_picture_.resize(next.kept.size());
    regions.MakeRows(first_row, rows, source, hard_mask_.data(), hard_picture_.data());
    std::transform(hard_mask_.begin(), hard_mask_.end(), next.kept.begin(),
                   [](TColor32 m) -> std::uint8_t { return m == mask_white ? 255 : 0; });
    Hand(next, source);
}

void EdgeSteps::Finish()
{
    if (steps_thread_) steps_thread_->Finish();
}

void EdgeSteps::AddKept(std::int32_t rows, const TColor32* source, const std::uint8_t* kept)
{
    const auto width = static_cast<std::size_t>(width_);
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::size_t start = static_cast<std::size_t>(row) * width;
        PackBits(kept + start, width_, bits_.data());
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
            MakeBand(*band, true, *morph_, photo, [&](const EdgePart& part, std::uint8_t* weights) {
                morph_->Make(part, *morph_window_, morphed(part.first_row));
                for (std::int32_t row = 0; row < part.rows; ++row)
                    UnpackBits(morphed(part.first_row + row), width_,
                               weights + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_));
            });
            continue;
        }
        InParts(part_threads_, *band, PartsFor(*morph_, threads_, width_), width_,
                [&](const EdgePart& part) { morph_->Make(part, *morph_window_, morphed(part.first_row)); });
        for (std::int32_t row = 0; row < band->rows; ++row)
            AddSoftRow(morphed(band->first + row), photo(band->first + row));
    }
}

void EdgeSteps::AddSoftRow(const std::uint64_t* bits, const TColor32* colours)
{
    soft_window_->Add(bits, colours);
    while (const auto band = soft_window_->NextBand()) {
        MakeBand(*band, false, *soft_, soft_window_->Photo(),
                 [&](const EdgePart& part, std::uint8_t* weights) { soft_->Make(part, *soft_window_, weights); });
    }
}

void EdgeSteps::MakeBand(RowWindow::Band band, bool hard, const EdgeStep& step, const PhotoRowSource& photo,
                         const Weigh& weigh)
{
    const auto width = static_cast<std::size_t>(width_);
    OutputBand& out = outputs_.Next(band.rows);
    InParts(part_threads_, band, PartsFor(step, threads_, width_), width_, [&](const EdgePart& part) {
        const std::size_t start = static_cast<std::size_t>(part.first_row - band.first) * width;
        weigh(part, weights_.data() + start);
        const auto columns = static_cast<std::size_t>(part.columns);
        for (std::int32_t row = 0; row < part.rows; ++row) {
            const std::size_t at =
                start + static_cast<std::size_t>(row) * width + static_cast<std::size_t>(part.first_column);
            const TColor32* colours = photo(part.first_row + row) + part.first_column;
            OutputsOfWeights(colours, weights_.data() + at, columns, hard, out.mask.data() + at,
                             out.picture.data() + at);
            if (keep_source_) std::copy_n(colours, columns, source_.data() + at);
        }
    });
    record_(band.first, band.rows, source_.data(), out.mask.data());
    outputs_.Publish(band.first, source_.data(), out);
}
