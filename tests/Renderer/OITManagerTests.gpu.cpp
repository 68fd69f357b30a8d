/*
 * Draws translucent rectangles through the OIT manager's two-target pass, composites them over the
 * main pass and checks the captured pixels; other tests cover how the manager is created and shut
 * down. MakeForMainPass has to run before MakeQuadPipeline, because the quad pipeline is built for
 * the manager's own transparent render pass. DrawLayers then uses both to record one whole frame
 * and returns its bytes, which At reads by clip-space position. Drawing tests compare such frames
 * with each other or with a blend worked out on the CPU through Decode and Encode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Renderer/OITManager.h"
#include "Renderer/Vulkan/RendererFixture.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanShader.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
using Renderer::OITManager;

/// One transparent rectangle: clip-space corners and colour with alpha.
struct Quad {
    // Left, top, right, bottom in that order. The struct is pushed to the shaders as raw bytes, so
    // its two arrays of four floats must stay 32 bytes, the size of the pipeline's push constant
    // range.
    std::array<float, 4> rect;
    std::array<float, 4> color;
};

// Turns a stored 0..1 channel into linear light. An sRGB target is blended in linear values, so an
// expected colour has to be mixed there too: a stored 0.5 decodes to about 0.214. Without sRGB the
// value passes through unchanged.
float Decode(float stored, bool srgb)
{
    return srgb ? (stored <= 0.04045f ? stored / 12.92f : std::pow((stored + 0.055f) / 1.055f, 2.4f)) : stored;
}

// The inverse of Decode, applied after the mix: a linear 0.5 is stored as about 0.735 on an sRGB
// target.
float Encode(float linear, bool srgb)
{
    return srgb ? (linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f) : linear;
}

class OITManagerTest : public Testing::RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the next line could dereference a renderer that was never made.
        if (HasFatalFailure()) {
            return;
        }
        context = renderer->context.get();
    }

    void TearDown() override
    {
        // Fixture members are destroyed only after TearDown has returned, so everything made on
        // the context is released by hand before the base class takes its turn.
        quadPipeline.reset();
        vertex.reset();
        fragment.reset();
        oit.reset();
        RendererTest::TearDown();
    }

    void MakeForMainPass()
    {
        oit = std::make_unique<OITManager>();
        // The composite pipeline has to match the pass it is recorded in, hence the renderer's own
        // pass and current sample count. The cast works because each sample count flag has the
        // value of its count: 4 is VK_SAMPLE_COUNT_4_BIT.
        ASSERT_TRUE(oit->Initialize(context, renderer->GetSwapchainWidth(), renderer->GetSwapchainHeight(),
                                    renderer->renderPass, 2,
                                    static_cast<VkSampleCountFlagBits>(renderer->msaaSamples)));
        ASSERT_NE(oit->GetCompositePipeline(), nullptr);
    }

    /// The test's transparent geometry pipeline: accumulation one/one, revealage zero/one-minus-source.
    void MakeQuadPipeline()
    {
        vertex = std::make_unique<Renderer::VulkanShader>(context);
        fragment = std::make_unique<Renderer::VulkanShader>(context);
        ASSERT_TRUE(vertex->LoadFromFile(ORVEK_SHADER_DIR "/test_oit_quad.vert.spv"));
        ASSERT_TRUE(fragment->LoadFromFile(ORVEK_SHADER_DIR "/test_oit_quad.frag.spv"));
        Renderer::PipelineConfig config;
        config.renderPass = oit->GetTransparentRenderPass();
        // No layer may hide another: every quad has to reach both targets whatever the drawing
        // order.
        config.depthTestEnable = false;
        config.depthWriteEnable = false;
        config.cullMode = VK_CULL_MODE_NONE;
        // DrawLayers binds no vertex buffer; the push constants carry the whole rectangle.
        config.standardVertex = false;
        // 32 bytes is sizeof(Quad). The stages must be the same as in the vkCmdPushConstants call
        // of DrawLayers.
        config.pushConstantRanges = {{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32}};
        Renderer::ColorAttachmentBlend accumulate;
        accumulate.blendEnable = true;
        // Source and target are simply added, so the sum does not depend on which layer came
        // first.
        accumulate.srcColor = accumulate.dstColor = accumulate.srcAlpha = accumulate.dstAlpha = VK_BLEND_FACTOR_ONE;
        Renderer::ColorAttachmentBlend reveal;
        reveal.blendEnable = true;
        reveal.srcColor = reveal.srcAlpha = VK_BLEND_FACTOR_ZERO;
        // The target is multiplied by one minus the source. From a clear value of 1, sources of
        // 0.5, 0.25 and 0.75 leave 0.5 x 0.75 x 0.25 = 0.09375, in any order.
        reveal.dstColor = reveal.dstAlpha = VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        reveal.writeMask = VK_COLOR_COMPONENT_R_BIT;
        // The order is that of the pass's colour attachments, and the clear values in DrawLayers
        // follow it as well.
        config.colorBlends = {accumulate, reveal};
        quadPipeline = std::make_unique<Renderer::VulkanPipeline>(context);
        ASSERT_TRUE(quadPipeline->Create(config, vertex.get(), fragment.get()));
    }

    /// One frame: the transparent pass with quads, then the composite over the cleared main pass; returns
    /// the captured picture.
    std::vector<uint8_t> DrawLayers(const std::vector<Quad>& quads)
    {
        // The checks here are EXPECT and not ASSERT because a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(renderer->BeginFrameVulkan());
        const VkCommandBuffer commandBuffer = renderer->GetCurrentCommandBuffer();
        oit->TransitionForTransparentPass(commandBuffer);
        // Accumulation is a sum and starts from the zeroes set here. Revealage is a product, so it
        // has to start from 1: from 0 it would stay 0 however little was drawn.
        VkClearValue clears[2]{};
        clears[1].color = {{1.0f, 0.0f, 0.0f, 0.0f}}; // everything revealed
        VkRenderPassBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = oit->GetTransparentRenderPass();
        begin.framebuffer = oit->GetTransparentFramebuffer();
        begin.renderArea = {{0, 0}, {oit->GetWidth(), oit->GetHeight()}};
        begin.clearValueCount = 2;
        begin.pClearValues = clears;
        vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
        quadPipeline->Bind(commandBuffer);
        // The viewport covers the whole target, so clip-space -1..1 spans its full width and
        // height. At relies on this mapping.
        const VkViewport viewport{0, 0, static_cast<float>(oit->GetWidth()), static_cast<float>(oit->GetHeight()),
                                  0, 1};
        const VkRect2D scissor{{0, 0}, {oit->GetWidth(), oit->GetHeight()}};
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
        for (const Quad& quad : quads) {
            // Push constants are recorded with the command buffer, so each draw keeps its own quad
            // although the next iteration overwrites the values.
            vkCmdPushConstants(commandBuffer, quadPipeline->GetLayout(),
                               VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(Quad), &quad);
            vkCmdDraw(commandBuffer, 6, 1, 0, 0);
        }
        vkCmdEndRenderPass(commandBuffer);
        // The composite reads what the pass above has written, so this comes after that pass has
        // ended and before the main pass begins.
        oit->TransitionForComposite(commandBuffer);
        renderer->BeginMainRenderPass();
        oit->RecordComposite(commandBuffer);
        // The capture is asked for while the frame is still open and can be fetched only once
        // EndFrame has finished it.
        renderer->RequestFrameCapture();
        renderer->EndFrame();
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> pixels = renderer->TakeCapturedFrame(width, height);
        // At computes its row offsets from the manager's width, so a picture of another width
        // would be read at the wrong pixels.
        EXPECT_EQ(width, oit->GetWidth());
        return pixels;
    }

    /// The captured RGB at clip-space point (x, y).
    std::array<int, 3> At(const std::vector<uint8_t>& pixels, float x, float y) const
    {
        // Maps -1..1 to 0..width, so x = -0.7 lands at 15% of the width. A coordinate of exactly 1
        // would give the width itself, one past the last column, so callers stay below it. Row 0
        // is y = -1, and each pixel takes four bytes.
        const uint32_t px = static_cast<uint32_t>((x * 0.5f + 0.5f) * static_cast<float>(oit->GetWidth()));
        const uint32_t py = static_cast<uint32_t>((y * 0.5f + 0.5f) * static_cast<float>(oit->GetHeight()));
        const size_t i = (static_cast<size_t>(py) * oit->GetWidth() + px) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    Renderer::VulkanContext* context = nullptr;
    std::unique_ptr<OITManager> oit;
    std::unique_ptr<Renderer::VulkanShader> vertex;
    std::unique_ptr<Renderer::VulkanShader> fragment;
    std::unique_ptr<Renderer::VulkanPipeline> quadPipeline;
};

TEST_F(OITManagerTest, ZeroSizeFailsAndKeepsNothing)
{
    Testing::LogCapture log;
    const uint64_t before = context->allocatedBytes.load();
    OITManager manager;
    // The context and the render pass are valid, which leaves the zero size as the only cause of
    // failure. The byte counter must return to its earlier value, so nothing made before the
    // failing step may remain.
    EXPECT_FALSE(manager.Initialize(context, 0, 0, renderer->renderPass, 2));
    EXPECT_TRUE(log.Contains("Failed to create OIT textures"));
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(manager.GetAccumulationView(), VK_NULL_HANDLE);
    EXPECT_EQ(manager.GetTransparentRenderPass(), VK_NULL_HANDLE);
    EXPECT_EQ(context->allocatedBytes.load(), before);
    EXPECT_FALSE(manager.Initialize(nullptr, 8, 8, VK_NULL_HANDLE)) << "no context";
}

TEST_F(OITManagerTest, WithoutACompositePassBuildsEverythingButThePipeline)
{
    Testing::LogCapture log;
    const uint64_t before = context->allocatedBytes.load();
    {
        // The inner scope makes the destructor run before the last check, so the byte count is
        // compared after destruction as well as after Shutdown.
        OITManager manager;
        ASSERT_TRUE(manager.Initialize(context, 64, 32, VK_NULL_HANDLE));
        EXPECT_NE(manager.GetAccumulationView(), VK_NULL_HANDLE);
        EXPECT_NE(manager.GetRevealageView(), VK_NULL_HANDLE);
        EXPECT_NE(manager.GetTransparentRenderPass(), VK_NULL_HANDLE);
        EXPECT_NE(manager.GetTransparentFramebuffer(), VK_NULL_HANDLE);
        EXPECT_NE(manager.GetCompositeDescriptorSet(), VK_NULL_HANDLE);
        EXPECT_EQ(manager.GetCompositePipeline(), nullptr);
        EXPECT_GT(context->allocatedBytes.load(), before) << "the targets' memory is counted";
        EXPECT_TRUE(log.Contains("OIT composite descriptor sets created"));
        EXPECT_TRUE(log.Contains("OIT manager initialized (64x32)"));
        EXPECT_FALSE(log.Contains("OIT composite pipeline"));
        // The call succeeds, yet the size asked for is ignored: the width stays 64, not 16.
        EXPECT_TRUE(manager.Initialize(context, 16, 16, VK_NULL_HANDLE)) << "a second call changes nothing";
        EXPECT_EQ(manager.GetWidth(), 64u);
        // Shut down, then shut down again and destroyed: nothing is released twice (validation would say).
        manager.Shutdown();
        EXPECT_EQ(context->allocatedBytes.load(), before);
        manager.Shutdown();
    }
    EXPECT_EQ(context->allocatedBytes.load(), before);
}

TEST_F(OITManagerTest, CompositeBuildsForTheMainPassAtOneAndFourSamples)
{
    MakeForMainPass();
    MakeQuadPipeline();
    // The picture is not needed: an empty frame is enough to record the composite at the
    // renderer's starting sample count.
    DrawLayers({});
    if (context->GetMaxUsableSampleCount() < 4) {
        GTEST_SKIP() << "no 4x MSAA";
    }
    ASSERT_TRUE(renderer->SetMSAASamples(4));
    // Changing the sample count changes the main pass, so the composite pipeline is rebuilt from
    // the renderer's current pass. The quad pipeline is kept, since it was built for the
    // transparent pass.
    ASSERT_TRUE(oit->RebuildCompositePipeline(renderer->renderPass, 2, VK_SAMPLE_COUNT_4_BIT));
    // The validation layer checks the pipeline against the 4-sample, two-attachment main pass.
    const std::vector<uint8_t> pixels = DrawLayers({{{-1.0f, -1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}}});
    ASSERT_FALSE(pixels.empty());
    // An opaque red layer over the whole screen should hide the background; 240 leaves some room
    // below 255.
    EXPECT_GT(At(pixels, 0.0f, 0.0f)[0], 240);
}

TEST_F(OITManagerTest, OverlappingLayersCompositeTheSameInAnyOrder)
{
    MakeForMainPass();
    MakeQuadPipeline();
    // The format decides whether the expected colour below is mixed in linear or in stored values.
    const bool srgb = renderer->swapchain->imageFormat == VK_FORMAT_B8G8R8A8_SRGB ||
                      renderer->swapchain->imageFormat == VK_FORMAT_R8G8B8A8_SRGB;
    const std::vector<uint8_t> background = DrawLayers({});
    ASSERT_FALSE(background.empty());

    // The rectangles are placed so that (0, 0) lies in all three, (-0.7, -0.7) only in red, as
    // green starts at -0.4 and blue at -0.6, and (0.95, -0.95) in none. The tests below sample
    // these points.
    const Quad red{{-0.8f, -0.8f, 0.4f, 0.4f}, {1.0f, 0.0f, 0.0f, 0.5f}};
    const Quad green{{-0.4f, -0.4f, 0.8f, 0.8f}, {0.0f, 1.0f, 0.0f, 0.25f}};
    const Quad blue{{-0.6f, -0.2f, 0.6f, 0.2f}, {0.0f, 0.0f, 1.0f, 0.75f}};
    const std::vector<uint8_t> forward = DrawLayers({red, green, blue});
    const std::vector<uint8_t> backward = DrawLayers({blue, red, green});
    ASSERT_EQ(forward.size(), backward.size());
    int worst = 0;
    for (size_t i = 0; i < forward.size(); ++i) {
        worst = std::max(worst, std::abs(int{forward[i]} - int{backward[i]}));
    }
    // One step of 255 is allowed, as floating-point sums and products can round differently in
    // another order.
    EXPECT_LE(worst, 1) << "the composite does not depend on the drawing order";

    EXPECT_EQ(At(forward, 0.95f, -0.95f), At(background, 0.95f, -0.95f)) << "nothing drawn: the background stays";
    // Only the red layer covers (-0.7, -0.7): colour x alpha + background x (1 - alpha).
    const std::array<int, 3> bg = At(background, -0.7f, -0.7f);
    const std::array<int, 3> one = At(forward, -0.7f, -0.7f);
    for (int c = 0; c < 3; ++c) {
        // Over a black background the red channel is 0.5 in linear light: 127.5 on a plain target,
        // about 187.5 on an sRGB one.
        const float expected = Encode(red.color[c] * 0.5f + Decode(bg[c] / 255.0f, srgb) * 0.5f, srgb) * 255.0f;
        EXPECT_NEAR(one[c], expected, 1.5f) << "channel " << c;
    }
    const std::array<int, 3> all = At(forward, 0.0f, 0.0f);
    // Only a rise over the background is asked for here, not an exact mix of the three colours.
    EXPECT_GT(all[0], bg[0]);
    EXPECT_GT(all[1], bg[1]);
    EXPECT_GT(all[2], bg[2]) << "where all three overlap each adds its colour";
}

} // namespace
