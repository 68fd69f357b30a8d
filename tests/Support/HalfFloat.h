#pragma once

#include <cmath>
#include <cstdint>

namespace Orvek::Testing {

/// A 16-bit float read back from a half-float image, as a float (sub-normals, infinities and NaN included).
inline float HalfToFloat(uint16_t h)
{
    const uint32_t sign = (h >> 15) & 1u;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    const uint32_t mantissa = h & 0x3FFu;
    if (exponent == 0x1Fu) {
        return mantissa != 0 ? NAN : (sign ? -INFINITY : INFINITY);
    }
    const float magnitude = exponent == 0
                                ? std::ldexp(static_cast<float>(mantissa), -24)
                                : std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return sign ? -magnitude : magnitude;
}

} // namespace Orvek::Testing
