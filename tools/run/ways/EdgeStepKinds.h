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

// What one thread makes of a band: rows, and columns where a step splits a band across.
struct EdgePart {
    std::int32_t first_row, rows, first_column, columns;
};

// One step of the chain, whatever it makes: bits for the morph, weights for a soft edge.
class EdgeStep {
public:
    virtual ~EdgeStep() = default;
    virtual std::int32_t Reach() const = 0;
    // Whether a band's parts lie side by side, each all of the band's rows, rather than one
    // below another, each all of its columns.
    virtual bool SplitsAcross() const { return false; }
    // About what making a part of `rows` rows and `columns` columns holds while it works.
    virtual std::size_t WorkBytes(std::int32_t rows, std::int32_t columns) const = 0;
    // The part into `out`, which holds the part's rows, all of their columns.
    virtual void Make(const EdgePart& part, const RowWindow& window, void* out) const = 0;
};

class Morph final : public EdgeStep {
public:
    Morph(std::int32_t width, std::int32_t height, const EdgeOptions& edges)
        : morph_(width, height, edges.grow > 0 ? DistanceMorph::Direction::grow : DistanceMorph::Direction::shrink,
                 std::max(edges.grow, edges.shrink))
    {
    }
    std::int32_t Reach() const override { return morph_.Reach(); }
    std::size_t WorkBytes(std::int32_t rows, std::int32_t columns) const override
    {
        return static_cast<std::size_t>(columns) * static_cast<std::size_t>(2 * rows + 7);
    }
    void Make(const EdgePart& part, const RowWindow& window, void* out) const override
    {
        morph_.MakeRows(part.first_row, part.rows, window.Mask(), static_cast<std::uint64_t*>(out));
    }

private:
    DistanceMorph morph_;
};

class Softening final : public EdgeStep {
public:
    Softening(std::int32_t width, std::int32_t height, int radius) : soften_(width, height, radius) {}
    std::int32_t Reach() const override { return soften_.Reach(); }
    std::size_t WorkBytes(std::int32_t rows, std::int32_t columns) const override
    {
        return 8 * static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows + 2 * Reach());
    }
    void Make(const EdgePart& part, const RowWindow& window, void* out) const override
    {
        soften_.MakeRows(part.first_row, part.rows, window.Mask(), static_cast<std::uint8_t*>(out));
    }

private:
    Soften soften_;
};

// Split across: a part of all of the band's rows reads its reach above and below once.
class Refining final : public EdgeStep {
public:
    Refining(std::int32_t width, std::int32_t height, int radius)
        : radius_(radius ? radius : GuidedRefine::DefaultRadius(width, height)),
          refine_(width, height, radius_),
          width_(width)
    {
    }
    std::int32_t Reach() const override { return refine_.Reach(); }
    bool SplitsAcross() const override { return true; }
    // About 52 bytes a cell, of half the radius a side.
    std::size_t WorkBytes(std::int32_t rows, std::int32_t columns) const override
    {
        const auto cell = static_cast<std::size_t>(std::max(1, radius_ / 2));
        return 52 * static_cast<std::size_t>(columns + 2 * Reach()) * static_cast<std::size_t>(rows + 2 * Reach()) /
               (cell * cell);
    }
    void Make(const EdgePart& part, const RowWindow& window, void* out) const override
    {
        refine_.MakeTile(part.first_row, part.rows, part.first_column, part.columns, window.Mask(), window.Photo(),
                         static_cast<std::uint8_t*>(out) + part.first_column, static_cast<std::size_t>(width_));
    }

private:
    int radius_;
    GuidedRefine refine_;
    std::int32_t width_;
};
