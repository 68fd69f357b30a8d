/*
 * Covers the handle-based layer over Vulkan: bind groups first, then a render encoder that draws
 * with handles. The bind group tests create layouts and groups from one uniform buffer and one
 * texture, and watch the returned handles, the set and pool counts and the log. A handle of 0
 * means refused throughout. The encoder test builds its own managers, records valid calls mixed
 * with calls that must have no effect, and reads the target back to see that the valid ones still
 * drew.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "OffscreenTarget.h"
#include "Renderer/Vulkan/VulkanBindGroupManager.h"
#include "Renderer/Vulkan/VulkanBufferManager.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineManager.h"
#include "Renderer/Vulkan/VulkanRenderEncoder.h"
#include "Renderer/Vulkan/VulkanShaderManager.h"
#include "Renderer/Vulkan/VulkanTextureManager.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

using namespace Orvek::Renderer;
using Orvek::Testing::LogCapture;
using Orvek::Testing::OffscreenTarget;

namespace {

class BindGroupTest : public Orvek::Testing::VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // Without a context the managers stay null, and so do the handles.
        if (!Context()) {
            return;
        }
        m_Buffers = std::make_unique<VulkanBufferManager>(Context());
        m_Textures = std::make_unique<VulkanTextureManager>(Context());
        // The bind group manager is given plain pointers to the other two managers, so they have
        // to outlive it.
        m_BindGroups = std::make_unique<VulkanBindGroupManager>(Context(), m_Buffers.get(), m_Textures.get());
        BufferDesc desc;
        desc.size = 1024;
        desc.usage = kBufferUsageUniform;
        desc.hostVisible = true;
        m_Uniform = m_Buffers->CreateBuffer(desc);
        m_Texture = m_Textures->CreateSolidColor(10, 20, 30, 255);
        ASSERT_NE(m_Uniform, 0u);
        ASSERT_NE(m_Texture, 0u);
    }
    void TearDown() override
    {
        // Reverse order of creation: the bind groups go first because they refer to buffers and
        // textures, and all three go before the base class ends its part.
        m_BindGroups.reset();
        m_Textures.reset();
        m_Buffers.reset();
        VulkanTest::TearDown();
    }

    /// Uniform buffer at 0, sampled texture at 1, sampler at 2.
    GPUHandle StandardLayout()
    {
        BindGroupLayoutDesc layout;
        layout.entries = {{0, 0, kVisibilityVertex | kVisibilityFragment, 0},
                          {1, 3, kVisibilityFragment, 0},
                          {2, 5, kVisibilityFragment, 0}};
        return m_BindGroups->CreateBindGroupLayout(layout);
    }
    BindGroupDesc FullGroup(GPUHandle layout) const
    {
        BindGroupDesc desc;
        desc.layout = layout;
        // Every entry has the same slots, with 0 in those its type does not use. The sampler at
        // binding 2 is named by the texture's handle, and the zero size of the buffer entry takes
        // all that follows the offset.
        desc.entries = {{0, m_Uniform, 0, 0, 0, 0}, {1, 0, 0, 0, m_Texture, 0}, {2, 0, 0, 0, 0, m_Texture}};
        return desc;
    }

    std::unique_ptr<VulkanBufferManager> m_Buffers;
    std::unique_ptr<VulkanTextureManager> m_Textures;
    std::unique_ptr<VulkanBindGroupManager> m_BindGroups;
    GPUHandle m_Uniform = 0;
    GPUHandle m_Texture = 0;
};

TEST_F(BindGroupTest, FullyWrittenGroupsAreHandedOut)
{
    const GPUHandle layout = StandardLayout();
    ASSERT_NE(layout, 0u);
    const GPUHandle group = m_BindGroups->CreateBindGroup(FullGroup(layout));
    ASSERT_NE(group, 0u);
    EXPECT_NE(m_BindGroups->GetDescriptorSet(group), VK_NULL_HANDLE);
    EXPECT_EQ(m_BindGroups->GetAllocatedSetCount(), 1u);
    // The group goes before the layout it was made from, and its set leaves the count at once.
    m_BindGroups->DestroyBindGroup(group);
    EXPECT_FALSE(m_BindGroups->IsValidBindGroup(group));
    EXPECT_EQ(m_BindGroups->GetAllocatedSetCount(), 0u);
    m_BindGroups->DestroyBindGroupLayout(layout);
    EXPECT_FALSE(m_BindGroups->IsValidLayout(layout));
}

// A descriptor that was never written must not reach a shader, so creation fails as a whole if a
// single binding of the layout has nothing usable. Each case starts from a complete group and
// spoils one entry.
TEST_F(BindGroupTest, GroupsWithAnUnwrittenBindingAreRefused)
{
    const GPUHandle layout = StandardLayout();
    TextureDesc emptyDesc;
    emptyDesc.width = 4;
    emptyDesc.height = 4;
    // Created from a size alone, this texture has a valid handle but no image to bind.
    const GPUHandle imageless = m_Textures->CreateTexture(emptyDesc);

    struct Case {
        const char* what;
        std::function<void(BindGroupDesc&)> change;
    };
    // Adding 1 << 32 leaves the low 32 bits of a handle alone, so a lookup that ignored the upper
    // half would still find the live buffer. The size of 2048 is twice that of the uniform buffer.
    const Case cases[] = {
        {"texture without an image", [&](BindGroupDesc& d) { d.entries[1].texture = imageless; }},
        {"destroyed buffer handle", [&](BindGroupDesc& d) { d.entries[0].buffer = m_Uniform + (1ull << 32); }},
        {"entry missing", [](BindGroupDesc& d) { d.entries.pop_back(); }},
        {"range past the buffer", [](BindGroupDesc& d) { d.entries[0].size = 2048; }},
    };
    for (const Case& c : cases) {
        BindGroupDesc desc = FullGroup(layout);
        c.change(desc);
        // A new capture for each case, so a message from an earlier one cannot satisfy the check.
        LogCapture log;
        EXPECT_EQ(m_BindGroups->CreateBindGroup(desc), 0u) << c.what;
        EXPECT_TRUE(log.Contains("has no usable resource")) << c.what;
    }
    // None of the refused groups may keep a set.
    EXPECT_EQ(m_BindGroups->GetAllocatedSetCount(), 0u);

    LogCapture log;
    BindGroupDesc invalid = FullGroup(layout + (1ull << 32));
    EXPECT_EQ(m_BindGroups->CreateBindGroup(invalid), 0u);
    EXPECT_TRUE(log.Contains("VulkanBindGroupManager: Invalid layout handle"));

    BindGroupLayoutDesc storage;
    storage.entries = {{0, 4, kVisibilityCompute, 0}};
    const GPUHandle storageLayout = m_BindGroups->CreateBindGroupLayout(storage);
    ASSERT_NE(storageLayout, 0u);
    BindGroupDesc storageGroup;
    storageGroup.layout = storageLayout;
    // The layout is accepted, but a texture made by CreateSolidColor does not serve as a storage
    // image.
    storageGroup.entries = {{0, 0, 0, 0, m_Texture, 0}};
    EXPECT_EQ(m_BindGroups->CreateBindGroup(storageGroup), 0u);

    BindGroupLayoutDesc twice;
    // Two entries claim binding 0. This is refused when the layout is created, before any group
    // exists.
    twice.entries = {{0, 0, kVisibilityVertex, 0}, {0, 1, kVisibilityVertex, 0}};
    EXPECT_EQ(m_BindGroups->CreateBindGroupLayout(twice), 0u);
}

TEST_F(BindGroupTest, ExtraEntriesAreIgnoredAndSizeZeroBindsTheRest)
{
    const GPUHandle layout = StandardLayout();
    BindGroupDesc desc = FullGroup(layout);
    // Vulkan wants uniform offsets to be multiples of this limit, so the limit itself is the
    // smallest offset above zero that works on the device. With 256, for instance, size zero would
    // bind the remaining 768 of 1024 bytes.
    const uint64_t alignment = Context()->deviceProperties.limits.minUniformBufferOffsetAlignment;
    desc.entries[0].offset = alignment;
    // An unknown binding is only logged, while a missing one makes the group fail.
    desc.entries.push_back({9, m_Uniform, 0, 0, 0, 0});
    LogCapture log;
    EXPECT_NE(m_BindGroups->CreateBindGroup(desc), 0u);
    EXPECT_TRUE(log.Contains("Binding 9 is not in the layout"));
}

// kSetsPerPool is 256. The test fills one pool, then a second, and frees single sets in between to
// see that the room is used again before another pool is added.
TEST_F(BindGroupTest, PoolsAreAddedWhenFullAndFreedSetsAreReused)
{
    const GPUHandle layout = StandardLayout();
    std::vector<GPUHandle> groups;
    for (uint32_t i = 0; i < VulkanBindGroupManager::kSetsPerPool; ++i) {
        groups.push_back(m_BindGroups->CreateBindGroup(FullGroup(layout)));
        ASSERT_NE(groups.back(), 0u) << i;
    }
    EXPECT_EQ(m_BindGroups->GetPoolCount(), 1u);
    // With one set freed there is room again: no new pool.
    m_BindGroups->DestroyBindGroup(groups[10]);
    groups[10] = m_BindGroups->CreateBindGroup(FullGroup(layout));
    ASSERT_NE(groups[10], 0u);
    EXPECT_EQ(m_BindGroups->GetPoolCount(), 1u);
    // The 257th set comes from a second pool.
    groups.push_back(m_BindGroups->CreateBindGroup(FullGroup(layout)));
    ASSERT_NE(groups.back(), 0u);
    EXPECT_EQ(m_BindGroups->GetPoolCount(), 2u);
    // Starts at 1 because the second pool has already given out one set; the 255 made here fill
    // it, for 512 in all.
    for (uint32_t i = 1; i < VulkanBindGroupManager::kSetsPerPool; ++i) {
        groups.push_back(m_BindGroups->CreateBindGroup(FullGroup(layout)));
        ASSERT_NE(groups.back(), 0u);
    }
    EXPECT_EQ(m_BindGroups->GetPoolCount(), 2u);
    // Both pools full, one set of the first freed: the next set comes from the first pool.
    m_BindGroups->DestroyBindGroup(groups[3]);
    // 512 sets less the one just freed. The next group must find the gap in the first pool,
    // although the second was used last.
    EXPECT_EQ(m_BindGroups->GetAllocatedSetCount(), 511u);
    EXPECT_NE(m_BindGroups->CreateBindGroup(FullGroup(layout)), 0u);
    EXPECT_EQ(m_BindGroups->GetPoolCount(), 2u);
}

TEST_F(BindGroupTest, RunningOutOfOneDescriptorTypeAddsAPool)
{
    // 512 storage buffers fill a pool long before its 256 sets are used.
    BindGroupLayoutDesc layout;
    // Each set takes 200 storage buffers. Two sets use 400 of the 512, and the 112 left are too
    // few for the third, which therefore needs a second pool.
    for (uint32_t binding = 0; binding < 200; ++binding) {
        layout.entries.push_back({binding, 1, kVisibilityFragment, 0});
    }
    const GPUHandle handle = m_BindGroups->CreateBindGroupLayout(layout);
    ASSERT_NE(handle, 0u);
    BufferDesc storageDesc;
    storageDesc.size = 256;
    storageDesc.usage = kBufferUsageStorage;
    storageDesc.hostVisible = true;
    const GPUHandle storage = m_Buffers->CreateBuffer(storageDesc);
    BindGroupDesc group;
    group.layout = handle;
    for (uint32_t binding = 0; binding < 200; ++binding) {
        // The same buffer may stand at all 200 bindings; what runs out is descriptors, not
        // buffers.
        group.entries.push_back({binding, storage, 0, 0, 0, 0});
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(m_BindGroups->CreateBindGroup(group), 0u) << i;
    }
    EXPECT_EQ(m_BindGroups->GetPoolCount(), 2u);
}

class RenderEncoderTest : public Orvek::Testing::VulkanTest {};

// Pushed as raw bytes, so the order and sizes must match the push constant block of the
// solid_color shaders: the transform at byte 0, the colour at 64, 80 bytes in all.
struct SolidColorConstants {
    float transform[16];
    float color[4];
};

TEST_F(RenderEncoderTest, DrawsThroughHandlesWithPushConstantsAndIndirectCounts)
{
    OffscreenTarget target(Context(), {8, 8, 1, true});
    ASSERT_TRUE(target.IsValid());
    VulkanBufferManager buffers(Context());
    VulkanTextureManager textures(Context());
    VulkanShaderManager shaders(Context());
    VulkanPipelineManager pipelines(Context(), &shaders);
    // Declared last and so destroyed first, before the buffers and textures it points to. The
    // pipeline manager stands after the shader manager for the same reason.
    VulkanBindGroupManager bindGroups(Context(), &buffers, &textures);
    // Comes before the pipeline is created, since a Vulkan graphics pipeline is built for a given
    // render pass.
    pipelines.SetRenderPass(target.GetRenderPass());

    const std::string dir = ORVEK_SHADER_DIR;
    RenderPipelineDesc pipelineDesc;
    // 1 and 16 are the values of Vulkan's vertex and fragment stage bits.
    pipelineDesc.vertexShader = shaders.LoadShaderFromFile((dir + "/solid_color.vert.spv").c_str(), 1);
    pipelineDesc.fragmentShader = shaders.LoadShaderFromFile((dir + "/solid_color.frag.spv").c_str(), 16);
    pipelineDesc.cullMode = 0;
    const GPUHandle pipeline = pipelines.CreateRenderPipeline(pipelineDesc);
    ASSERT_NE(pipeline, 0u);

    // One triangle that covers the whole target, in the 96-byte standard vertex.
    std::vector<float> vertices(3 * 24, 0.0f);
    // Clip space runs from -1 to 1. With corners at 3 the long side passes through (1, 1), so one
    // triangle covers the full square.
    const float corners[3][2] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}};
    for (int v = 0; v < 3; ++v) {
        vertices[v * 24 + 0] = corners[v][0];
        vertices[v * 24 + 1] = corners[v][1];
        vertices[v * 24 + 2] = 0.5f;
    }
    BufferDesc vertexDesc;
    vertexDesc.size = vertices.size() * sizeof(float);
    vertexDesc.usage = kBufferUsageVertex;
    const GPUHandle vertexBuffer = buffers.CreateBufferWithData(vertexDesc, vertices.data());
    const uint32_t indices[3] = {0, 1, 2};
    BufferDesc indexDesc;
    indexDesc.size = sizeof(indices);
    indexDesc.usage = kBufferUsageIndex;
    const GPUHandle indexBuffer = buffers.CreateBufferWithData(indexDesc, indices);
    // In the order of VkDrawIndexedIndirectCommand: three indices, one instance, and zero for
    // first index, vertex offset and first instance.
    const uint32_t indirect[5] = {3, 1, 0, 0, 0};
    BufferDesc indirectDesc;
    indirectDesc.size = sizeof(indirect);
    indirectDesc.usage = kBufferUsageIndirect;
    indirectDesc.hostVisible = true;
    const GPUHandle indirectBuffer = buffers.CreateBufferWithData(indirectDesc, indirect);
    const uint32_t drawCount = 1;
    // Only the size changes; usage and host visibility carry over from the indirect buffer.
    indirectDesc.size = sizeof(drawCount);
    const GPUHandle countBuffer = buffers.CreateBufferWithData(indirectDesc, &drawCount);
    ASSERT_TRUE(vertexBuffer && indexBuffer && indirectBuffer && countBuffer);

    SolidColorConstants constants{};
    for (int i = 0; i < 4; ++i) {
        // Every fifth element, 0, 5, 10 and 15, is the diagonal, which makes an identity matrix.
        constants.transform[i * 5] = 1.0f;
    }
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::memcpy(constants.color, green, sizeof(green));

    LogCapture log;
    // The rejected calls stand between the valid ones on purpose: each must leave the state set so
    // far untouched, or the draws below lose their vertices, constants or pipeline.
    ASSERT_TRUE(target.Draw([&](VkCommandBuffer commandBuffer) {
        VulkanRenderEncoder encoder(Context(), commandBuffer, &pipelines, &buffers, &bindGroups);
        encoder.SetPushConstants(0, sizeof(constants), &constants); // before a pipeline: nothing
        encoder.BindPipeline(pipeline);
        encoder.SetViewport(0, 0, 8, 8, 0, 1);
        encoder.SetScissor(0, 0, 8, 8);
        encoder.SetVertexBuffer(0, vertexBuffer, 0);
        encoder.SetVertexBuffer(0, indexBuffer, 0); // wrong kind of buffer: nothing
        encoder.SetIndexBuffer(indexBuffer, true, 0);
        // 120 + 16 = 136 bytes, 8 past the end of the block. The message is checked after the
        // draw.
        encoder.SetPushConstants(120, 16, &constants); // outside the block: refused
        encoder.SetPushConstants(0, 0, &constants);    // empty: nothing
        encoder.SetPushConstants(0, sizeof(constants), &constants);
        encoder.SetBindGroup(0, 12345, 0, nullptr); // unknown group: nothing
        // The number of draws is read from countBuffer, which holds 1, and the last argument caps
        // it at 1.
        encoder.DrawIndexedIndirectCount(indirectBuffer, 0, countBuffer, 0, 1);
        encoder.BindPipeline(0); // unknown pipeline: the bound one stays
        encoder.Draw(3, 1, 0, 0);
    }));
    EXPECT_TRUE(log.Contains("VulkanRenderEncoder: Push constants 120+16 are outside the 128-byte block"));
    const std::vector<uint8_t> pixels = target.ReadColor();
    ASSERT_EQ(pixels.size(), 8u * 8u * 4u);
    // Four bytes per pixel. Colour values of 0 and 1 are exact in 8 bits, so no tolerance is
    // needed.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 0], 0) << i;
        ASSERT_EQ(pixels[i + 1], 255) << i;
        ASSERT_EQ(pixels[i + 2], 0) << i;
        ASSERT_EQ(pixels[i + 3], 255) << i;
    }
}

} // namespace
