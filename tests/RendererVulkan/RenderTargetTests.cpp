/*
 * Renders into an offscreen RenderTarget within a real renderer frame and compares the pixels read
 * back on the CPU. RenderInto carries the sequence: begin the frame, record the target's pass, run
 * the main pass, end the frame, wait for the device, then capture. TrianglePipeline supplies
 * something to draw and has to be built after the target, since it needs the target's render pass.
 * The remaining tests cover the target's life cycle: refused parameters, repeated Destroy,
 * creation after Destroy, and the pairing of the texture callbacks.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Renderer/RenderTarget.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "RendererVulkan/RendererFixture.h"
#include "Support/LogCapture.h"

namespace Orvek::Testing {
namespace {

using Renderer::RenderTarget;

// Opening at the end makes tellg return the file size, after which the read starts again from 0.
// SPIR-V consists of 32-bit words, so 1200 bytes fill 300 entries. A file that cannot be opened
// gives an empty vector, which TrianglePipeline treats as a missing shader.
std::vector<uint32_t> ReadSpirv(const std::string& name)
{
    std::ifstream file(std::string(ORVEK_SHADER_DIR) + "/" + name, std::ios::binary | std::ios::ate);
    if (!file) {
        return {};
    }
    const std::streamoff size = file.tellg();
    std::vector<uint32_t> words(static_cast<size_t>(size) / 4);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(words.data()), size);
    return words;
}

/// The index-only triangle pipeline for one render pass, with dynamic viewport and scissor.
class TrianglePipeline {
public:
    // Reports failure only through Get(): when a shader file is missing the constructor returns
    // early and the handle stays VK_NULL_HANDLE, so callers must check it before drawing. The
    // device is borrowed and has to outlive this object.
    TrianglePipeline(VkDevice device, VkRenderPass renderPass) : m_Device(device)
    {
        VkShaderModule modules[2] = {};
        const char* names[2] = {"test_triangle.vert.spv", "test_triangle.frag.spv"};
        for (int i = 0; i < 2; ++i) {
            const std::vector<uint32_t> code = ReadSpirv(names[i]);
            if (code.empty()) {
                return;
            }
            VkShaderModuleCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            // Vulkan wants the size in bytes although pCode points to words.
            info.codeSize = code.size() * 4;
            info.pCode = code.data();
            vkCreateShaderModule(device, &info, nullptr, &modules[i]);
        }
        VkPipelineShaderStageCreateInfo stages[2]{};
        for (int i = 0; i < 2; ++i) {
            stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[i].module = modules[i];
            stages[i].pName = "main";
        }
        // No bindings or attributes are declared, so the draw needs no vertex buffer.
        VkPipelineVertexInputStateCreateInfo vertexInput{};
        vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        VkPipelineInputAssemblyStateCreateInfo assembly{};
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo viewport{};
        viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        // The counts are required even though the viewport and scissor values themselves are
        // dynamic and left null here.
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo raster{};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        // With culling off, the winding order cannot make the triangle vanish.
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample{};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineDepthStencilStateCreateInfo depth{};
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = VK_TRUE;
        // A fragment survives only if it is nearer than the stored depth, so the depth the pass
        // starts with must lie behind the triangle.
        depth.depthCompareOp = VK_COMPARE_OP_LESS;
        VkPipelineColorBlendAttachmentState blendAttachment{};
        // Blending stays off through the zero initialisation, but the mask must be set: at zero no
        // channel would be written.
        blendAttachment.colorWriteMask = 0xF;
        VkPipelineColorBlendStateCreateInfo blend{};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.attachmentCount = 1;
        blend.pAttachments = &blendAttachment;
        // Keeps the pipeline independent of the target's size. Both values must be set on the
        // command buffer before the draw; RenderInto does not set them, so it relies on them being
        // in place once target.Begin returns.
        const VkDynamicState dynamicStates[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dynamic{};
        dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
        dynamic.dynamicStateCount = 2;
        dynamic.pDynamicStates = dynamicStates;
        VkPipelineLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        // An empty layout, as the shaders get no descriptors or push constants; pipeline creation
        // still needs one.
        vkCreatePipelineLayout(device, &layoutInfo, nullptr, &m_Layout);

        VkGraphicsPipelineCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        info.layout = m_Layout;
        info.renderPass = renderPass;
        vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &m_Pipeline);
        // Modules are needed only while the pipeline is being created.
        for (VkShaderModule module : modules) {
            vkDestroyShaderModule(device, module, nullptr);
        }
    }
    // Destroying null handles is allowed, which covers the early return in the constructor. The
    // device must have finished with the pipeline; RenderInto ensures that by waiting before it
    // returns.
    ~TrianglePipeline()
    {
        vkDestroyPipeline(m_Device, m_Pipeline, nullptr);
        vkDestroyPipelineLayout(m_Device, m_Layout, nullptr);
    }
    VkPipeline Get() const { return m_Pipeline; }

private:
    VkDevice m_Device;
    VkPipelineLayout m_Layout = VK_NULL_HANDLE;
    VkPipeline m_Pipeline = VK_NULL_HANDLE;
};

class RenderTargetTest : public RendererTest {
protected:
    /// Renders one frame that draws into the target (with the triangle when given) and reads it back.
    std::vector<uint8_t> RenderInto(RenderTarget& target, VkPipeline triangle)
    {
        // No frame means an empty result, which the size assertions in the tests turn into a
        // failure.
        if (!renderer->BeginFrameVulkan()) {
            return {};
        }
        VkCommandBuffer commandBuffer = renderer->GetCurrentCommandBuffer();
        target.Begin(commandBuffer);
        if (triangle != VK_NULL_HANDLE) {
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, triangle);
            vkCmdDraw(commandBuffer, 3, 1, 0, 0);
        }
        target.End(commandBuffer);
        // Render passes cannot nest, so the main pass opens only after the target's pass has
        // ended. Nothing is drawn in it here.
        renderer->BeginMainRenderPass();
        renderer->EndFrame();
        // The GPU must be done with the frame before its pixels are read.
        renderer->context->WaitIdle();
        return target.CaptureToPixels();
    }

    // Returns a pointer into the caller's vector, which must stay alive and be large enough. In a
    // 64-wide image (32, 36) is at byte (36 * 64 + 32) * 4 = 9344.
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y)
    {
        return &pixels[(size_t(y) * width + x) * 4];
    }

    // The tolerance of 1 absorbs rounding: 0.1 * 255 is 25.5 and may be stored as 25 or 26, while
    // 0.15 * 255 is 38.25 and gives 38.
    static void ExpectColor(const uint8_t* pixel, int r, int g, int b, int a)
    {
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
    // Has to stop the test on a mismatch, because Pixel indexes without a bounds check.
    ASSERT_EQ(pixels.size(), 2u * 1u * 4u);
    // The clear colour (0.1, 0.1, 0.15, 1) in bytes.
    ExpectColor(Pixel(pixels, 2, 0, 0), 26, 26, 38, 255);
    ExpectColor(Pixel(pixels, 2, 1, 0), 26, 26, 38, 255);
}

TEST_F(RenderTargetTest, TriangleIsDrawnInsideTheClear)
{
    RenderTarget target;
    ASSERT_TRUE(target.Create(renderer.get(), 64, 64));
    // Declared after the target and therefore destroyed before it.
    TrianglePipeline triangle(renderer->context->device, target.GetRenderPass());
    ASSERT_NE(triangle.Get(), VK_NULL_HANDLE) << "shader files in " << ORVEK_SHADER_DIR;
    const std::vector<uint8_t> pixels = RenderInto(target, triangle.Get());
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    ExpectColor(Pixel(pixels, 64, 32, 36), 0, 255, 0, 255);
    ExpectColor(Pixel(pixels, 64, 1, 1), 26, 26, 38, 255);
    ExpectColor(Pixel(pixels, 64, 62, 2), 26, 26, 38, 255);
    // The apex points up: rows are top to bottom.
    ExpectColor(Pixel(pixels, 64, 32, 9), 0, 255, 0, 255);
    // Row 9 is covered at column 32 but not at column 8, so the shape is narrow near the top.
    ExpectColor(Pixel(pixels, 64, 8, 9), 26, 26, 38, 255);

    // A second frame discards the previous contents.
    const std::vector<uint8_t> cleared = RenderInto(target, VK_NULL_HANDLE);
    ASSERT_EQ(cleared.size(), pixels.size());
    // The same pixel was green in the frame before.
    ExpectColor(Pixel(cleared, 64, 32, 36), 26, 26, 38, 255);
}

TEST_F(RenderTargetTest, InvalidCreateAndRepeatedDestroy)
{
    LogCapture log;
    RenderTarget target;
    // A zero height and a null renderer are each refused with one log line, hence the count of 2
    // below. The target stays empty and usable: a valid Create succeeds later.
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
    std::vector<uint64_t> released;
    int registered = 0;
    {
        RenderTarget target;
        // Set before Create, because that is when registration happens. The captured counters live
        // outside this block, so they are still there if the target releases its handle while
        // being destroyed.
        target.registerTexture = [&](VkSampler sampler, VkImageView view, VkImageLayout layout) -> uint64_t {
            EXPECT_NE(sampler, VK_NULL_HANDLE);
            EXPECT_NE(view, VK_NULL_HANDLE);
            EXPECT_EQ(layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
            // The first registration gets handle 42, the second gets 0, which stands for no
            // handle.
            return ++registered == 1 ? 42 : 0;
        };
        target.releaseTexture = [&](uint64_t handle) { released.push_back(handle); };
        ASSERT_TRUE(target.Create(renderer.get(), 4, 4));
        EXPECT_EQ(target.GetBindlessHandle(), 42u);
        target.Destroy();
        // A registration that returned 0 is never released.
        ASSERT_TRUE(target.Create(renderer.get(), 4, 4));
    }
    // The second target is gone by now, yet 42 appears just once and no 0 was added.
    EXPECT_EQ(registered, 2);
    EXPECT_EQ(released, std::vector<uint64_t>{42});
}

} // namespace
} // namespace Orvek::Testing
