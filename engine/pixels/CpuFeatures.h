// What the processor offers beyond the instruction set that the build assumes, asked once.
#pragma once

// True where the processor and the system both support AVX2. Code built for AVX2 runs only
// where this says so.
bool CpuHasAvx2();
