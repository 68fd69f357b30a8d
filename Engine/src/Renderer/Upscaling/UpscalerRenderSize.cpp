/*
 * Derives the render resolution from the display resolution and a quality number, keeping both
 * sides even.
 */
#include "Renderer/Upscaling/UpscalerRenderSize.h"

namespace Orvek::Renderer {

float UpscalerRenderScale(uint32_t quality)
{
    switch (quality) {
    case 0: return 0.5f;
    case 1: return 0.58f;
    case 3: return 0.77f;
    default: return 0.67f;
    }
}

namespace {

uint32_t ScaledRenderSide(uint32_t side, float scale)
{
    const auto truncated = static_cast<uint32_t>(static_cast<float>(side) * scale);
    // At scale 0.67 a side of 1080 gives 723.6, cut to 723 and raised to 724, while 1920 gives
    // 1286, which stays.
    return (truncated + 1u) & ~1u;
}

} // namespace

UpscalerSize UpscalerRenderSize(uint32_t displayWidth, uint32_t displayHeight, uint32_t quality)
{
    const float scale = UpscalerRenderScale(quality);
    return {ScaledRenderSide(displayWidth, scale), ScaledRenderSide(displayHeight, scale)};
}

} // namespace Orvek::Renderer
