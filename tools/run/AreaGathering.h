// The pixels that the picks, samples and kept objects of the command line read from a photo
// before its outputs are made, gathered in one decode from the top.
#pragma once

#include "engine/selection/AreaSample.h"
#include "profiles/ShownColours.h"
#include "tools/options/SelectionOptions.h"
#include "tools/run/InputPhoto.h"

#include <string>
#include <vector>

class AreaGathering {
public:
    // Raises Exception for a point or an area outside the photo.
    AreaGathering(const SelectionOptions& options, const InputPhoto& photo);

    bool Empty() const { return areas_.empty(); }

    // The highest and the lowest row that an area needs.
    std::int32_t FirstRow() const;
    std::int32_t LastRow() const;
    // Rows of the photo as they come, from the top.
    void AddRows(std::int32_t first_row, std::int32_t rows, std::int32_t width, const TColor32* pixels);
    // One decode from the top, stopped after LastRow().
    void Gather(InputPhoto& photo);

    // The pixels of a range's area, row by row; and the area.
    const std::vector<TColor32>& PixelsOf(const GivenRange* range) const;
    const PixelArea& AreaOf(const GivenRange* range) const;
    // Once gathered: the pixels as the colours they show, for a photo whose colours are managed.
    void Show(ShownColours& colours);

private:
    struct Area {
        const GivenRange* range;
        AreaPixels pixels;
        std::vector<TColor32> shown;  // once Show
    };
    void AddSquare(const GivenRange* range, const PickedPixel& at, std::int32_t radius, const InputPhoto& photo);
    const Area& Find(const GivenRange* range) const;

    std::vector<Area> areas_;
};

std::string PixelText(const PickedPixel& at);
std::string AreaText(const PixelArea& area);
