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

/// A Radiance HDR image decoded to RGBA floats, top row first.
struct DecodedFloatImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<float> rgba; ///< width x height x 4 floats
};

/// Most bytes a decoded image may take (as RGBA8); larger images are refused before decoding.
inline constexpr uint64_t kMaxDecodedImageBytes = 256ull * 1024 * 1024;

/// Decodes an image file (UTF-8 path; any format the image library reads) to RGBA8. False when it cannot; the
/// file is read as a game file (regular files only, bounded).
bool DecodeImageFile(const std::string& path, DecodedImage& outImage);
/// Decodes an encoded image held in memory to RGBA8. False when it cannot, or (logged) when it would take
/// more than kMaxDecodedImageBytes.
bool DecodeImageMemory(const void* data, size_t size, DecodedImage& outImage);

/// True when the bytes begin a Radiance HDR file.
bool IsRadianceHdr(const void* data, size_t size);
/// Decodes a Radiance HDR image held in memory to RGBA floats; false when it cannot or (logged) when its 8-bit
/// size would pass kMaxDecodedImageBytes.
bool DecodeFloatImageMemory(const void* data, size_t size, DecodedFloatImage& outImage);

} // namespace Orvek
