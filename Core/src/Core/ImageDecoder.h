#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvek {

/// An image decoded to tightly packed 8-bit RGBA, top row first.
struct DecodedImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; ///< width x height x 4 bytes
};

/// Decodes an image file (UTF-8 path; any format the image library reads) to RGBA8. False when it cannot.
bool DecodeImageFile(const std::string& path, DecodedImage& outImage);
/// Decodes an encoded image held in memory to RGBA8. False when it cannot.
bool DecodeImageMemory(const void* data, size_t size, DecodedImage& outImage);

} // namespace Orvek
