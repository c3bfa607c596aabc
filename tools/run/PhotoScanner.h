// A photo's selection scanned on one thread: by the stored numbers themselves for an sRGB
// photo, the plain path; by the colours they show through the photo's profile otherwise.
#pragma once

#include "engine/regions/KeptRegions.h"
#include "engine/selection/RangeSelection.h"
#include "profiles/ShownSelection.h"

#include <memory>
#include <optional>

class PhotoScanner final : public RowScanner {
public:
    // `shown` is what the photo's threads share of its colours for this selection, none for sRGB.
    PhotoScanner(const RangeSelection& selection, std::shared_ptr<const ShownSelection> shown);

    void Weights(const TColor32* stored, std::size_t count, std::uint8_t* weights) override;
    void Scan(const TColor32* stored, std::size_t count, TColor32* mask, TColor32* picture) override;
    PixelVerdict Explain(TColor32 stored);

private:
    std::optional<SelectionScanner> plain_;
    std::shared_ptr<const ShownSelection> shared_;
    std::optional<ShownSelectionScanner> shown_;
};
