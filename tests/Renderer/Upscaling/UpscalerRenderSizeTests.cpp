/*
 * Checks the parts of upscaling that need no device: the render size for a quality, which type
 * numbers yield an upscaler, and the camera jitter, which is scaled by that render size.
 */
#include <gtest/gtest.h>

#include "ECS/Systems/SceneFrameRenderer.h"
#include "Renderer/Upscaling/IUpscaler.h"
#include "Renderer/Upscaling/UpscalerRenderSize.h"

namespace Orvek::Renderer {
namespace {

TEST(UpscalerRenderSizeTest, EachQualityScalesAndRoundsOddSidesUp)
{
    struct Case {
        uint32_t width, height, quality;
        UpscalerSize expected;
    };
    // The sizes fit factors of 0.5, 0.58, 0.67 and 0.77 for quality 0 to 3, cut to whole pixels
    // and then made even: 1080 * 0.67 = 723.6, cut to 723, raised to 724. Other qualities act as
    // 2; 257 would act as 1 if it were narrowed to a byte.
    const Case cases[] = {
        {1600, 900, 0, {800, 450}},
        {1600, 900, 1, {928, 522}},
        {1600, 900, 2, {1072, 604}},
        {1600, 900, 3, {1232, 694}},
        {1920, 1080, 2, {1286, 724}},
        {1920, 1080, 1, {1114, 626}},
        {1920, 1080, 0, {960, 540}},
        {1600, 900, 7, {1072, 604}},
        {1600, 900, 257, {1072, 604}},
        {1600, 900, 0xFFFFFFFFu, {1072, 604}},
        // A side of one pixel rounds to nothing; Initialize refuses it.
        {1, 1, 2, {0, 0}},
        {0, 0, 2, {0, 0}},
        {3, 2, 0, {2, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpscalerRenderSize(c.width, c.height, c.quality), c.expected)
            << c.width << "x" << c.height << " at " << c.quality;
    }
}

TEST(UpscalerRenderSizeTest, OnlyTheFourUpscalerTypesAreMade)
{
    // 257 cut to a byte would be 1 and make an upscaler, so the value has to keep its full width.
    for (const uint32_t type : {0u, 4u, 5u, 257u, 0xFFFFFFFFu}) {
        EXPECT_EQ(MakeUpscaler(static_cast<UpscalerType>(type), nullptr), nullptr) << type;
    }
    for (const uint32_t type : {1u, 2u, 3u}) {
        const auto upscaler = MakeUpscaler(static_cast<UpscalerType>(type), nullptr);
        ASSERT_NE(upscaler, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(upscaler->GetType()), type);
        EXPECT_EQ(upscaler->GetOutputImageView(), VK_NULL_HANDLE);
        EXPECT_FALSE(upscaler->Initialize(1072, 604, 1600, 900, 2)) << "no context";
        upscaler->Shutdown(); // nothing to release, nothing to wait for
    }
}

TEST(UpscalerRenderSizeTest, TheJitterMovesByPixelsOfTheRenderSize)
{
    const UpscalerSize render = UpscalerRenderSize(1600, 900, 2);
    // Halton(1..16) in bases 2 and 3, less a half, in pixels of the size the offsets are made for.
    const float expected[][2] = {{0.0f, 1.0f / 3.0f - 0.5f}, {-0.25f, 2.0f / 3.0f - 0.5f}, {0.25f, 1.0f / 9.0f - 0.5f}};
    for (uint32_t frame = 0; frame < 3; ++frame) {
        float jx = 0.0f;
        float jy = 0.0f;
        ECS::SceneFrameRenderer::ComputeJitter(frame, render.width, render.height, jx, jy);
        // Clip space is 2 wide, so multiplying by half the render size turns the offset back into
        // pixels.
        EXPECT_NEAR(jx * render.width / 2.0f, expected[frame][0], 1e-5f) << frame;
        EXPECT_NEAR(jy * render.height / 2.0f, expected[frame][1], 1e-5f) << frame;
    }
    float first = 0.0f, unused = 0.0f, seventeenth = 0.0f;
    ECS::SceneFrameRenderer::ComputeJitter(1, render.width, render.height, first, unused);
    // Without the wrap, frame 17 would use Halton(18) = 0.28125 instead of Halton(2) = 0.25.
    ECS::SceneFrameRenderer::ComputeJitter(17, render.width, render.height, seventeenth, unused);
    EXPECT_EQ(first, seventeenth) << "a cycle of 16 frames";
}

} // namespace
} // namespace Orvek::Renderer
