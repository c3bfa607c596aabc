/*
 * Asks once whether AVX2 is available; other compilers or processors get false.
 */
#include "engine/pixels/CpuFeatures.h"

bool CpuHasAvx2()
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}
