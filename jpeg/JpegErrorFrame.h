// Private to the JPEG layer: the frame that turns a libjpeg error into an exception. Shared by
// the decoder and the encoder.
#pragma once

#include "base/LongjmpGuard.h"
#include "jpeg/JpegErrors.h"

#include <csetjmp>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it uses its types.
#include <jerror.h>

#if !defined(JCS_EXTENSIONS)
#error "libjpeg-turbo's colour space extensions are needed: pixels are decoded and encoded in TColor32 order"
#endif

namespace jpeg_frame {

// libjpeg reports an error by calling error_exit, which must not return: it jumps back to the
// setjmp in Guarded. Traces are dropped; of the warnings, about data that libjpeg can work
// around (corrupt or cut short), the first one's text is kept for those who report it (the
// tool). The window does not, so such data decodes there without a report.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int warnings;
    char first_warning[JMSG_LENGTH_MAX];
    std::exception_ptr failure;  // what ended the call, when it was not libjpeg itself
};

inline void JumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}
inline void KeepFirstWarning(j_common_ptr info, int level)
{
    if (level >= 0) return;  // a trace
    ErrorManager& manager = *reinterpret_cast<ErrorManager*>(info->err);
    if (manager.warnings++ == 0) manager.pub.format_message(info, manager.first_warning);
}
inline void DropOutput(j_common_ptr) {}

inline void InitErrors(ErrorManager& manager)
{
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = JumpOnError;
    manager.pub.emit_message = KeepFirstWarning;
    manager.warnings = 0;
    manager.first_warning[0] = '\0';
    manager.pub.output_message = DropOutput;
}

// Runs libjpeg calls that may jump out; false when one failed (its code is in msg_code). The
// step may hold nothing that needs destroying, since the jump skips destructors.
template <class Step>
bool Guarded(ErrorManager& manager, const Step& step)
{
    return LongjmpGuarded(manager.jump, step);
}

// libjpeg's English text for the message in the manager, code and parameters.
inline std::string MessageText(ErrorManager& manager)
{
    char text[JMSG_LENGTH_MAX] = "";
    jpeg_common_struct owner{};  // format_message reads nothing of it but the error manager
    owner.err = &manager.pub;
    manager.pub.format_message(&owner, text);
    return text;
}

inline EJPEG Failure(ErrorManager& manager)
{
    return EJPEG(manager.pub.msg_code, MessageText(manager));
}

template <class Step>
void Call(ErrorManager& manager, const Step& step)
{
    if (Guarded(manager, step)) return;
    if (manager.failure) std::rethrow_exception(std::exchange(manager.failure, nullptr));
    throw Failure(manager);
}

}  // namespace jpeg_frame
