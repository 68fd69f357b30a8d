#include "Core/ImageDecoder.h"

#include <climits>

// Internal linkage keeps the decoder from meeting a copy a dependency may carry.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace Orvek {

namespace {

bool Take(stbi_uc* pixels, int width, int height, DecodedImage& outImage)
{
    if (!pixels || width <= 0 || height <= 0) {
        if (pixels) {
            stbi_image_free(pixels);
        }
        return false;
    }
    outImage.width = static_cast<uint32_t>(width);
    outImage.height = static_cast<uint32_t>(height);
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    outImage.rgba.assign(pixels, pixels + bytes);
    stbi_image_free(pixels);
    return true;
}

} // namespace

bool DecodeImageFile(const std::string& path, DecodedImage& outImage)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    return Take(pixels, width, height, outImage);
}

bool DecodeImageMemory(const void* data, size_t size, DecodedImage& outImage)
{
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &width, &height, &channels, 4);
    return Take(pixels, width, height, outImage);
}

} // namespace Orvek
