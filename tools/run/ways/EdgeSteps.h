// The edge steps after the hard mask, streamed: the hard mask's rows come in order, each band of
// the result is made once the rows within the steps' reach below it came, and goes to the
// outputs. A window of rows around the band is held for each step (its mask as bits, the photo
// at four bytes a pixel), never the whole photo; each band's rows are spread over threads.
#pragma once

#include "engine/edges/RowWindow.h"
#include "tools/run/ways/BandOutputs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EdgeStep;

// The steps' names as --explain says what set a weight: "--grow and --refine".
std::string EdgeStepNames(const EdgeOptions& edges);

class EdgeSteps {
public:
    // Counts and explains a band made: its photo rows and its mask.
    using Record =
        std::function<void(std::int32_t first_row, std::int32_t rows, const TColor32* source, const TColor32* mask)>;

    EdgeSteps(const PhotoJob& work, BandOutputs& outputs, Record record, unsigned threads);
    ~EdgeSteps();

    // Makes the hard mask of rows [first_row, first_row + rows) of the photo, with `make` (its
    // picture is not used), and takes it in.
    using MakeHard = std::function<void(TColor32* mask, TColor32* picture)>;
    void AddRows(std::int32_t first_row, std::int32_t rows, const TColor32* source, const MakeHard& make);

private:
    void AddMorphRow(const std::uint64_t* bits, const TColor32* colours);
    void AddSoftRow(const std::uint64_t* bits, const TColor32* colours);
    // A band of weights_ into the outputs, with its photo rows.
    void PublishHard(std::int32_t first_row, std::int32_t rows, const MaskRowSource& mask, const PhotoRowSource& photo);
    void Publish(std::int32_t first_row, std::int32_t rows, bool hard, const PhotoRowSource& photo);

    std::int32_t width_, height_;
    BandOutputs& outputs_;
    Record record_;
    unsigned threads_;
    std::unique_ptr<EdgeStep> morph_, soft_;  // either may be absent
    std::optional<RowWindow> morph_window_, soft_window_;
    std::vector<std::uint64_t> bits_, morphed_;       // a row of the hard mask; a band grown or shrunk
    std::vector<std::uint8_t> weights_;               // a band's
    std::vector<TColor32> source_;                    // a band's photo rows, contiguous
    std::vector<TColor32> hard_mask_, hard_picture_;  // of the rows that come
};
