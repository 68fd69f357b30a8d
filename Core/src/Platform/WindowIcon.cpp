/*
 * Decodes an image file with stb_image and copies the pixels into the caller's IconImage, which
 * stays untouched when decoding fails.
 */
#include "Platform/WindowIcon.h"

// Internal linkage keeps this copy of the decoder from meeting another one at link time.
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

bool DecodeIconImage(const char* path, IconImage& outImage)
{
    if (!path) {
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(path, &width, &height, &channels, 4);
    if (!pixels) {
        return false;
    }
    outImage.width = width;
    outImage.height = height;
    // The 4 requested above makes every pixel four bytes, so a 32 by 32 icon copies 4096; the
    // casts keep the product from overflowing int.
    outImage.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(pixels);
    return true;
}

} // namespace Orvek
