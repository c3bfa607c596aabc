/*
 * Takes the smallest of size_t's range, physical memory and address space.
 */
#include "pipeline/ProcessMemory.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include <windows.h>

std::uint64_t ProcessMemoryLimit()
{
    std::uint64_t memory = std::numeric_limits<std::size_t>::max();
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless dwLength is set first.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) memory = std::min({memory, status.ullTotalPhys, status.ullTotalVirtual});
    return memory;
}
