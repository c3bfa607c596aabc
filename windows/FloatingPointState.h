// The floating-point control words saved and put back around foreign code (x86).
#pragma once

#include <xmmintrin.h>

// The x87 and SSE control words. Foreign code (a system dialog and the DLLs it loads) may
// change them.
class TFloatingPointState {
public:
    static TFloatingPointState Save()
    {
        TFloatingPointState state;
        asm volatile("fnstcw %0" : "=m"(state.x87Control_));
        state.mxcsr_ = _mm_getcsr();
        return state;
    }

    // Clears the pending exceptions, then loads the saved control words.
    void Restore() const
    {
        asm volatile("fnclex\n\tfldcw %0" : : "m"(x87Control_));
        constexpr unsigned int exceptionFlags = 0x3F;
        _mm_setcsr(mxcsr_ & ~exceptionFlags);
    }

private:
    unsigned short x87Control_ = 0;
    unsigned int mxcsr_ = 0;
};
