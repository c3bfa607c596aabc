#include "pipeline/MemoryBudget.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

std::uint64_t UsableMemory()
{
    std::uint64_t memory = std::numeric_limits<std::size_t>::max();
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) memory = std::min({memory, status.ullTotalPhys, status.ullTotalVirtual});
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0)
        memory = std::min(memory, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size));
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        memory = std::min<std::uint64_t>(memory, limit.rlim_cur);
#endif
    return memory / 2;
}

bool Fits(std::uint64_t pixels, std::uint64_t bytes_per_pixel, std::uint64_t memory)
{
    return bytes_per_pixel == 0 || pixels <= memory / bytes_per_pixel;
}
