#pragma once

#include <cstdint>
#include <string>

namespace Orvek::Testing {

/// A binary PPM image of size x size pixels of one colour.
inline std::string SolidPpm(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint32_t i = 0; i < width * height; ++i) {
        bytes.push_back(static_cast<char>(r));
        bytes.push_back(static_cast<char>(g));
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

/// A flat (not run-length coded) Radiance HDR image of size x size pixels, every texel the shared-exponent value
/// (mantissa m, exponent e) in all three channels: m x 2^(e - 136), so (128, 129) is 1.0.
inline std::string SolidHdr(uint32_t size, uint8_t mantissa, uint8_t exponent)
{
    std::string bytes =
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(size) + " +X " + std::to_string(size) + "\n";
    for (uint32_t i = 0; i < size * size; ++i) {
        bytes += {static_cast<char>(mantissa), static_cast<char>(mantissa), static_cast<char>(mantissa),
                  static_cast<char>(exponent)};
    }
    return bytes;
}

} // namespace Orvek::Testing
