/*
 * Works out which rectangles of a photo the picks, samples and kept objects need, then collects
 * their pixels. The constructor checks each place against the photo's size and adds one area for
 * each such range, keyed by the range's address. The rows then arrive through Gather, or through
 * AddRows from a decode that the caller runs, and Show may replace the pixels by the colours they
 * show. PixelsOf and AreaOf look an area up by the same address, so the options must stay in place
 * as long as this object is asked.
 */
#include "tools/run/AreaGathering.h"

#include "profiles/ShownPixels.h"

#include "base/Errors.h"
#include "engine/selection/ObjectRange.h"
#include "tools/report/Messages.h"

#include <algorithm>
#include <limits>

std::string PixelText(const PickedPixel& at)
{
    return std::to_string(at.x) + "," + std::to_string(at.y);
}

std::string AreaText(const PixelArea& area)
{
    // The area holds its last column and row, while the text gives the ones after them: an area
    // from 0,0 to 9,9 reads "0,0,10,10".
    return std::to_string(area.left) + "," + std::to_string(area.top) + "," + std::to_string(area.right + 1) + "," +
           std::to_string(area.bottom + 1);
}

AreaGathering::AreaGathering(const SelectionOptions& options, const InputPhoto& photo)
{
    const std::int32_t width = photo.Width(), height = photo.Height();
    // Ranges of other kinds read nothing from the photo and get no area.
    for (const auto* ranges : {&options.kept, &options.excluded})
        for (const GivenRange& range : *ranges) {
            if (const auto* pick = std::get_if<GivenPick>(&range)) {
                AddSquare(&range, pick->at, pick->radius, photo);
            } else if (const auto* keep = std::get_if<GivenKeep>(&range)) {
                AddSquare(&range, keep->at, ObjectAreaRadius(width, height), photo);
            } else if (const auto* sample = std::get_if<GivenSample>(&range)) {
                // Right and bottom are inside the area, so in a photo 100 wide 99 is the last
                // right edge accepted. A sample is refused rather than clipped, unlike the squares
                // below.
                if (sample->area.right >= width || sample->area.bottom >= height) {
                    throw Exception("the area " + AreaText(sample->area) + " of --sample reaches beyond the " +
                                    std::to_string(width) + "x" + std::to_string(height) + " image" +
                                    TurnedPhotoHint(photo.UnappliedOrientation(), photo.StoredWidth(),
                                                    photo.StoredHeight(), sample->area.right, sample->area.bottom));
                }
                areas_.push_back({&range, AreaPixels(sample->area), {}});
            }
        }
}

void AreaGathering::AddSquare(const GivenRange* range, const PickedPixel& at, std::int32_t radius,
                              const InputPhoto& photo)
{
    const std::int32_t width = photo.Width(), height = photo.Height();
    if (at.x >= width || at.y >= height) {
        throw Exception(
            "pixel " + PixelText(at) + " lies outside the " + std::to_string(width) + "x" + std::to_string(height) +
            " image" +
            TurnedPhotoHint(photo.UnappliedOrientation(), photo.StoredWidth(), photo.StoredHeight(), at.x, at.y));
    }
    // The sums are made in 64 bits, so a large radius cannot overflow before the clamp. With x 2,
    // radius 5 and width 100 the square runs from column 0 (from -3) to column 7.
    const auto clip = [](std::int64_t v, std::int32_t size) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, size - 1));
    };
    areas_.push_back({range,
                      AreaPixels({clip(std::int64_t{at.x} - radius, width), clip(std::int64_t{at.y} - radius, height),
                                  clip(std::int64_t{at.x} + radius, width), clip(std::int64_t{at.y} + radius, height)}),
                      {}});
}

std::int32_t AreaGathering::FirstRow() const
{
    std::int32_t first_row = std::numeric_limits<std::int32_t>::max();
    for (const auto& area : areas_) first_row = std::min(first_row, area.pixels.Area().top);
    // Without areas the loop leaves the largest integer, which is no row; 0 is given instead.
    return areas_.empty() ? 0 : first_row;
}

std::int32_t AreaGathering::LastRow() const
{
    std::int32_t last_row = 0;
    for (const auto& area : areas_) last_row = std::max(last_row, area.pixels.Area().bottom);
    return last_row;
}

void AreaGathering::AddRows(std::int32_t first_row, std::int32_t rows, std::int32_t width, const TColor32* pixels)
{
    for (auto& area : areas_) area.pixels.AddRows(first_row, rows, width, pixels);
}

void AreaGathering::Gather(InputPhoto& photo)
{
    const std::int32_t last_row = LastRow();
    photo.DecodeBands([&](std::int32_t first_row, std::int32_t rows, const TColor32* pixels) {
        AddRows(first_row, rows, photo.Width(), pixels);
        // True asks for the next band. With a last row of 20 and bands of 16 rows, 16 <= 20 goes
        // on and 32 <= 20 stops, once row 20 is in.
        return first_row + rows <= last_row;
    });
}

const AreaGathering::Area& AreaGathering::Find(const GivenRange* range) const
{
    // Compares addresses, not values, so two equal ranges keep their own areas. The result is
    // dereferenced untested: the range must be one that the constructor gave an area.
    return *std::find_if(areas_.begin(), areas_.end(), [&](const Area& a) { return a.range == range; });
}

const std::vector<TColor32>& AreaGathering::PixelsOf(const GivenRange* range) const
{
    const Area& area = Find(range);
    // An empty `shown` means that Show has not run, and the pixels are given as they were
    // gathered.
    return area.shown.empty() ? area.pixels.Pixels() : area.shown;
}

void AreaGathering::Show(ShownColours& colours)
{
    // Converts what is gathered at this moment; rows added later would not reach `shown`, which
    // PixelsOf prefers from now on.
    for (Area& area : areas_) area.shown = ShownPixels(colours, area.pixels.Pixels());
}

const PixelArea& AreaGathering::AreaOf(const GivenRange* range) const
{
    return Find(range).pixels.Area();
}
