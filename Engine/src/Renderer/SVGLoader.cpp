/*
 * Turns an SVG document into RGBA8 pixels with nanosvg and, on request, into a GPU texture.
 * Control runs from reading the file into a zero-terminated buffer, through parsing and sizing, to
 * rasterising into a buffer the result owns. The texture path calls the same rasterising step and
 * uploads what it returns. Failures come back as an empty result or a null pointer, so callers
 * have to test for them.
 */
#include "Renderer/SVGLoader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Core/IContentReader.h"
#include "Logging/Logger.h"
#include "Renderer/Texture.h"

#define NANOSVG_IMPLEMENTATION
#include <nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvgrast.h>

namespace Orvek::Renderer {
namespace {

constexpr float kDpi = 96.0f;

// A copy of the whole file with a terminating zero, as the parser wants a C string it may modify.
bool ReadTerminated(const IContentReader& content, const std::string& path, std::vector<char>& outText)
{
    std::vector<uint8_t> bytes;
    if (!content.Read(path, bytes)) {
        return false;
    }
    outText.assign(bytes.begin(), bytes.end());
    outText.push_back('\0');
    return true;
}

// ceil(scale * length) as whole pixels; NaN, negative and absurd values stay defined.
uint32_t ScaledPixelSide(float scale, float length)
{
    const double pixels = std::ceil(double(scale) * double(length));
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // up as 0. For example, scale 1.5 and length 33 give 49.5, which was rounded up to 50 above.
    if (!(pixels > 0.0)) {
        return 0;
    }
    // Converting a double beyond the range of uint32_t is undefined behaviour, so infinity and
    // huge products are limited before the cast.
    return static_cast<uint32_t>(std::min(pixels, 1.0e9));
}

} // namespace

bool SVGLoader::IsSVGPath(const std::string& path)
{
    // Without this check path.size() - 4 below would wrap around for short paths.
    if (path.size() < 4) {
        return false;
    }
    static constexpr char kSuffix[] = ".svg";
    for (size_t i = 0; i < 4; ++i) {
        // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the unsigned char step.
        const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(path[path.size() - 4 + i])));
        if (ch != kSuffix[i]) {
            return false;
        }
    }
    return true;
}

RasterizedSVG SVGLoader::LoadAndRasterize(const IContentReader& content, const std::string& path, float scale)
{
    std::vector<char> text;
    if (!ReadTerminated(content, path, text)) {
        ORVEK_LOG_ERROR(RENDER, "SVGLoader: Failed to parse SVG file: %s", path.c_str());
        return {};
    }
    NSVGimage* image = nsvgParse(text.data(), "px", kDpi);
    // The parsed image holds its own shapes, so the file's text can be freed before the pixel
    // buffer is allocated.
    text.clear();
    text.shrink_to_fit();
    if (image == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "SVGLoader: Failed to parse SVG file: %s", path.c_str());
        return {};
    }

    uint32_t width = ScaledPixelSide(scale, image->width);
    uint32_t height = ScaledPixelSide(scale, image->height);
    if (width == 0 || height == 0) {
        ORVEK_LOG_WARN(RENDER, "SVGLoader: SVG has zero dimensions: %s", path.c_str());
        nsvgDelete(image);
        return {};
    }
    if (width > kMaxSide || height > kMaxSide) {
        // The longer side decides the factor, which keeps the proportions: 8192x2048 gives 0.5 and
        // becomes 4096x1024.
        const float factor = static_cast<float>(kMaxSide) / static_cast<float>(std::max(width, height));
        // A very thin document keeps at least one pixel on its short side.
        height = std::max(1u, static_cast<uint32_t>(static_cast<float>(height) * factor));
        width = std::max(1u, static_cast<uint32_t>(static_cast<float>(width) * factor));
        width = std::min(width, kMaxSide);
        height = std::min(height, kMaxSide);
        // The drawing has to shrink with the buffer, or the capped image would show just its top
        // left part.
        scale *= factor;
        ORVEK_LOG_WARN(RENDER, "SVGLoader: Capped SVG dimensions to %ux%u: %s", width, height, path.c_str());
    }

    RasterizedSVG result;
    result.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    result.width = width;
    result.height = height;

    NSVGrasterizer* rasterizer = nsvgCreateRasterizer();
    // Returns a fresh empty result, not the one prepared above, whose zeroed pixels would look
    // like a valid transparent image.
    if (rasterizer == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "SVGLoader: Failed to create rasterizer");
        nsvgDelete(image);
        return {};
    }
    rasterizer->tessTol = 0.25f;
    rasterizer->distTol = 0.01f;
    nsvgRasterize(rasterizer, image, 0.0f, 0.0f, scale, result.pixels.data(), int(width), int(height), int(width * 4));
    nsvgDeleteRasterizer(rasterizer);
    nsvgDelete(image);

    ORVEK_LOG_INFO(RENDER, "SVGLoader: Rasterized '%s' at scale %.1f -> %ux%u", path.c_str(), scale, width, height);
    return result;
}

std::shared_ptr<Texture> SVGLoader::LoadAsTexture(VulkanContext* context, const IContentReader& content,
                                                  const std::string& path, float scale)
{
    if (context == nullptr) {
        return nullptr;
    }
    const RasterizedSVG svg = LoadAndRasterize(content, path, scale);
    if (svg.pixels.empty() || svg.width == 0 || svg.height == 0) {
        return nullptr;
    }
    auto texture = std::make_shared<Texture>(context);
    if (!texture->CreateFromData(svg.pixels.data(), svg.width, svg.height, 4, VK_FORMAT_R8G8B8A8_SRGB,
                                 LinearSamplerDesc())) {
        ORVEK_LOG_ERROR(RENDER, "SVGLoader: Failed to create GPU texture from SVG: %s", path.c_str());
        return nullptr;
    }
    return texture;
}

} // namespace Orvek::Renderer
