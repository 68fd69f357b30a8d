#pragma once

#include <cstdint>
#include <vector>

namespace Orvek {

/// An image decoded to 8-bit RGBA rows, top row first.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

/// Decodes an image file into RGBA whatever channels it holds; false when it cannot be decoded.
bool DecodeIconImage(const char* path, IconImage& outImage);

} // namespace Orvek
