#pragma once

#include <cstdint>

namespace Orvek::Renderer {

/// A width and height in pixels.
struct UpscalerSize {
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const UpscalerSize&) const = default;
};

/// The share of the display size an upscaler renders at: quality 0 0.5, 1 0.58, 2 0.67, 3 0.77, any other 0.67.
float UpscalerRenderScale(uint32_t quality);

/// The render size of a display size at a quality: each side times the scale (single precision), truncated,
/// plus one, its lowest bit cleared (so an odd product goes up to the next even number). A side of 1 gives 0.
UpscalerSize UpscalerRenderSize(uint32_t displayWidth, uint32_t displayHeight, uint32_t quality);

} // namespace Orvek::Renderer
