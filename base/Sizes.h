// Sizes of memory blocks. Every product of two sizes is computed in 64 bits and compared with
// what the process can address before it narrows to std::size_t: in a 32-bit process a
// width x height product wraps long before it overflows 64 bits.
#pragma once

#include "base/Errors.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace sizes {

// The largest block the process can address, in bytes.
inline constexpr std::uint64_t addressable = static_cast<std::uint64_t>(PTRDIFF_MAX);

// a x b x c as std::size_t; raises EOutOfMemory when the product cannot be addressed.
inline std::size_t product(std::uint64_t a, std::uint64_t b, std::uint64_t c = 1)
{
    // Each step checks before it multiplies, so the 64-bit arithmetic never wraps either.
    std::uint64_t total = a;
    for (const std::uint64_t factor : {b, c}) {
        if (factor != 0 && total > addressable / factor) throw EOutOfMemory("Out of memory");
        total *= factor;
    }
    if (total > addressable) throw EOutOfMemory("Out of memory");
    return static_cast<std::size_t>(total);
}

// The pixels of `rows` rows of `width`, as a count or as the offset of a row; raises
// EOutOfMemory when that cannot be addressed, or a size is negative.
inline std::size_t pixels(std::int64_t rows, std::int64_t width)
{
    if (rows < 0 || width < 0) throw EOutOfMemory("Out of memory");
    return product(static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(width));
}

// rows x width inside an image already allocated, whose size was checked then: the offset of a
// row, or the pixels of whole rows of it. Unchecked, for index arithmetic where a check would
// cost; the caller keeps both within the image.
constexpr std::size_t offset(std::int32_t row, std::int32_t width)
{
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
}

// A length for an interface that counts in int; raises EOutOfMemory when it does not fit.
inline int to_int(std::uint64_t length)
{
    if (length > static_cast<std::uint64_t>(INT_MAX)) throw EOutOfMemory("Out of memory");
    return static_cast<int>(length);
}

}  // namespace sizes
