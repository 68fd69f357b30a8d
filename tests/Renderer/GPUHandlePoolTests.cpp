/*
 * Checks the handle pool that owns GPU objects, then the translation of engine descriptions into
 * Vulkan values. A pool handle joins a slot index with a generation, and releasing the slot makes
 * older handles stale, so a late lookup finds nothing instead of the slot's next owner. The
 * translation tests compare small numeric codes with Vulkan enums, including codes outside the
 * known range, which have to land on a default. The last tests cover mip counts, SPIR-V checks and
 * shader file extensions. Nothing here needs a device.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Renderer/GPUResourceDesc.h"
#include "Renderer/Vulkan/HandlePool.h"
#include "Renderer/Vulkan/ShaderCompiler.h"
#include "Renderer/Vulkan/VulkanBindGroupManager.h"
#include "Renderer/Vulkan/VulkanBufferManager.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanPipelineManager.h"
#include "Renderer/Vulkan/VulkanShader.h"

using namespace Orvek::Renderer;

namespace {

// Counts its live instances in an int owned by the test, so deletion by the pool can be seen from
// outside. That int must outlive the pool.
struct Counted {
    explicit Counted(int* live) : m_Live(live) { ++*m_Live; }
    ~Counted() { --*m_Live; }
    int* m_Live;
};

// The default is 1 rather than 0 so that a reset to the default can be told from zeroed memory.
struct Payload {
    uint32_t stage = 1;
};

using Pool = HandlePool<std::unique_ptr<Counted>, Payload>;

// The generation sits in the upper 32 bits and the index in the lower. Generations start at 1, so
// the first handle is 1 << 32 and the value 0 can serve as the null handle.
TEST(GPUHandlePool, HandlesCarryGenerationAndIndexAndGoStale)
{
    Pool pool;
    const GPUHandle first = pool.Allocate();
    EXPECT_EQ(first, 1ull << 32);
    EXPECT_TRUE(pool.IsValid(first));
    EXPECT_FALSE(pool.IsValid(0));

    pool.Release(first);
    EXPECT_FALSE(pool.IsValid(first));
    // The same slot 0 comes back with generation 2, which is what makes the first handle stale.
    const GPUHandle second = pool.Allocate();
    EXPECT_EQ(GetGPUHandleIndex(second), 0u);
    EXPECT_EQ(GetGPUHandleGeneration(second), 2u);
    EXPECT_FALSE(pool.IsValid(first));
    EXPECT_EQ(pool.Get(first), nullptr);
    pool.Release(first); // stale: does nothing
    EXPECT_TRUE(pool.IsValid(second));
    // A handle beyond the slots or with a future generation is refused as well.
    EXPECT_FALSE(pool.IsValid(MakeGPUHandle(1, 7)));
    EXPECT_FALSE(pool.IsValid(MakeGPUHandle(3, 0)));
}

// Freed slots form a stack: releasing 0, 1, 2 hands out 2, 1, 0, and the pool doesn't grow past
// three slots.
TEST(GPUHandlePool, ReleasedSlotsAreReusedLastInFirstOut)
{
    Pool pool;
    const GPUHandle a = pool.Allocate();
    const GPUHandle b = pool.Allocate();
    const GPUHandle c = pool.Allocate();
    pool.Release(a);
    pool.Release(b);
    pool.Release(c);
    EXPECT_EQ(GetGPUHandleIndex(pool.Allocate()), 2u);
    EXPECT_EQ(GetGPUHandleIndex(pool.Allocate()), 1u);
    EXPECT_EQ(GetGPUHandleIndex(pool.Allocate()), 0u);
    EXPECT_EQ(pool.GetSlotCount(), 3u);
}

// The slot is reused, so anything left in it would leak into the next owner; both resource and
// payload must be back at their defaults.
TEST(GPUHandlePool, ReleaseDeletesTheResourceAndResetsThePayload)
{
    int live = 0;
    Pool pool;
    const GPUHandle handle = pool.Allocate();
    pool.Get(handle)->resource = std::make_unique<Counted>(&live);
    pool.Get(handle)->payload.stage = 16;
    EXPECT_EQ(live, 1);
    pool.Release(handle);
    EXPECT_EQ(live, 0);
    const GPUHandle again = pool.Allocate();
    EXPECT_EQ(pool.Get(again)->payload.stage, 1u);
    EXPECT_EQ(pool.Get(again)->resource, nullptr);
}

TEST(GPUHandlePool, DestroyReachesOnlyLiveObjectsOnce)
{
    // Counts explicit Destroy calls, not destructor runs, so the test shows that the pool calls
    // Destroy itself before it drops the object.
    struct Destroyable {
        int* destroyed;
        void Destroy() { ++*destroyed; }
    };
    int destroyed = 0;
    HandlePool<std::unique_ptr<Destroyable>, Payload> pool;
    GPUHandle handles[3];
    for (GPUHandle& handle : handles) {
        handle = pool.Allocate();
        pool.Get(handle)->resource = std::make_unique<Destroyable>(Destroyable{&destroyed});
    }
    EXPECT_EQ(pool.GetResource(handles[1]), pool.Get(handles[1])->resource.get());
    pool.DestroyAndRelease(handles[1]);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(pool.GetResource(handles[1]), nullptr);
    pool.DestroyAndRelease(handles[1]); // stale: nothing more is destroyed
    EXPECT_EQ(destroyed, 1);
    // One object is already gone, so just the other two are destroyed and the total reaches 3.
    pool.DestroyAll();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(pool.GetSlotCount(), 0u);
}

// When several bits are set, one kind wins: 0x3 gives vertex over index and 0x18 gives storage
// over indirect. No bits at all gives a uniform buffer. Passing false as the second argument adds
// both transfer flags, which copies to and from the buffer require.
TEST(BufferManagerUsage, ExactlyOneKindPlusTransfersForDeviceLocal)
{
    struct Case {
        uint32_t usage;
        VkBufferUsageFlags expected;
    };
    const Case cases[] = {
        {0x3, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},   {0x2, VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
        {0x0, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT},  {0x4, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT},
        {0x18, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT}, {0x10, VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT},
    };
    const VkBufferUsageFlags transfers = VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    for (const Case& c : cases) {
        EXPECT_EQ(VulkanBufferManager::TranslateUsage(c.usage, true), c.expected) << c.usage;
        EXPECT_EQ(VulkanBufferManager::TranslateUsage(c.usage, false), c.expected | transfers) << c.usage;
    }
}

TEST(PipelineManagerDesc, FieldsMapToThePipelineConfig)
{
    // Null arguments are enough because TranslateDesc only converts values. The sample count comes
    // from the manager, not from the description.
    VulkanPipelineManager manager(nullptr, nullptr);
    manager.SetSampleCount(VK_SAMPLE_COUNT_4_BIT);
    RenderPipelineDesc desc;
    desc.topology = 3;
    desc.cullMode = 0;
    desc.frontFace = 7;
    desc.polygonMode = 1;
    desc.depthTest = false;
    desc.blendEnable = true;
    desc.colorAttachmentCount = 2;
    desc.hasColorAttachments = true;
    const PipelineConfig config = manager.TranslateDesc(desc);
    EXPECT_EQ(config.topology, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP);
    EXPECT_EQ(config.cullMode, static_cast<VkCullModeFlags>(VK_CULL_MODE_NONE));
    EXPECT_EQ(config.frontFace, VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(config.polygonMode, VK_POLYGON_MODE_LINE);
    EXPECT_FALSE(config.depthTestEnable);
    EXPECT_TRUE(config.blendEnable);
    EXPECT_EQ(config.colorAttachmentCount, 2u);
    EXPECT_EQ(config.samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(config.vertexInput, nullptr);

    // Code 9 is outside the known values and falls back to triangle list, back-face culling and
    // fill. frontFace has no such fallback: 7 gave clockwise above, and 0 gives counter-clockwise.
    desc.topology = 9;
    desc.cullMode = 9;
    desc.polygonMode = 9;
    desc.frontFace = 0;
    const PipelineConfig fallback = manager.TranslateDesc(desc);
    EXPECT_EQ(fallback.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(fallback.cullMode, static_cast<VkCullModeFlags>(VK_CULL_MODE_BACK_BIT));
    EXPECT_EQ(fallback.polygonMode, VK_POLYGON_MODE_FILL);
    EXPECT_EQ(fallback.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
}

// Several kinds share a descriptor type: 1 and 2 are storage buffers, 3 and 7 sampled images, 5
// and 6 samplers. An unknown kind such as 42 becomes a uniform buffer.
TEST(BindGroupKinds, MapToDescriptorTypes)
{
    EXPECT_EQ(VulkanBindGroupManager::DescriptorTypeOf(0), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(VulkanBindGroupManager::DescriptorTypeOf(1), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    EXPECT_EQ(VulkanBindGroupManager::DescriptorTypeOf(2), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    EXPECT_EQ(VulkanBindGroupManager::DescriptorTypeOf(3), VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    EXPECT_EQ(VulkanBindGroupManager::DescriptorTypeOf(4), VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
    EXPECT_EQ(VulkanBindGroupManager::DescriptorTypeOf(5), VK_DESCRIPTOR_TYPE_SAMPLER);
    EXPECT_EQ(VulkanBindGroupManager::DescriptorTypeOf(6), VK_DESCRIPTOR_TYPE_SAMPLER);
    EXPECT_EQ(VulkanBindGroupManager::DescriptorTypeOf(7), VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    EXPECT_EQ(VulkanBindGroupManager::DescriptorTypeOf(42), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
}

// The count is floor(log2(longer side)) + 1: a side of 5 shrinks to 2 and then 1, which makes 3
// levels. If either side is 0 the answer is 1, even with the other at 64.
TEST(ImageMipLevels, FullChainFromTheLongerSide)
{
    EXPECT_EQ(VulkanImage::ComputeMipLevels(1, 1), 1u);
    EXPECT_EQ(VulkanImage::ComputeMipLevels(1024, 512), 11u);
    EXPECT_EQ(VulkanImage::ComputeMipLevels(3, 5), 3u);
    EXPECT_EQ(VulkanImage::ComputeMipLevels(256, 64), 9u);
    EXPECT_EQ(VulkanImage::ComputeMipLevels(0, 64), 1u);
}

TEST(SpirvChecks, EmptyTruncatedAndForeignDataAreRefused)
{
    // The first word is the SPIR-V magic number, and five words make up the smallest complete
    // header.
    const uint32_t header[5] = {0x07230203u, 0x00010000u, 0u, 1u, 0u};
    const uint32_t foreign[5] = {0x12345678u, 0, 0, 0, 0};
    const char* reason = nullptr;
    EXPECT_TRUE(VulkanShader::IsPlausibleSPIRV(header, sizeof(header), &reason));
    EXPECT_EQ(reason, nullptr);
    EXPECT_FALSE(VulkanShader::IsPlausibleSPIRV(header, 0, &reason));
    EXPECT_STREQ(reason, "SPIR-V data is empty");
    EXPECT_FALSE(VulkanShader::IsPlausibleSPIRV(nullptr, 20, &reason));
    EXPECT_FALSE(VulkanShader::IsPlausibleSPIRV(header, 10, &reason));
    EXPECT_STREQ(reason, "SPIR-V data size must be multiple of 4");
    // 8 is a multiple of 4 but shorter than the 20-byte header, so it must fail on length; the
    // foreign data has the full length and fails on its first word.
    EXPECT_FALSE(VulkanShader::IsPlausibleSPIRV(header, 8, &reason));
    EXPECT_FALSE(VulkanShader::IsPlausibleSPIRV(foreign, sizeof(foreign), &reason));
}

// The value must be exactly one known stage bit. 3 combines two bits and 0 has none, so both get
// the generic .glsl.
TEST(ShaderCompilerStages, ExtensionsByStageBit)
{
    const std::pair<uint32_t, const char*> cases[] = {{1, ".vert"},  {2, ".tesc"},  {4, ".tese"}, {8, ".geom"},
                                                      {16, ".frag"}, {32, ".comp"}, {3, ".glsl"}, {0, ".glsl"}};
    for (const auto& [stage, extension] : cases) {
        EXPECT_STREQ(ShaderCompiler::GetStageExtension(stage), extension) << stage;
    }
}

} // namespace
