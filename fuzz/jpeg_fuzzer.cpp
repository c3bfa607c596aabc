// libFuzzer target: any bytes through loading and drawing, with both pixel formats, and through
// decoding in bands. Errors of the program's own kinds are fine; crashes, leaks, hangs and
// sanitizer reports are not.
#include "jpeg/JpegImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const bool low_colour : {false, true}) {
        SetLowColourScreen(low_colour);
        try {
            TJPEGImage jpeg;
            jpeg.LoadFromMemory({data, data + size});
            // The program refuses frames too large for its memory before decoding; this limit
            // stands for it, low enough that a frame within it decodes three times well inside
            // the time limit even with sanitizers on a busy machine. What takes longer or more
            // memory is a finding.
            if (std::int64_t{jpeg.Width()} * jpeg.Height() > 1'000'000) return 0;
            TBitmap32 target;
            std::int32_t next_row = 0;
            jpeg.DrawTo(target, [&](std::int32_t first, std::int32_t end) {
                if (first != next_row || end <= first || end > target.Height()) __builtin_trap();
                next_row = end;
            });
            if (!low_colour) {
                std::uint32_t sum = 0;
                jpeg.DecodeBands([&](std::int32_t, std::int32_t count, const TColor32* rows) {
                    for (std::int32_t i = 0; i < count * jpeg.Width(); ++i) sum += rows[i];
                });
                if (sum == 1) return 0;  // keeps the reads
            }
        } catch (const Exception&) {
        }
    }
    return 0;
}
