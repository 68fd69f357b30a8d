/*
 * Decodes encoded images into four-channel pixels through stb_image, which is compiled into this
 * translation unit. Files are read whole and then take the same path as memory, so both meet the
 * same size checks. Each decoder reads the header first to apply the byte budget, then decodes,
 * copies the pixels into the caller's vector and frees the library's buffer. The output is written
 * only on success.
 */
#include "Core/ImageDecoder.h"

#include <climits>

#include "Logging/Logger.h"
#include "Platform/RegularFile.h"
#include "Platform/Utf8Path.h"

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

// Takes ownership of pixels and frees them on both outcomes. The buffer must hold four bytes a
// pixel, as DecodeImageMemory requests.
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
    // Widened before multiplying, because the product of two int dimensions could overflow.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    outImage.rgba.assign(pixels, pixels + bytes);
    stbi_image_free(pixels);
    return true;
}

} // namespace

bool DecodeImageFile(const std::string& path, DecodedImage& outImage)
{
    std::vector<uint8_t> encoded;
    if (ReadRegularFile(Platform::PathFromUtf8(path), encoded) != FileReadStatus::Ok) {
        return false;
    }
    return DecodeImageMemory(encoded.data(), encoded.size(), outImage);
}

bool DecodeImageMemory(const void* data, size_t size, DecodedImage& outImage)
{
    // stb_image takes the length as an int, so anything longer could not be passed without being
    // cut.
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The header names the size: a small file can claim gigabytes, so the budget is checked before the
    // decoder allocates anything.
    if (stbi_info_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &width, &height, &channels) !=
            0 &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > kMaxDecodedImageBytes) {
        // An 8192x8192 image takes exactly 256 MiB and still passes; one more column is refused.
        ORVEK_LOG_WARN(ASSET, "Image of %dx%d pixels is above the decode budget of %llu MiB; not decoded", width,
                       height, static_cast<unsigned long long>(kMaxDecodedImageBytes >> 20));
        return false;
    }
    // The final 4 asks for RGBA whatever the file stores; channels receives the file's own count
    // and is not used. When the header could not be read the budget test is skipped, and a failed
    // decode then gives null, which Take turns into false.
    stbi_uc* pixels =
        stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &width, &height, &channels, 4);
    return Take(pixels, width, height, outImage);
}

bool IsRadianceHdr(const void* data, size_t size)
{
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    return stbi_is_hdr_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size)) != 0;
}

bool DecodeFloatImageMemory(const void* data, size_t size, DecodedFloatImage& outImage)
{
    // This also rejects null, empty and over-long input, which the int casts below rely on.
    // Without it stb_image would accept an ordinary 8-bit image and convert it to floats.
    if (!IsRadianceHdr(data, size)) {
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &width, &height, &channels) !=
            0 &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > kMaxDecodedImageBytes) {
        // The budget counts four bytes a pixel here too, so the float result, at sixteen bytes a
        // pixel, can reach 1 GiB.
        ORVEK_LOG_WARN(ASSET, "Image of %dx%d pixels is above the decode budget of %llu MiB; not decoded", width,
                       height, static_cast<unsigned long long>(kMaxDecodedImageBytes >> 20));
        return false;
    }
    float* pixels = stbi_loadf_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &width, &height,
                                           &channels, 4);
    if (!pixels || width <= 0 || height <= 0) {
        if (pixels) {
            stbi_image_free(pixels);
        }
        return false;
    }
    outImage.width = static_cast<uint32_t>(width);
    outImage.height = static_cast<uint32_t>(height);
    // The length is in floats, not bytes: width x height x 4 elements.
    outImage.rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    stbi_image_free(pixels);
    return true;
}

} // namespace Orvek
