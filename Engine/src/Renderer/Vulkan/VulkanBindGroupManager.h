#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "Renderer/IGPUResourceManagers.h"
#include "Renderer/Vulkan/HandlePool.h"

namespace Orvek::Renderer {

class VulkanContext;
class VulkanBufferManager;
class VulkanTextureManager;

/// IGPUBindGroupManager: descriptor set layouts and fully written descriptor sets from pools it adds on
/// demand (a pool that runs out, for whatever reason, is followed by a new one).
class VulkanBindGroupManager final : public IGPUBindGroupManager {
public:
    static constexpr uint32_t kSetsPerPool = 256;

    VulkanBindGroupManager(VulkanContext* context, VulkanBufferManager* bufferManager,
                           VulkanTextureManager* textureManager);
    ~VulkanBindGroupManager() override;

    GPUHandle CreateBindGroupLayout(const BindGroupLayoutDesc& desc) override;
    GPUHandle CreateBindGroup(const BindGroupDesc& desc) override;
    void DestroyBindGroup(GPUHandle handle) override;
    void DestroyBindGroupLayout(GPUHandle handle) override;
    bool IsValidBindGroup(GPUHandle handle) override;
    bool IsValidLayout(GPUHandle handle) override;

    /// The set of a valid bind group, else null.
    VkDescriptorSet GetDescriptorSet(GPUHandle handle);
    /// The Vulkan layout of a valid layout handle, else null.
    VkDescriptorSetLayout GetDescriptorSetLayout(GPUHandle handle);

    uint32_t GetPoolCount() const { return static_cast<uint32_t>(m_Pools.size()); }
    uint32_t GetAllocatedSetCount() const { return m_AllocatedSets; }

    /// Vulkan descriptor type of a binding kind (unknown kinds are uniform buffers).
    static VkDescriptorType DescriptorTypeOf(uint8_t kind);

private:
    /// Descriptors of each pooled type: uniform buffers, storage buffers, sampled images, samplers.
    struct DescriptorCounts {
        uint32_t counts[4] = {0, 0, 0, 0};
        bool Fits(const DescriptorCounts& used, const DescriptorCounts& capacity) const;
    };
    struct LayoutPayload {
        std::vector<BindGroupLayoutEntry> entries;
        DescriptorCounts needs;
    };
    struct GroupPayload {
        GPUHandle layout = 0;
        uint32_t pool = 0; ///< index into m_Pools of the pool the set came from
        DescriptorCounts needs;
    };
    struct Pool {
        VkDescriptorPool pool = VK_NULL_HANDLE;
        uint32_t allocatedSets = 0;
        DescriptorCounts used;
    };

    /// Adds a pool when there is none or every set of the current pools is taken.
    void EnsurePoolCapacity();
    bool AddPool();
    /// Allocates from a pool with room for the set and its descriptors, adding a pool when none has.
    bool Allocate(VkDescriptorSetLayout layout, const DescriptorCounts& needs, VkDescriptorSet& outSet,
                  uint32_t& outPool);
    bool TryAllocate(uint32_t poolIndex, VkDescriptorSetLayout layout, const DescriptorCounts& needs,
                     VkDescriptorSet& outSet);

    VulkanContext* m_Context;
    VulkanBufferManager* m_BufferManager;
    VulkanTextureManager* m_TextureManager;
    HandlePool<VkDescriptorSetLayout, LayoutPayload> m_Layouts;
    HandlePool<VkDescriptorSet, GroupPayload> m_BindGroups;
    std::vector<Pool> m_Pools;
    uint32_t m_AllocatedSets = 0;
};

} // namespace Orvek::Renderer
