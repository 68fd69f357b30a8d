/*
 * Checks that a rendered frame can be captured and comes back as packed RGBA bytes that match,
 * pixel for pixel, what was drawn. A test requests a capture, lets a frame end, then takes the
 * pixels along with their width and height; a take with nothing to give returns an empty vector
 * and logs why. Expected colours pass through the fixture's Stored where the swapchain's encoding
 * would change them. The reordering of texel bytes is tested by itself, without a renderer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Renderer/Vulkan/ImageReadback.h"
#include "Renderer/Vulkan/RendererFixture.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"
#include "Support/LogCapture.h"

namespace Orvek::Testing {
namespace {

// The defaulted comparison covers all four channels with no tolerance, so one step of rounding in
// a single channel counts as a mismatch.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

std::string Describe(Rgba pixel)
{
    std::ostringstream text;
    // The casts to int make the stream print numbers; a uint8_t would come out as a character.
    text << "(" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ", " << int(pixel.a) << ")";
    return text.str();
}

/// The number of pixels that differ from expected(x, y); the first one is described in outFirst.
size_t CountMismatches(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                       const std::function<Rgba(uint32_t, uint32_t)>& expected, std::string& outFirst)
{
    size_t mismatches = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Rows carry no padding: at a width of 320, pixel (40, 30) starts at byte (30 * 320 +
            // 40) * 4 = 38560. The access is unchecked, so callers assert the size of the vector
            // first.
            const size_t i = (size_t(y) * width + x) * 4;
            const Rgba actual{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
            const Rgba want = expected(x, y);
            // The increment is reached only for pixels that differ, so it counts each of them and
            // yields 0 just for the first.
            if (actual != want && mismatches++ == 0) {
                outFirst = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Describe(actual) +
                           ", expected " + Describe(want);
            }
        }
    }
    return mismatches;
}

/// A renderer whose swapchain can be read back (lavapipe's can).
class FrameCaptureTest : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (!renderer->swapchain->SupportsReadBack()) {
            // A skip raised in SetUp also keeps the test body from running.
            GTEST_SKIP() << "the surface offers no transfer-source usage";
        }
    }

    /// One value as the swapchain stores it: sRGB-encoded on an sRGB format.
    uint8_t Stored(float value) const
    {
        // For 0.06 an sRGB format takes the power branch, 1.055 * 0.06^(1/2.4) - 0.055 = 0.272,
        // and stores 69; a linear format stores 0.06 * 255 = 15.3 as 15.
        const VkFormat format = renderer->swapchain->imageFormat;
        if (format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_R8G8B8A8_SRGB) {
            value = value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
        }
        // The value must lie in 0 to 1, since the cast to a byte would wrap anything beyond 255.
        return static_cast<uint8_t>(std::lround(value * 255.0f));
    }

    /// The main pass's clear colour (0.06, 0.06, 0.06, 1) as captured.
    Rgba ClearColour() const { return {Stored(0.06f), Stored(0.06f), Stored(0.06f), 255}; }

    /// Clears rect of the main pass's colour attachment; the pass must be open.
    void ClearRect(VkRect2D rect, VkClearColorValue colour)
    {
        // This clear works inside an open render pass and needs no pipeline or shader, which makes
        // it the simplest way to draw a rectangle with exact edges.
        VkClearAttachment attachment{};
        attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        attachment.colorAttachment = 0;
        attachment.clearValue.color = colour;
        // Base layer 0 and one layer, as the attachment is cleared on a single layer.
        const VkClearRect area{rect, 0, 1};
        vkCmdClearAttachments(renderer->GetCurrentCommandBuffer(), 1, &attachment, 1, &area);
    }
};

TEST_F(FrameCaptureTest, ClearedFrameIsCapturedWholeAndOnlyOnce)
{
    renderer->RequestFrameCapture();
    ASSERT_TRUE(DrawFrame());
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> pixels = renderer->TakeCapturedFrame(width, height);
    ASSERT_EQ(width, 320u);
    ASSERT_EQ(height, 240u);
    ASSERT_EQ(pixels.size(), size_t(320) * 240 * 4);
    std::string first;
    EXPECT_EQ(CountMismatches(
                  pixels, width, height, [&](uint32_t, uint32_t) { return ClearColour(); }, first),
              0u)
        << first;

    // The capture is released by the take, and later frames capture nothing unless asked.
    LogCapture log;
    EXPECT_TRUE(renderer->TakeCapturedFrame(width, height).empty());
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(renderer->TakeCapturedFrame(width, height).empty());
    // Both variables held the captured size before, so the zeros must have been written by a take
    // that found nothing.
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    // One line for each of the two empty takes; the frame drawn between them without a request
    // logs none.
    EXPECT_EQ(log.Count("VulkanRenderer: no frame capture was recorded"), 2u);
}

TEST_F(FrameCaptureTest, DrawnRectangleAppearsWhereItWasDrawnWithAndWithoutMSAA)
{
    // Near the top-left corner, wider than tall: a flipped or mirrored read-back puts it elsewhere.
    const VkRect2D rect{{40, 30}, {100, 50}};
    // 0 and 1 are stored as 0 and 255 with or without sRGB encoding, so red needs no conversion
    // through Stored.
    const Rgba red{255, 0, 0, 255};
    const bool multisample = renderer->context->GetMaxUsableSampleCount() >= 4;
    for (int32_t samples : {1, 4}) {
        SCOPED_TRACE("samples " + std::to_string(samples));
        if (samples > 1 && !multisample) {
            // The single-sample round has still run on a device that cannot do four samples.
            continue;
        }
        ASSERT_TRUE(renderer->SetMSAASamples(samples));
        ASSERT_TRUE(renderer->BeginFrameVulkan());
        renderer->BeginMainRenderPass();
        // Asked for while the frame is being recorded: this frame is the one captured.
        renderer->RequestFrameCapture();
        ClearRect(rect, {{1.0f, 0.0f, 0.0f, 1.0f}});
        renderer->EndFrame();

        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<uint8_t> pixels = renderer->TakeCapturedFrame(width, height);
        ASSERT_EQ(pixels.size(), size_t(320) * 240 * 4);
        const auto expected = [&](uint32_t x, uint32_t y) {
            // The bounds are half open: x runs from 40 to 40 + 100 - 1 = 139 and y from 30 to 79.
            // The edges lie on whole pixels, so all samples of a pixel agree and the same exact
            // colours hold with multisampling.
            const bool inside = x >= 40 && x < 140 && y >= 30 && y < 80;
            return inside ? red : ClearColour();
        };
        std::string first;
        EXPECT_EQ(CountMismatches(pixels, width, height, expected, first), 0u) << first;
    }
}

TEST_F(FrameCaptureTest, RequestWaitsForTheNextFrameToEnd)
{
    LogCapture log;
    renderer->RequestFrameCapture();
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_TRUE(renderer->TakeCapturedFrame(width, height).empty());
    EXPECT_TRUE(log.Contains("VulkanRenderer: frame capture requested but no frame has ended since"));

    // The empty take must not have cancelled the request, which this frame now fulfils.
    ASSERT_TRUE(DrawFrame());
    EXPECT_EQ(renderer->TakeCapturedFrame(width, height).size(), size_t(320) * 240 * 4);
}

TEST_F(FrameCaptureTest, NewerCaptureReplacesAnUntakenOne)
{
    renderer->RequestFrameCapture();
    ASSERT_TRUE(renderer->BeginFrameVulkan());
    renderer->BeginMainRenderPass();
    // Green over the whole frame makes the first capture differ from the second in every pixel, so
    // returning the wrong one cannot go unnoticed.
    ClearRect({{0, 0}, {320, 240}}, {{0.0f, 1.0f, 0.0f, 1.0f}});
    renderer->EndFrame();

    // The first capture's copy may still run on the other frame in flight when it is dropped.
    renderer->RequestFrameCapture();
    ASSERT_TRUE(DrawFrame());
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> pixels = renderer->TakeCapturedFrame(width, height);
    ASSERT_EQ(pixels.size(), size_t(320) * 240 * 4);
    std::string first;
    EXPECT_EQ(CountMismatches(
                  pixels, width, height, [&](uint32_t, uint32_t) { return ClearColour(); }, first),
              0u)
        << first;

    // One left untaken goes with the renderer.
    renderer->RequestFrameCapture();
    ASSERT_TRUE(DrawFrame());
    renderer->Shutdown();
}

TEST_F(FrameCaptureTest, SwapchainWithoutTransferSourceUsageCapturesNothing)
{
    // As on a surface that does not offer the usage: the images could not be copied from.
    renderer->swapchain->readBackSupported = false;
    LogCapture log;
    renderer->RequestFrameCapture();
    ASSERT_TRUE(DrawFrame());
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_TRUE(renderer->TakeCapturedFrame(width, height).empty());
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(log.Count("VulkanRenderer: swapchain images cannot be read back"), 2u)
        << "once for the frame, once for the take";
    renderer->swapchain->readBackSupported = true;
    // One more frame shows that the refused request left the renderer able to draw.
    EXPECT_TRUE(DrawFrame());
}

TEST(ImageReadbackTest, ConvertsEightBitFormatsToRGBA)
{
    // Eight different byte values reveal any misplaced channel. For a BGRA format 1, 2, 3, 4
    // becomes 3, 2, 1, 4: the first and third bytes trade places and alpha stays. The sRGB
    // variants give the same bytes, so values are moved but not decoded.
    const uint8_t texels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        VkFormat format;
        std::vector<uint8_t> expected;
    } cases[] = {
        {VK_FORMAT_B8G8R8A8_UNORM, {3, 2, 1, 4, 7, 6, 5, 8}},
        {VK_FORMAT_B8G8R8A8_SRGB, {3, 2, 1, 4, 7, 6, 5, 8}},
        {VK_FORMAT_R8G8B8A8_UNORM, {1, 2, 3, 4, 5, 6, 7, 8}},
        {VK_FORMAT_R8G8B8A8_SRGB, {1, 2, 3, 4, 5, 6, 7, 8}},
        {VK_FORMAT_A2B10G10R10_UNORM_PACK32, {}},
        {VK_FORMAT_R16G16B16A16_SFLOAT, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        // An empty expected list marks a format that must be refused. Two texels of the 16-bit
        // float format would take 16 bytes and only 8 exist, so the refusal has to come before any
        // read.
        EXPECT_EQ(Renderer::IsRGBA8Convertible(c.format), !c.expected.empty());
        EXPECT_EQ(Renderer::ConvertToRGBA8(texels, 2, c.format), c.expected);
    }
}

// Built on RendererTest directly, so it also runs where the swapchain cannot be read back.
TEST_F(RendererTest, TakeWithoutRequestIsEmpty)
{
    LogCapture log;
    // Starting from 7 shows that the take itself writes the zeros.
    uint32_t width = 7;
    uint32_t height = 7;
    EXPECT_TRUE(renderer->TakeCapturedFrame(width, height).empty());
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    ASSERT_TRUE(DrawFrame());
    EXPECT_TRUE(renderer->TakeCapturedFrame(width, height).empty());
    // Only the prefix is matched, because the reason logged depends on whether the swapchain can
    // be read back.
    EXPECT_TRUE(log.Contains("VulkanRenderer: "));
}

} // namespace
} // namespace Orvek::Testing
