/*
 * Renders real frames into a RenderTarget and checks the bytes read back, then its refused
 * creations, repeated destruction and texture registration callbacks. The drawing tests go through
 * RenderInto, which records the target's pass ahead of the main pass in one frame, waits for the
 * device and returns the pixels for Pixel and ExpectColor to compare. A pipeline is built against
 * the render pass of the target it draws into, so the target has to be created first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Renderer/RenderTarget.h"
#include "Renderer/Vulkan/RendererFixture.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanShader.h"
#include "Support/LogCapture.h"

namespace Orvek::Testing {
namespace {

using Renderer::RenderTarget;

/// The index-only triangle through the engine's pipeline, with no vertex input.
class TrianglePipeline {
public:
    // A constructor cannot return failure: if a shader does not load, m_Pipeline is left
    // uncreated, so callers check Get() before drawing.
    TrianglePipeline(Renderer::VulkanContext* context, VkRenderPass renderPass)
        : m_Vertex(context), m_Fragment(context), m_Pipeline(context)
    {
        const std::string folder = std::string(ORVEK_SHADER_DIR) + "/";
        if (!m_Vertex.LoadFromFile(folder + "test_triangle.vert.spv") ||
            !m_Fragment.LoadFromFile(folder + "test_triangle.frag.spv")) {
            return;
        }
        // Zeroed, so it declares no bindings or attributes. The config holds only its address, so
        // it must stay alive until Create returns.
        VkPipelineVertexInputStateCreateInfo noVertexInput{};
        noVertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        Renderer::PipelineConfig config;
        config.renderPass = renderPass;
        // With culling off, the winding order of the triangle cannot make it disappear.
        config.cullMode = VK_CULL_MODE_NONE;
        config.vertexInput = &noVertexInput;
        m_Pipeline.Create(config, &m_Vertex, &m_Fragment);
    }
    VkPipeline Get() const { return m_Pipeline.GetPipeline(); }

private:
    Renderer::VulkanShader m_Vertex;
    Renderer::VulkanShader m_Fragment;
    Renderer::VulkanPipeline m_Pipeline;
};

class RenderTargetTest : public RendererTest {
protected:
    /// Renders one frame that draws into the target (with the triangle when given) and reads it back.
    std::vector<uint8_t> RenderInto(RenderTarget& target, VkPipeline triangle)
    {
        // A skipped frame gives an empty vector, so callers assert the size before they index into
        // it.
        if (!renderer->BeginFrameVulkan()) {
            return {};
        }
        VkCommandBuffer commandBuffer = renderer->GetCurrentCommandBuffer();
        target.Begin(commandBuffer);
        if (triangle != VK_NULL_HANDLE) {
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, triangle);
            vkCmdDraw(commandBuffer, 3, 1, 0, 0);
        }
        // Vulkan render passes cannot nest, so the target's pass is closed before the main one
        // begins.
        target.End(commandBuffer);
        renderer->BeginMainRenderPass();
        renderer->EndFrame();
        // The frame may still be executing after EndFrame; the pixels are settled only once the
        // device is idle.
        renderer->context->WaitIdle();
        return target.CaptureToPixels();
    }

    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y)
    {
        // Four bytes per pixel, rows packed without padding: at width 64, pixel (32, 36) starts at
        // byte (36 * 64 + 32) * 4 = 9344. The pointer is valid only as long as the vector.
        return &pixels[(size_t(y) * width + x) * 4];
    }

    static void ExpectColor(const uint8_t* pixel, int r, int g, int b, int a)
    {
        // One step of tolerance absorbs rounding: 0.1 * 255 is 25.5, which may be stored as 25 or
        // 26.
        EXPECT_NEAR(pixel[0], r, 1);
        EXPECT_NEAR(pixel[1], g, 1);
        EXPECT_NEAR(pixel[2], b, 1);
        EXPECT_NEAR(pixel[3], a, 1);
    }
};

TEST_F(RenderTargetTest, ClearReadsBackAsRGBA)
{
    RenderTarget target;
    ASSERT_TRUE(target.Create(renderer.get(), 2, 1));
    const std::vector<uint8_t> pixels = RenderInto(target, VK_NULL_HANDLE);
    ASSERT_EQ(pixels.size(), 2u * 1u * 4u);
    // The clear colour (0.1, 0.1, 0.15, 1) in bytes.
    ExpectColor(Pixel(pixels, 2, 0, 0), 26, 26, 38, 255);
    ExpectColor(Pixel(pixels, 2, 1, 0), 26, 26, 38, 255);
}

TEST_F(RenderTargetTest, TriangleIsDrawnInsideTheClear)
{
    RenderTarget target;
    ASSERT_TRUE(target.Create(renderer.get(), 64, 64));
    // Declared after the target, so it is destroyed before it; RenderInto has waited for the
    // device by then.
    TrianglePipeline triangle(renderer->context.get(), target.GetRenderPass());
    ASSERT_NE(triangle.Get(), VK_NULL_HANDLE) << "shader files in " << ORVEK_SHADER_DIR;
    const std::vector<uint8_t> pixels = RenderInto(target, triangle.Get());
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    ExpectColor(Pixel(pixels, 64, 32, 36), 0, 255, 0, 255);
    ExpectColor(Pixel(pixels, 64, 1, 1), 26, 26, 38, 255);
    ExpectColor(Pixel(pixels, 64, 62, 2), 26, 26, 38, 255);
    // The apex points up: rows are top to bottom.
    ExpectColor(Pixel(pixels, 64, 32, 9), 0, 255, 0, 255);
    // Near the top the triangle covers the middle column but not yet column 8.
    ExpectColor(Pixel(pixels, 64, 8, 9), 26, 26, 38, 255);

    // A second frame discards the previous contents.
    const std::vector<uint8_t> cleared = RenderInto(target, VK_NULL_HANDLE);
    ASSERT_EQ(cleared.size(), pixels.size());
    ExpectColor(Pixel(cleared, 64, 32, 36), 26, 26, 38, 255);
}

TEST_F(RenderTargetTest, InvalidCreateAndRepeatedDestroy)
{
    LogCapture log;
    RenderTarget target;
    // A zero height and a null renderer are refused with the same message, hence the count of two.
    EXPECT_FALSE(target.Create(renderer.get(), 16, 0));
    EXPECT_FALSE(target.Create(nullptr, 16, 16));
    EXPECT_EQ(log.Count("Invalid parameters for RenderTarget::Create"), 2u);
    EXPECT_TRUE(target.CaptureToPixels().empty());
    EXPECT_EQ(target.GetFramebuffer(), VK_NULL_HANDLE);

    ASSERT_TRUE(target.Create(renderer.get(), 8, 8));
    target.Destroy();
    target.Destroy();
    EXPECT_EQ(target.GetWidth(), 0u);
    EXPECT_TRUE(target.CaptureToPixels().empty());
    ASSERT_TRUE(target.Create(renderer.get(), 4, 4)) << "a destroyed target can be created again";
}

TEST_F(RenderTargetTest, BindlessCallbacksPairUp)
{
    // Both callbacks capture these by reference, so they are declared outside the block and
    // outlive the target, whose destruction may still call back.
    std::vector<uint64_t> released;
    int registered = 0;
    {
        RenderTarget target;
        target.registerTexture = [&](VkSampler sampler, VkImageView view, VkImageLayout layout) -> uint64_t {
            EXPECT_NE(sampler, VK_NULL_HANDLE);
            EXPECT_NE(view, VK_NULL_HANDLE);
            EXPECT_EQ(layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
            // The first Create receives handle 42, the second receives 0.
            return ++registered == 1 ? 42 : 0;
        };
        target.releaseTexture = [&](uint64_t handle) { released.push_back(handle); };
        ASSERT_TRUE(target.Create(renderer.get(), 4, 4));
        EXPECT_EQ(target.GetBindlessHandle(), 42u);
        target.Destroy();
        // A registration that returned 0 is never released.
        ASSERT_TRUE(target.Create(renderer.get(), 4, 4));
    }
    EXPECT_EQ(registered, 2);
    // Two registrations but one release: 42 is handed back once, and the target destroyed at the
    // end of the block adds nothing.
    EXPECT_EQ(released, std::vector<uint64_t>{42});
}

} // namespace
} // namespace Orvek::Testing
