/*
 * Starts from the largest size_t and lowers it to the physical memory and the address-space limit.
 */
#include "pipeline/ProcessMemory.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

std::uint64_t ProcessMemoryLimit()
{
    std::uint64_t memory = std::numeric_limits<std::size_t>::max();
    const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 for a value it can't give; the physical bound is then skipped.
    if (pages > 0 && page_size > 0)
        memory = std::min(memory, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size));
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        memory = std::min<std::uint64_t>(memory, limit.rlim_cur);
    return memory;
}
