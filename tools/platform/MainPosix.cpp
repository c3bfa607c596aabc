// The system's entry into the tool, apart from the rest so that tests can link the tool's parts.
#include "tools/platform/Platform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // The threads' working buffers of a megabyte or two, taken and given back band after band,
    // would each be a fresh mapping, every page of it a fault: the heap keeps them instead.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    return ToolMain(argc, argv);
}
