/*
 * Wraps ShownColours::Srgb in two shapes: a new vector for sampled pixels, and an overwrite of the
 * caller's rows.
 */
#include "profiles/ShownPixels.h"

std::vector<TColor32> ShownPixels(ShownColours& colours, std::span<const TColor32> stored)
{
    std::vector<TColor32> shown(stored.size());
    colours.Srgb(stored.data(), stored.size(), shown.data());
    return shown;
}

void ConvertToSrgb(ShownColours& colours, TColor32* pixels, std::size_t count)
{
    colours.Srgb(pixels, count, pixels);
}
