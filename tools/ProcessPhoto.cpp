/*
 * Carries out one job: decodes the photo, scans its pixels against the selection, writes the
 * picture and the mask where asked, and returns the counts, the selection used and any
 * explanation. ProcessPhoto first refuses to write over an input, then Run checks sizes and
 * coordinates and picks one of two paths. The band path scans on the decoding thread while a
 * pipeline encodes; the whole-image path serves --pick and --filter, which need the full photo
 * before the result is known. Both paths pass on the decoder's warning before an output is put in
 * place, so a warning callback that throws stops the job in time.
 */
#include "tools/ProcessPhoto.h"

#include "base/Sizes.h"
#include "engine/MaskCleanup.h"
#include "files/FileData.h"
#include "pipeline/BandPipeline.h"
#include "pipeline/ImageLimits.h"
#include "tools/Explain.h"
#include "tools/ImageFileWriter.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// Adds to the totals, so it can be called once per band. Mask levels 255, 191 and 0 count as one
// pixel in range and one soft; the black one adds to neither.
void Count(const TColor32* mask, std::size_t pixels, PhotoStats& stats)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        stats.in_range += mask[i] == mask_white;
        stats.soft += mask[i] != mask_white && mask[i] != mask_black;
    }
}

std::string OutsideMessage(const PickedPixel& at, std::int32_t width, std::int32_t height)
{
    return "pixel " + std::to_string(at.x) + "," + std::to_string(at.y) + " lies outside the " + std::to_string(width) +
           "x" + std::to_string(height) + " image";
}

// Tests the upper bounds only and so relies on coordinates that are not negative. They count from
// 0: in a width of 4, column 3 is inside and column 4 is not.
bool Inside(const PickedPixel& at, std::int32_t width, std::int32_t height)
{
    return at.x < width && at.y < height;
}

std::string Explanation(const PickedPixel& at, TColor32 c, const Selection& selection, TColor32 mask)
{
    // Room for '#', six digits and the terminator; masking off the top byte keeps the number to
    // six digits.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%06x", static_cast<unsigned>(c & 0xFFFFFFu));
    return "pixel " + std::to_string(at.x) + "," + std::to_string(at.y) + ": colour " +
           ColourText({RedOf32(c), GreenOf32(c), BlueOf32(c)}) + " (" + hex + ")\n" +
           ExplainPixel(c, selection, BlueOf32(mask));
}

class PhotoProcessing {
public:
    PhotoProcessing(const Job& job, const Options& options, const InputPhoto::Warn& warn)
        : job_(job),
          options_(options),
          warn_(warn),
          photo_(job.input, {options.keep_metadata, options.auto_orient}, warn)
    {
    }

    PhotoStats Run(std::uint64_t max_megapixels)
    {
        // Whole images are held for these.
        if (options_.pick || options_.filter || photo_.HeldWhole())
            CheckImageSize(photo_.StoredWidth(), photo_.StoredHeight(), max_megapixels);
        // Checked before decoding, so a wrong coordinate fails before any output is opened.
        if (options_.explain && !Inside(*options_.explain, photo_.Width(), photo_.Height()))
            throw Exception(OutsideMessage(*options_.explain, photo_.Width(), photo_.Height()));
        if (options_.pick || options_.filter) return ProcessWhole();
        return ProcessInBands();
    }

private:
    // What libjpeg worked around while decoding; before any output is in place.
    void WarnOfDamage()
    {
        // Call it after a decode, since the text belongs to the last one.
        if (!photo_.DecodeWarning().empty()) warn_(photo_.DecodeWarning());
    }

    JpegEncoding OutputSettings() const { return {options_.quality, options_.sampling, photo_.Metadata()}; }

    // No pixel depends on another row: decode, scan and encode band by band, holding no whole
    // image, with the encoding on a second thread. The pixels are those of Go and Save.
    PhotoStats ProcessInBands()
    {
        const std::int32_t width = photo_.Width(), height = photo_.Height();
        // Declared before the pipeline, whose callback refers to both writers, so that they are
        // destroyed after it when an exception unwinds this function.
        std::optional<ImageFileWriter> picture_out, mask_out;
        const JpegEncoding settings = OutputSettings();
        if (job_.picture_file) picture_out.emplace(*job_.picture_file, width, height, ImageKind::picture, settings);
        if (job_.mask_file) mask_out.emplace(*job_.mask_file, width, height, ImageKind::mask, settings);
        BandPipeline encoding([&](const BandPipeline::Band& band) {
            if (picture_out) picture_out->WriteRows(band.picture.data(), band.rows);
            if (mask_out) mask_out->WriteRows(band.mask.data(), band.rows);
        });
        PhotoStats stats{width, height, 0, 0, options_.selection, {}};
        photo_.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* source) {
            BandPipeline::Band& band = encoding.NextFree();
            const std::size_t pixels =
                sizes::product(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(width));
            band.mask.resize(pixels);
            band.picture.resize(pixels);
            band.rows = rows;
            ScanSelection(source, pixels, stats.selection, band.mask.data(), band.picture.data());
            Count(band.mask.data(), pixels, stats);
            // The pixel is explained in the one band that contains its row. With a width of 100
            // and a band of rows 16 to 23, pixel 5,20 has the index (20 - 16) * 100 + 5 = 405.
            if (const auto at = options_.explain; at && at->y >= first_row && at->y < first_row + rows) {
                const std::size_t i = static_cast<std::size_t>(at->y - first_row) * static_cast<std::size_t>(width) +
                                      static_cast<std::size_t>(at->x);
                stats.explained = Explanation(*at, source[i], stats.selection, band.mask[i]);
            }
            // Counting and explaining come before this call, because the encoding side may use the
            // band from here on.
            encoding.Publish();
        });
        // Waits for the encoding of the published bands: the writers may be finished only when
        // they have all their rows.
        encoding.Finish();
        WarnOfDamage();
        if (picture_out) picture_out->Finish();
        if (mask_out) mask_out->Finish();
        return stats;
    }

    // The central colour (or hue) from the photo's pixel.
    static void Pick(const TBitmap32& source, const PickedPixel& at, Selection& selection)
    {
        if (!Inside(at, source.Width(), source.Height()))
            throw Exception(OutsideMessage(at, source.Width(), source.Height()));
        const TColor32 c = source.ReadPixel(at.x, at.y);
        if (!selection.hue) {
            selection.centre = {RedOf32(c), GreenOf32(c), BlueOf32(c)};
            return;
        }
        // A grey has equal channels and therefore no hue to take; guessing one would select
        // unrelated colours.
        const std::optional<double> hue = HueOf(c);
        if (!hue)
            throw Exception("pixel " + std::to_string(at.x) + "," + std::to_string(at.y) + " is a grey and has no hue");
        // Rounding can reach 360, which is the same hue as 0: 359.6 rounds to 360 and is stored as
        // 0, within the range 0..359.
        selection.hue->hue = static_cast<int>(std::lround(*hue)) % 360;
    }

    PhotoStats ProcessWhole()
    {
        TBitmap32 source, mask, picture;
        photo_.DrawUpright(source);
        WarnOfDamage();
        PhotoStats stats{source.Width(), source.Height(), 0, 0, options_.selection, {}};
        // A reference into the result, so that a picked colour or hue is also what the caller sees
        // reported.
        Selection& selection = stats.selection;
        if (options_.pick) Pick(source, *options_.pick, selection);
        // Hard first when the clean-up follows: it decides on the hard mask.
        Selection scan = selection;
        if (options_.filter) scan.feather = 0;
        mask.SetSize(source.Width(), source.Height());
        picture.SetSize(source.Width(), source.Height());
        ScanSelection(source.Bits(), source.PixelCount(), scan, mask.Bits(), picture.Bits());
        if (options_.filter) {
            CleanMask(mask);
            // The clean-up changes only the mask, so the picture from the first scan no longer
            // fits it and is made again. The feathering uses the selection with its own feather,
            // not the hard copy used for the scan.
            if (selection.feather > 0)
                FeatherKeptRegion(source, selection, mask, picture);
            else
                ApplyMask(source, mask, picture);
        }
        // Placed after the clean-up, so that the weight explained is the final one, and before the
        // source pixels are released.
        if (const auto at = options_.explain)
            stats.explained = Explanation(*at, source.ReadPixel(at->x, at->y), selection, mask.ReadPixel(at->x, at->y));
        source.SetSize(0, 0);  // the outputs need room more

        const JpegEncoding settings = OutputSettings();
        if (job_.picture_file) WriteImageFile(*job_.picture_file, picture, ImageKind::picture, settings);
        if (job_.mask_file) WriteImageFile(*job_.mask_file, mask, ImageKind::mask, settings);
        Count(mask.Bits(), mask.PixelCount(), stats);
        return stats;
    }

    // References, not copies: the arguments must outlive this object, which ProcessPhoto uses only
    // as a temporary within one statement.
    const Job& job_;
    const Options& options_;
    const InputPhoto::Warn& warn_;
    InputPhoto photo_;
};

}  // namespace

PhotoStats ProcessPhoto(const Job& job, const Options& options, const Plan& plan, const InputPhoto::Warn& warn)
{
    // Compared by identity rather than by path text, and against the inputs of the whole plan, so
    // one job cannot replace a photo that another job has still to read. This happens before the
    // job's own input is opened.
    for (const auto& file : {job.picture_file, job.mask_file}) {
        const auto identity = file ? IdentityOf(*file) : std::nullopt;
        if (identity && plan.inputs.count(*identity))
            throw Exception("refusing to overwrite the input file " + DisplayName(*file));
    }
    return PhotoProcessing(job, options, warn).Run(plan.max_megapixels);
}
