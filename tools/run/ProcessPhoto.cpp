#include "tools/run/ProcessPhoto.h"

#include "files/FileData.h"
#include "pipeline/ImageLimits.h"
#include "tools/report/Messages.h"
#include "tools/run/ways/PhotoJob.h"
#include "tools/run/ways/RegionWork.h"

#include <algorithm>
#include <thread>

namespace {

// Raises Exception for a point outside the photo.
void CheckInside(const std::string& what, const PickedPixel& at, const InputPhoto& photo)
{
    if (at.x < photo.Width() && at.y < photo.Height()) return;
    throw Exception(
        what + " " + std::to_string(at.x) + "," + std::to_string(at.y) + " lies outside the " +
        std::to_string(photo.Width()) + "x" + std::to_string(photo.Height()) + " image" +
        TurnedPhotoHint(photo.UnappliedOrientation(), photo.StoredWidth(), photo.StoredHeight(), at.x, at.y));
}

// Raises Exception when an output would overwrite an INPUT.
void RefuseToOverwriteInputs(const Job& job, const Plan& plan)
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
}

PhotoStats OutputsOf(PhotoJob& work)
{
    switch (work.way) {
    case PhotoWay::held:
        return PhotoHeld(work);
    case PhotoWay::two_looks:
        return TwoLooks(work);
    case PhotoWay::seeded_regions:
        return SeededRegionsRun(work);
    case PhotoWay::in_bands:
        break;
    }
    return PhotoInBands(work);
}

}  // namespace

PhotoStats ProcessPhoto(const Job& job, const Options& options, const Plan& plan, const InputPhoto::Warn& warn)
{
    RefuseToOverwriteInputs(job, plan);
    PhotoJob work(job, options, plan.max_megapixels, warn, WayOf(options));
    // The INPUTs processed at once share the cores.
    work.threads = plan.photo_threads;
    work.scan_helpers = std::clamp<std::size_t>(plan.photo_threads, 2, 5) - 1;
    const InputPhoto& photo = work.photo;
    const bool preview = job.preview_file.has_value();
    const std::uint64_t spare_bytes =
        CheckHeldMemory(photo.Frame(),
                        {work.options.filter, work.options.selection.connected, photo.DecodedWhole(),
                         preview ? photo.Width() : 0, preview ? photo.Height() : 0},
                        plan.max_megapixels);
    work.spare_bytes = spare_bytes;
    // A file cut in strips is held once, and its strips' data once more while they decode.
    work.photo.DecodeInPartsWith({plan.photo_threads, spare_bytes / 2});
    for (const PickedPixel& at : work.options.explain) CheckInside("pixel", at, photo);
    for (const GivenRange& range : work.options.selection.kept)
        if (const auto* keep = std::get_if<GivenKeep>(&range)) CheckInside("pixel", keep->at, photo);
    for (const PickedPixel& seed : work.options.selection.seeds) CheckInside("seed pixel", seed, photo);
    SelectionGathering gathering(work.options.selection, work.photo, work.Colours());
    try {
        // In bands, the rows that the picks and samples need are held as they come and go on to
        // the outputs from there, where the limit leaves room for them: the photo is read once.
        if (work.way == PhotoWay::in_bands && !gathering.Empty() && RowsHeldFirstBytes(work, gathering) <= spare_bytes)
            return PhotoInBands(work, &gathering);
        if (work.way == PhotoWay::held && !gathering.Empty()) return PhotoHeld(work, &gathering);
        gathering.Gather(work.photo);
        work.selection = gathering.Selection();
        return OutputsOf(work);
    } catch (const SeedNotKept& error) {
        throw Exception(error.what() + NearestKeptText(work.photo, work.selection.ranges, error.seed));
    }
}
