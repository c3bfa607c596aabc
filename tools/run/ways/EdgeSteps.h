// The edge steps after the hard mask, streamed: the hard mask's rows come in order, each band of
// the result is made once the rows within the steps' reach below it came, and goes to the
// outputs. A window of rows around the band is held for each step (its mask as bits, the photo
// at four bytes a pixel), never the whole photo; each band is made in parts on several threads,
// the outputs' pixels too: parts of rows one below another, or side by side for a step whose
// reach costs more than its width (the guided refine).
#pragma once

#include "engine/edges/RowWindow.h"
#include "engine/regions/KeptRegions.h"
#include "pipeline/BandPipeline.h"
#include "tools/run/ways/EdgeStepKinds.h"
#include "tools/run/ways/BandOutputs.h"
#include "tools/run/ways/PartThreads.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The steps' names as --explain says what set a weight: "--grow and --refine".
std::string EdgeStepNames(const EdgeOptions& edges);

class EdgeSteps {
public:
    // Bands of outputs in flight that the steps' bands need.
    static constexpr std::size_t bands_in_flight = 2;

    // Counts and explains a band made: its photo rows and its mask.
    using Record =
        std::function<void(std::int32_t first_row, std::int32_t rows, const TColor32* source, const TColor32* mask)>;

    // `outputs` has bands_in_flight bands.
    EdgeSteps(const PhotoJob& work, BandOutputs& outputs, Record record, unsigned threads);
    ~EdgeSteps();

    // The next rows of the photo, [first_row, first_row + rows), with their hard mask: what the
    // scanner keeps, or the regions.
    void AddScanned(std::int32_t first_row, std::int32_t rows, const TColor32* source, RowScanner& scanner);
    void AddRegionRows(std::int32_t first_row, std::int32_t rows, const TColor32* source, KeptRegions& regions);
    // Waits for the steps to take in every row; raises what they raised.
    void Finish();

private:
    // Rows on their way to the steps' thread, which the decoding thread goes on past.
    struct RowsToAdd {
        std::int32_t rows = 0;
        std::vector<TColor32> source;
        std::vector<std::uint8_t> kept;  // 255 kept, 0 not
    };
    // A part's weights, into the rows of the band's weights that the part lies in.
    using Weigh = std::function<void(const EdgePart& part, std::uint8_t* weights)>;

    RowsToAdd& NextRows(std::int32_t rows, const TColor32* source);
    void Hand(RowsToAdd& rows, const TColor32* source);
    void AddKept(std::int32_t rows, const TColor32* source, const std::uint8_t* kept);
    void AddMorphRow(const std::uint64_t* bits, const TColor32* colours);
    void AddSoftRow(const std::uint64_t* bits, const TColor32* colours);
    // The band's weights from `weigh` (with `step`), and its outputs from them, made in parts.
    void MakeBand(RowWindow::Band band, bool hard, const EdgeStep& step, const PhotoRowSource& photo,
                  const Weigh& weigh);

    std::int32_t width_, height_;
    BandOutputs& outputs_;
    Record record_;
    unsigned threads_;
    bool keep_source_;                        // for the preview or --explain
    PartThreads part_threads_;                // beside the thread that makes a band
    std::unique_ptr<EdgeStep> morph_, soft_;  // either may be absent
    std::optional<RowWindow> morph_window_, soft_window_;
    std::vector<TColor32> hard_mask_, hard_picture_;  // the regions' rows
    std::vector<std::uint64_t> bits_, morphed_;       // a row of the hard mask; a band grown or shrunk
    std::vector<std::uint8_t> weights_;               // a band's
    std::vector<TColor32> source_;                    // a band's photo rows, where kept
    RowsToAdd inline_rows_;                           // where the steps run on the decoding thread
    // On a thread of their own unless --explain asks the one scanner on the decoding thread.
    std::optional<BandPipelineOf<RowsToAdd>> steps_thread_;  // last: its thread ends first
};
