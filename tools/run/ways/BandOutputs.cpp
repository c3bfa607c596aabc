/*
 * Takes bands of rows from the decoding thread and writes them as picture, mask and preview on an
 * encoding thread. A band comes either made, through Next and Publish, or as borrowed decoded
 * rows, through PublishSource; Write tells them apart by `source`. Decoded rows are made on the
 * encoding thread itself or, once MakeAhead has set up helpers, by those, and WriteMade takes
 * their bands in order. A failure on the encoding side is stored and raised again on the
 * publishing thread, by the next PublishSource or by Complete, which must come last.
 */
#include "tools/run/ways/BandOutputs.h"

#include "base/ScopeExit.h"
#include "base/Sizes.h"

#include <algorithm>

BandOutputs::BandOutputs(const PhotoJob& work, std::size_t bands_in_flight, BandMaking making, std::size_t jpeg_workers)
    : work_(work),
      width_(work.photo.Width()),
      alpha_(work.photo.HasAlpha()),
      making_(std::move(making)),
      encoding_([this](const OutputBand& band) { Write(band); }, bands_in_flight)
{
    const std::int32_t width = work.photo.Width(), height = work.photo.Height();
    const JpegEncoding settings = work.OutputSettings();
    const Job& job = work.job;
    if (job.picture_file)
        picture_.emplace(*job.picture_file, width, height, alpha_ ? ImageKind::picture_with_alpha : ImageKind::picture,
                         settings, work.OutputProfile(), work.WebpOutputSettings(), jpeg_workers);
    // Without a soft edge the mask is written as the hard kind.
    const ImageKind mask = work.SoftEdge() ? ImageKind::mask : ImageKind::hard_mask;
    if (job.mask_file)
        mask_.emplace(*job.mask_file, width, height, mask, settings, std::vector<std::uint8_t>{}, WebpSettings{},
                      work.JpegWorkers());
    if (job.preview_file) preview_.emplace(width, height);
}

void BandOutputs::MakeAhead(BandsMadeAhead ahead)
{
    made_ahead_ = std::move(ahead);
    // Without helpers ahead_ stays empty, and Write makes the bands with making_ instead.
    if (made_ahead_.helpers == 0) return;
    ahead_.emplace(
        width_, made_ahead_.helpers,
        [this](std::size_t maker, ::MakeAhead::Band& band) {
            try {
                made_ahead_.make(maker, band.Source(), band.mask.size(), band.mask.data(), band.picture.data());
            } catch (...) {
                // Several helpers may fail at once, so the first failure is kept under the lock.
                // WriteMade picks it up on its own thread, as failure_ is not guarded by this
                // mutex.
                const std::lock_guard lock(helper_failure_mutex_);
                if (!helper_failure_) helper_failure_ = std::current_exception();
            }
        },
        [this](::MakeAhead::Band& made) { WriteMade(made); });
}

void BandOutputs::ScanAheadWhereItPays(ScanningHelpers& helpers, std::size_t jpeg_workers)
{
    if (jpeg_workers == 0 || !work_.options.explain.empty()) return;
    // `helpers` is captured by reference and must outlive the last band made.
    MakeAhead(
        {helpers.Count(), [&helpers](std::size_t maker, const TColor32* source, std::size_t pixels, TColor32* mask,
                                     TColor32* picture) { helpers.Scan(maker, source, pixels, mask, picture); }});
}

OutputBand& BandOutputs::Next(std::int32_t rows)
{
    OutputBand& band = encoding_.NextFree();
    const std::size_t pixels = sizes::product(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(width_));
    band.mask.resize(pixels);
    band.picture.resize(pixels);
    band.rows = rows;
    // Write chooses its path by this pointer, so a band that carried decoded rows before must not
    // keep it.
    band.source = nullptr;
    return band;
}

void BandOutputs::Publish(std::int32_t first_row, const TColor32* source, OutputBand& band)
{
    band.first_row = first_row;
    // The grey and the alpha are settled here, on the calling thread; Write passes such a band on
    // as it is.
    Regrey(source, band.mask.data(), band.picture.data(), band.picture.size());
    KeepAlpha(source, band.mask.data(), band.picture.data(), band.rows);
    if (preview_) {
        // The copy has room for the whole band and each row keeps its own place in it, so the
        // preview can index it like the picture. After this the caller's `source` is no longer
        // needed.
        band.photo.resize(band.picture.size());
        for (std::int32_t row = 0; row < band.rows; ++row) {
            if (!preview_->ReadsRow(first_row + row)) continue;
            const std::size_t start = sizes::offset(row, width_);
            std::copy_n(source + start, width_, band.photo.data() + start);
        }
    }
    encoding_.Publish();
}

void BandOutputs::PublishSource(std::int32_t first_row, std::int32_t rows, const TColor32* source)
{
    // Stops the decoding at the first band published after a failure, instead of at the end of the
    // photo.
    RaiseFailure();
    OutputBand& band = encoding_.NextFree();
    band.first_row = first_row;
    band.rows = rows;
    // Only the pointer is handed over: the rows must stay unchanged until making_.done is called
    // with it.
    band.source = source;
    encoding_.Publish();
}

void BandOutputs::Complete()
{
    // The encoding thread feeds the helpers, so it has to finish before they are drained. Only
    // then is the last possible failure known, and a warning that raises still comes before any
    // file is finished.
    encoding_.Finish();
    if (ahead_) ahead_->Finish();
    RaiseFailure();
    work_.WarnOfDamage();
    if (picture_) picture_->Finish();
    if (mask_) mask_->Finish();
    if (preview_) work_.WritePreview(*preview_);
}

// A band of decoded rows gives its rows back even once a band failed, so that the thread that
// decodes never waits for rows that do not come back; the failure is raised there.
void BandOutputs::Write(const OutputBand& band)
{
    if (!band.source) {
        // Keeps the rows in order, since the helpers may still hold bands from further up.
        if (ahead_) ahead_->Finish();  // the bands before first
        if (preview_)
            preview_->AddRows(band.first_row, band.rows, band.photo.data(), band.picture.data(), band.mask.data());
        return WriteRows(band.picture.data(), band.mask.data(), band.rows);
    }
    if (ahead_ && !failed_) {
        // Queued before its bands are handed over, because WriteMade looks up the run at the front
        // of the queue.
        runs_.push_back({band.first_row + band.rows, band.source});
        for (std::int32_t row = 0; row < band.rows; row += band_rows)
            ahead_->AddHeld(band.first_row + row, std::min(band_rows, band.rows - row),
                            band.source + sizes::offset(row, width_));
        return;
    }
    // Runs on each way out below, including the early return after a failure.
    const TScopeExit done([&] { making_.done(band.source); });
    if (failed_) return;
    try {
        // A run of rows held already is made a band at a time.
        for (std::int32_t row = 0; row < band.rows; row += band_rows) {
            OutputBand part;
            part.first_row = band.first_row + row;
            part.rows = std::min(band_rows, band.rows - row);
            part.source = band.source + sizes::offset(row, width_);
            const std::size_t pixels = sizes::pixels(part.rows, width_);
            // These buffers are members so that their storage is used again from band to band.
            made_mask_.resize(pixels);
            made_picture_.resize(pixels);
            making_.make(part, made_mask_.data(), made_picture_.data());
            WriteMadeRows(part, made_mask_.data(), made_picture_.data());
        }
    } catch (...) {
        // The exception stays on this thread's side, and the rows are still given back by the
        // scope exit above.
        Fail(std::current_exception());
    }
}

// A band the helpers made, handed on in order on the encoding thread (or the one completing).
void BandOutputs::WriteMade(::MakeAhead::Band& made)
{
    // The source goes back once the band that ends its run is through. If a run ends at row 40 and
    // its bands end at 16, 32 and 40, only the third one releases it. Being a scope exit, this
    // also holds for bands skipped after a failure.
    const TScopeExit done([&] {
        if (made.first_row + made.rows < runs_.front().end_row) return;
        making_.done(runs_.front().source);
        runs_.pop_front();
    });
    // A failed helper leaves its band unfinished, so its error is taken over before anything is
    // written. The error may belong to a later band than this one; writing stops all the same.
    if (!failed_) {
        const std::lock_guard lock(helper_failure_mutex_);
        if (helper_failure_) Fail(helper_failure_);
    }
    if (failed_) return;
    try {
        OutputBand band;
        band.first_row = made.first_row;
        band.rows = made.rows;
        band.source = made.held;
        WriteMadeRows(band, made.mask.data(), made.picture.data());
    } catch (...) {
        Fail(std::current_exception());
    }
}

// The shared last step for decoded rows, whoever made them. Regrey comes before KeepAlpha because
// it makes the picture's pixels again, and the preview gets the picture before any conversion to
// sRGB.
void BandOutputs::WriteMadeRows(const OutputBand& band, TColor32* mask, TColor32* picture)
{
    const std::size_t pixels = sizes::pixels(band.rows, width_);
    Regrey(band.source, mask, picture, pixels);
    KeepAlpha(band.source, mask, picture, band.rows);
    if (preview_) preview_->AddRows(band.first_row, band.rows, band.source, picture, mask);
    WriteRows(picture, mask, band.rows);
}

void BandOutputs::Fail(const std::exception_ptr& failure)
{
    // The exception is stored before the atomic flag is set, so a thread that sees failed_ as true
    // can read failure_. Callers check the flag first, so the first failure is the one kept.
    failure_ = failure;
    failed_ = true;
}

// The scans make the window's grey; another rule makes the picture again from the weights.
void BandOutputs::Regrey(const TColor32* source, const TColor32* mask, TColor32* picture, std::size_t pixels) const
{
    if (work_.options.grey != GreyRule::average) RegreyPicture(source, mask, pixels, work_.options.grey, picture);
}

void BandOutputs::RaiseFailure() const
{
    if (failed_) std::rethrow_exception(failure_);
}

// A pixel kept, even in part, keeps the photo's alpha; a grey one is opaque.
void BandOutputs::KeepAlpha(const TColor32* source, const TColor32* mask, TColor32* picture, std::int32_t rows) const
{
    if (!alpha_) return;
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_);
    // The low byte of the mask is the weight. With a source pixel of 0x80112233, a weight of 1
    // gives the picture pixel alpha 0x80, and a weight of 0 gives it 0xFF; its colour bits stay.
    for (std::size_t i = 0; i < count; ++i)
        picture[i] = (picture[i] & 0x00FFFFFFu) | ((mask[i] & 0xFFu) != 0 ? source[i] & 0xFF000000u : 0xFF000000u);
}

void BandOutputs::WriteRows(const TColor32* picture, const TColor32* mask, std::int32_t rows)
{
    // Converted in a copy, as the caller's picture is const here; converted_ keeps its storage for
    // the next band.
    if (picture_ && work_.options.to_srgb && work_.Colours()) {
        converted_.assign(picture, picture + static_cast<std::size_t>(rows) * static_cast<std::size_t>(width_));
        work_.ConvertForOutput(converted_.data(), converted_.size());
        picture = converted_.data();
    }
    if (picture_) picture_->WriteRows(picture, rows);
    if (mask_) mask_->WriteRows(mask, rows);
}
