/*
 * Halves what ProcessMemoryLimit reports and compares pixel counts by division; a cost of zero
 * fits.
 */
#include "pipeline/MemoryBudget.h"

#include "pipeline/ProcessMemory.h"

std::uint64_t UsableMemory()
{
    return ProcessMemoryLimit() / 2;
}

bool Fits(std::uint64_t pixels, std::uint64_t bytes_per_pixel, std::uint64_t memory)
{
    return bytes_per_pixel == 0 || pixels <= memory / bytes_per_pixel;
}
