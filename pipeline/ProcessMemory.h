// What the system lets this process hold in memory; the system's part, in ProcessMemoryPosix.cpp
// or ProcessMemoryWindows.cpp.
#pragma once

#include <cstdint>

// The smaller of the physical memory and the address space the process may use (a 32-bit
// process, an address space limit such as ulimit -v); at most what a size_t can count.
std::uint64_t ProcessMemoryLimit();
