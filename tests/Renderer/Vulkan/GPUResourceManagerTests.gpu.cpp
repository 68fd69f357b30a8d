/*
 * Tests the managers that hand out buffers, textures, shaders and pipelines as integer handles. A
 * handle carries a slot index with a generation above it in the upper 32 bits, and 0 stands for
 * failure. When a slot is used again its generation has moved on, so a handle kept from before is
 * refused instead of reaching the new object. The tests create through a manager, look the object
 * up by handle, destroy it and then use the old handle on purpose.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "OffscreenTarget.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/VulkanBufferManager.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanPipelineManager.h"
#include "Renderer/Vulkan/VulkanShaderManager.h"
#include "Renderer/Vulkan/VulkanTextureManager.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/VulkanTestEnvironment.h"

using namespace Orvek::Renderer;
using Orvek::Testing::LogCapture;

namespace {

class GPUResourceManagerTest : public Orvek::Testing::VulkanTest {};

BufferDesc Desc(uint64_t size, uint32_t usage = kBufferUsageStorage, bool hostVisible = true)
{
    BufferDesc desc;
    desc.size = size;
    desc.usage = usage;
    desc.hostVisible = hostVisible;
    return desc;
}

TEST_F(GPUResourceManagerTest, BufferHandlesGoStaleAndSlotsAreReused)
{
    VulkanBufferManager buffers(Context());
    const GPUHandle first = buffers.CreateBuffer(Desc(64));
    // Slot 0 in generation 1. With generations starting at 1, even the handle of slot 0 differs
    // from the failure value 0.
    EXPECT_EQ(first, 1ull << 32);
    EXPECT_EQ(buffers.GetBufferSize(first), 64u);
    buffers.DestroyBuffer(first);
    const GPUHandle second = buffers.CreateBuffer(Desc(128));
    EXPECT_EQ(GetGPUHandleIndex(second), 0u);
    EXPECT_EQ(GetGPUHandleGeneration(second), 2u);
    EXPECT_FALSE(buffers.IsValid(first));
    // A stale handle gives neutral answers, size 0 and a null pointer, and not those of the
    // 128-byte buffer now in the slot.
    EXPECT_EQ(buffers.GetBufferSize(first), 0u);
    EXPECT_EQ(buffers.Map(first), nullptr);
    buffers.DestroyBuffer(first); // stale: must not touch the new buffer
    EXPECT_TRUE(buffers.IsValid(second));
    EXPECT_NE(buffers.Map(second), nullptr);

    // A failed creation still moves the slot on.
    buffers.DestroyBuffer(second);
    LogCapture log;
    EXPECT_EQ(buffers.CreateBuffer(Desc(0)), 0u);
    EXPECT_TRUE(log.Contains("VulkanBufferManager: Failed to create buffer (size=0)"));
    // Slot 0 has gone through generation 1 for the first buffer, 2 for the second and 3 for the
    // failed attempt, which makes this one 4.
    const GPUHandle third = buffers.CreateBuffer(Desc(32));
    EXPECT_EQ(GetGPUHandleIndex(third), 0u);
    EXPECT_EQ(GetGPUHandleGeneration(third), 4u);
}

TEST_F(GPUResourceManagerTest, BuffersCreatedWithDataHoldItWhereverTheyLive)
{
    VulkanBufferManager buffers(Context());
    std::vector<uint8_t> data(300);
    // Byte i holds i + 1 and wraps from 255 to 0, so 300 bytes fit the counter and byte 104 holds
    // 105.
    std::iota(data.begin(), data.end(), static_cast<uint8_t>(1));
    for (bool hostVisible : {true, false}) {
        const GPUHandle handle =
            buffers.CreateBufferWithData(Desc(data.size(), kBufferUsageVertex, hostVisible), data.data());
        ASSERT_NE(handle, 0u) << hostVisible;
        std::vector<uint8_t> back(data.size());
        ASSERT_TRUE(buffers.GetBuffer(handle)->ReadData(back.data(), back.size(), 0)) << hostVisible;
        EXPECT_EQ(back, data) << hostVisible;

        const uint8_t patch[4] = {9, 9, 9, 9};
        // Replaces bytes 100 to 103 only; byte 104 must keep its 105, which shows that the patch
        // does not run over.
        buffers.UpdateBuffer(handle, patch, sizeof(patch), 100);
        ASSERT_TRUE(buffers.GetBuffer(handle)->ReadData(back.data(), back.size(), 0));
        EXPECT_EQ(back[100], 9) << hostVisible;
        EXPECT_EQ(back[104], data[104]) << hostVisible;
        // Only the host-visible buffer may give a pointer; the other one has to be filled, patched
        // and read without mapping.
        EXPECT_EQ(buffers.Map(handle) != nullptr, hostVisible);
        buffers.DestroyBuffer(handle);
    }
}

TEST_F(GPUResourceManagerTest, TexturesFromDataEmptySlotsAndEncodedImages)
{
    VulkanTextureManager textures(Context());
    TextureDesc desc;
    desc.width = 4;
    desc.height = 2;
    // Without pixels the handle records the size but has no image yet: the width can be asked
    // while the texture is not valid.
    const GPUHandle empty = textures.CreateTexture(desc);
    ASSERT_NE(empty, 0u);
    EXPECT_EQ(textures.GetWidth(empty), 4u);
    EXPECT_FALSE(textures.GetTexture(empty)->IsValid());

    std::vector<uint8_t> rgba(8 * 8 * 4, 200);
    // An update may change the size: 8 x 8 replaces 4 x 2 under the same handle.
    textures.UpdateTexture(empty, rgba.data(), 8, 8);
    EXPECT_TRUE(textures.GetTexture(empty)->IsValid());
    EXPECT_EQ(textures.GetWidth(empty), 8u);
    // The full chain for 8 x 8 is 8, 4, 2 and 1, which makes four levels.
    EXPECT_EQ(textures.GetTexture(empty)->GetImage()->GetMipLevels(), 4u);
    EXPECT_EQ(textures.GetTexture(empty)->GetImage()->GetFormat(), VK_FORMAT_R8G8B8A8_SRGB);

    const GPUHandle solid = textures.CreateSolidColor(1, 2, 3, 4);
    EXPECT_EQ(textures.GetWidth(solid), 1u);
    EXPECT_EQ(textures.GetHeight(solid), 1u);

    // A one-pixel binary PPM is an image small enough to write inline: a text header, then one raw
    // byte each for red, green and blue.
    const std::string ppm = std::string("P6\n1 1\n255\n") + std::string("\x10\x20\x30", 3);
    const GPUHandle decoded = textures.LoadFromMemory(ppm.data(), static_cast<int32_t>(ppm.size()), "dot.ppm");
    ASSERT_NE(decoded, 0u);
    EXPECT_EQ(textures.GetWidth(decoded), 1u);

    LogCapture log;
    EXPECT_EQ(textures.LoadFromMemory("garbage", 7, "junk.png"), 0u);
    EXPECT_TRUE(log.Contains("VulkanTextureManager: Failed to decode image: junk.png"));
    EXPECT_EQ(textures.LoadFromMemory("garbage", 7, nullptr), 0u);
    EXPECT_TRUE(log.Contains("VulkanTextureManager: Failed to decode image"));

    textures.DestroyTexture(decoded);
    EXPECT_FALSE(textures.IsValid(decoded));
    EXPECT_EQ(textures.GetWidth(decoded), 0u);
    EXPECT_EQ(textures.GetTexture(decoded), nullptr);
}

TEST_F(GPUResourceManagerTest, FailedShaderLoadsTakeNoSlotAndPipelinesNeedLiveShaders)
{
    VulkanShaderManager shaders(Context());
    // SPIR-V is made of 32-bit words, so ten bytes cannot form a module.
    const uint8_t tenBytes[10] = {};
    LogCapture log;
    EXPECT_EQ(shaders.LoadShader(tenBytes, sizeof(tenBytes), 1, "broken"), 0u);
    EXPECT_TRUE(log.Contains("VulkanShaderManager: Failed to load SPIR-V shader: broken"));
    EXPECT_EQ(shaders.LoadShaderFromFile("/nonexistent/shader.spv", 1), 0u);
    EXPECT_TRUE(log.Contains("VulkanShaderManager: Failed to load shader file: /nonexistent/shader.spv"));

    const std::string dir = ORVEK_SHADER_DIR;
    // The stage is passed as a number: 1 for the vertex shader and 16 for the fragment shader, the
    // same values as Vulkan's stage bits.
    const GPUHandle vertex = shaders.LoadShaderFromFile((dir + "/solid_color.vert.spv").c_str(), 1);
    EXPECT_EQ(vertex, 1ull << 32); // the failures above left the pool untouched
    const GPUHandle fragment = shaders.LoadShaderFromFile((dir + "/solid_color.frag.spv").c_str(), 16);
    ASSERT_NE(fragment, 0u);
    EXPECT_EQ(shaders.GetStage(fragment), 16u);

    // Declared before the pipeline manager, so the render pass is destroyed after it. The pass
    // must be set before CreateRenderPipeline, as a graphics pipeline is built against one.
    Orvek::Testing::OffscreenTarget target(Context(), {});
    VulkanPipelineManager pipelines(Context(), &shaders);
    pipelines.SetRenderPass(target.GetRenderPass());
    RenderPipelineDesc desc;
    desc.vertexShader = vertex;
    desc.fragmentShader = fragment;
    const GPUHandle pipeline = pipelines.CreateRenderPipeline(desc);
    ASSERT_NE(pipeline, 0u);
    EXPECT_NE(pipelines.GetPipeline(pipeline)->GetPipeline(), VK_NULL_HANDLE);

    shaders.DestroyShader(fragment);
    // A dead handle falls back to 1, which is also the vertex stage, so the stage alone does not
    // tell whether a shader is alive; IsValid answers that for the other managers here.
    EXPECT_EQ(shaders.GetStage(fragment), 1u);
    // The description still names the destroyed fragment shader and must be refused, while the
    // pipeline made earlier keeps its own handle until it is destroyed below.
    EXPECT_EQ(pipelines.CreateRenderPipeline(desc), 0u);
    EXPECT_TRUE(log.Contains("VulkanPipelineManager: Invalid shader handles"));
    pipelines.DestroyPipeline(pipeline);
    EXPECT_FALSE(pipelines.IsValid(pipeline));
    // The second destroy gets a stale handle and must do nothing.
    pipelines.DestroyPipeline(pipeline);
}

} // namespace
