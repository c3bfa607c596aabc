// The edge steps as the chain of EdgeSteps sees them: each makes rows from a window, reaches
// so many rows above and below, and holds about so much while it works.
#pragma once

#include "engine/edges/DistanceMorph.h"
#include "engine/edges/GuidedRefine.h"
#include "engine/edges/RowWindow.h"
#include "engine/edges/Soften.h"
#include "tools/options/CommandLine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// One step of the chain, whatever it makes: bits for the morph, weights for a soft edge.
class EdgeStep {
public:
    virtual ~EdgeStep() = default;
    virtual std::int32_t Reach() const = 0;
    // About what making a part of `rows` rows holds while it works.
    virtual std::size_t WorkBytes(std::int32_t rows) const = 0;
    // Rows [first_row, first_row + rows) into `out`.
    virtual void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const = 0;
};

class Morph final : public EdgeStep {
public:
    Morph(std::int32_t width, std::int32_t height, const EdgeOptions& edges)
        : morph_(width, height, edges.grow > 0 ? DistanceMorph::Direction::grow : DistanceMorph::Direction::shrink,
                 std::max(edges.grow, edges.shrink)),
          width_(width)
    {
    }
    std::int32_t Reach() const override { return morph_.Reach(); }
    std::size_t WorkBytes(std::int32_t rows) const override
    {
        return static_cast<std::size_t>(width_) * static_cast<std::size_t>(2 * rows + 7);
    }
    void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const override
    {
        morph_.MakeRows(first_row, rows, window.Mask(), static_cast<std::uint64_t*>(out));
    }

private:
    DistanceMorph morph_;
    std::int32_t width_;
};

class Softening final : public EdgeStep {
public:
    Softening(std::int32_t width, std::int32_t height, int radius) : soften_(width, height, radius), width_(width) {}
    std::int32_t Reach() const override { return soften_.Reach(); }
    std::size_t WorkBytes(std::int32_t rows) const override
    {
        return 8 * static_cast<std::size_t>(width_) * static_cast<std::size_t>(rows + 2 * Reach());
    }
    void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const override
    {
        soften_.MakeRows(first_row, rows, window.Mask(), static_cast<std::uint8_t*>(out));
    }

private:
    Soften soften_;
    std::int32_t width_;
};

class Refining final : public EdgeStep {
public:
    Refining(std::int32_t width, std::int32_t height, int radius)
        : radius_(radius ? radius : GuidedRefine::DefaultRadius(width, height)),
          refine_(width, height, radius_),
          width_(width)
    {
    }
    std::int32_t Reach() const override { return refine_.Reach(); }
    // About 52 bytes a cell, of half the radius a side.
    std::size_t WorkBytes(std::int32_t rows) const override
    {
        const auto cell = static_cast<std::size_t>(std::max(1, radius_ / 2));
        return 52 * static_cast<std::size_t>(width_) * static_cast<std::size_t>(rows + 2 * Reach()) / (cell * cell);
    }
    void Make(std::int32_t first_row, std::int32_t rows, const RowWindow& window, void* out) const override
    {
        refine_.MakeRows(first_row, rows, window.Mask(), window.Photo(), static_cast<std::uint8_t*>(out));
    }

private:
    int radius_;
    GuidedRefine refine_;
    std::int32_t width_;
};
