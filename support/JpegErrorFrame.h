// Private to the JPEG layer: the frame that turns a libjpeg error into an exception. Shared by
// the decoder and the encoder.
#pragma once

#include "JpegErrors.h"

#include <csetjmp>
#include <cstdio>
#include <type_traits>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it uses its types.
#include <jerror.h>

#if !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo's colour space extensions are needed: pixels are decoded and encoded in TColor32 order"
#endif

namespace jpeg_frame {

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to the
// setjmp in Guarded. Warnings and traces are dropped, so data that libjpeg can work around
// (corrupt or cut short) decodes without a report.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline void JumpOnError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
inline void DropMessage(j_common_ptr, int) {}
inline void DropOutput(j_common_ptr) {}

inline void InitErrors(ErrorManager& manager)
{
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = JumpOnError;
    manager.pub.emit_message = DropMessage;
    manager.pub.output_message = DropOutput;
}

// Runs libjpeg calls that may jump out; false when one failed (its code is in msg_code). The
// step may hold nothing that needs destroying, since the jump skips destructors.
template <class Step>
bool Guarded(ErrorManager& manager, const Step& step)
{
    static_assert(std::is_trivially_destructible_v<Step>);
    if (setjmp(manager.jump) != 0) return false;
    step();
    return true;
}

template <class Step>
void Call(ErrorManager& manager, const Step& step)
{
    if (!Guarded(manager, step)) throw EJPEG(manager.pub.msg_code);
}

}  // namespace jpeg_frame
