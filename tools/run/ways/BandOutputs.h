// The outputs of a photo written band by band while the rows come, on a second thread: the
// picture, the mask and the preview, each only once whole.
#pragma once

#include "engine/preview/Preview.h"
#include "pipeline/BandPipeline.h"
#include "tools/outputs/ImageFileWriter.h"
#include "tools/run/ways/MakeAhead.h"
#include "tools/run/ways/PhotoJob.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// A band of rows on its way to the encoding thread.
struct OutputBand {
    std::vector<TColor32> mask, picture;
    std::int32_t rows = 0;
    std::int32_t first_row = 0;
    // Where the encoding thread makes the mask and picture itself: the decoded rows, which the
    // decoding thread keeps until then.
    const TColor32* source = nullptr;
    // Rows of the photo that the preview reads (the others left as they are).
    std::vector<TColor32> photo;
};

// Where the encoding thread makes the bands' outputs from their decoded rows: how, and what to
// do with the rows once it is done with them.
struct BandMaking {
    std::function<void(const OutputBand& band, TColor32* mask, TColor32* picture)> make;
    std::function<void(const TColor32* source)> done;
};

// Where the encoding thread hands the decoded rows to helpers, which make several bands at
// once, each with `make` (`maker` 1 to helpers, or 0 on the encoding thread where none
// started), in place of BandMaking's make; the bands are then written in order. With the
// picture encoded in strips, making the bands on that thread would be the limit.
struct BandsMadeAhead {
    std::size_t helpers = 0;
    std::function<void(std::size_t maker, const TColor32* source, std::size_t pixels, TColor32* mask,
                       TColor32* picture)>
        make;
};

// Bands come made (Next and Publish), or as decoded rows that `making` makes into a mask and a
// picture on the encoding thread (PublishSource).
class BandOutputs {
public:
    // Each JPEG output is encoded in strips on `jpeg_workers` threads where there are two or more.
    BandOutputs(const PhotoJob& work, std::size_t bands_in_flight = 4, BandMaking making = {},
                std::size_t jpeg_workers = 0);

    // Before the first band: decoded rows are made by helpers (none where `ahead` has none).
    void MakeAhead(BandsMadeAhead ahead);
    // Where the picture is encoded in strips and no point is explained, the bands are scanned
    // by `helpers`, which keep up with the fastest decode; otherwise on the encoding thread.
    void ScanAheadWhereItPays(ScanningHelpers& helpers, std::size_t jpeg_workers);

    // A band of `rows` rows to fill with mask and picture.
    OutputBand& Next(std::int32_t rows);
    // The preview is made on the encoding thread too, from a copy of the rows it reads.
    void Publish(std::int32_t first_row, const TColor32* source, OutputBand& band);
    // Decoded rows for `making`, which must leave `source` as it is until it has them: a band,
    // or a run of rows held already, which is made a band at a time; `done` hears of the run
    // once all its bands are written.
    void PublishSource(std::int32_t first_row, std::int32_t rows, const TColor32* source);

    // Waits for the encoding, warns of what libjpeg worked around, and only then puts the files
    // in their places.
    void Complete();

private:
    void Write(const OutputBand& band);
    void WriteMade(::MakeAhead::Band& made);
    void WriteMadeRows(const OutputBand& band, TColor32* mask, TColor32* picture);
    void Fail(const std::exception_ptr& failure);  // on the encoding thread
    void RaiseFailure() const;
    void Regrey(const TColor32* source, const TColor32* mask, TColor32* picture, std::size_t pixels) const;
    void WriteRows(const TColor32* picture, const TColor32* mask, std::int32_t rows);
    void KeepAlpha(const TColor32* source, const TColor32* mask, TColor32* picture, std::int32_t rows) const;

    const PhotoJob& work_;
    std::optional<ImageFileWriter> picture_, mask_;
    std::optional<PreviewMaker> preview_;
    std::int32_t width_;
    bool alpha_;  // the photo's, which the picture's kept pixels keep
    BandMaking making_;
    BandsMadeAhead made_ahead_;
    std::vector<TColor32> made_mask_, made_picture_;  // making's, on the encoding thread
    std::vector<TColor32> converted_;                 // a band of the picture in sRGB, with --to-srgb
    std::exception_ptr failure_;                      // of making or writing a band of decoded rows
    std::atomic<bool> failed_ = false;                // set once failure_ is
    std::mutex helper_failure_mutex_;
    std::exception_ptr helper_failure_;  // the first band a helper failed to make
    struct Run {
        std::int32_t end_row;
        const TColor32* source;
    };
    std::deque<Run> runs_;              // published to the helpers and not all written yet
    std::optional<::MakeAhead> ahead_;  // where making's helpers make the bands
    BandPipelineOf<OutputBand> encoding_;
};
