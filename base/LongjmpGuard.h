// For C libraries that report errors by longjmp (libjpeg, libpng): the setjmp stays inside one
// small function that holds only C data. Portable.
#pragma once

#include <csetjmp>
#include <type_traits>

// Runs `step`, whose library calls may jump back to `jump`; false when one did. The step may
// hold nothing that needs destroying, since the jump skips destructors.
template <class Step>
bool LongjmpGuarded(std::jmp_buf& jump, const Step& step)
{
    static_assert(std::is_trivially_destructible_v<Step>);
    if (setjmp(jump) != 0) return false;
    step();
    return true;
}
