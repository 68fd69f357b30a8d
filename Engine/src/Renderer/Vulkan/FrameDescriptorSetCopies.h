#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "FramesInFlight.h"
#include "VulkanOwned.h"

namespace Orvek::Renderer {

class VulkanContext;

/// Copies of a descriptor set with some of its image bindings replaced, from one pool per frame in flight: a
/// copy lives until its frame slot comes round again. A set that recorded commands have bound must not be written
/// until they have run, so each combination of images a frame draws with gets a copy of its own.
class FrameDescriptorSetCopies {
public:
    /// What Copy did: a new set, no pool (the device refused one), or the frame's sets all given out.
    enum class Outcome { Made, NoPool, Full };

    /// setsPerFrame copies per frame slot, each set holding sizesPerSet; the pools are made when first needed.
    void Initialize(VulkanContext* context, uint32_t setsPerFrame, std::vector<VkDescriptorPoolSize> sizesPerSet);
    /// The slot's copies are free again: the caller waited for the frame that used them.
    void BeginFrame(uint32_t frameIndex);
    /// A set of layout with source's bindings 0 to copiedBindings - 1, then images[i] (combined image samplers)
    /// at imageBindings[i] and, when buffer is not null, buffer (a storage buffer) at bufferBinding; null with
    /// the reason in outcome when none can be made.
    VkDescriptorSet Copy(VkDescriptorSet source, VkDescriptorSetLayout layout, uint32_t copiedBindings,
                         std::span<const uint32_t> imageBindings, std::span<const VkDescriptorImageInfo> images,
                         Outcome& outcome, uint32_t bufferBinding = 0, const VkDescriptorBufferInfo* buffer = nullptr);
    /// Destroys the pools and every copy.
    void Release();

private:
    struct Slot {
        VulkanOwned<VkDescriptorPool> pool;
        uint32_t used = 0;
    };

    VulkanContext* m_Context = nullptr;
    uint32_t m_SetsPerFrame = 0;
    std::vector<VkDescriptorPoolSize> m_PoolSizes; ///< for a whole slot
    std::array<Slot, kFramesInFlight> m_Slots;
    uint32_t m_Frame = 0;
    std::vector<VkCopyDescriptorSet> m_Copies; ///< kept between copies: no allocation per set
    std::vector<VkWriteDescriptorSet> m_Writes;
};

} // namespace Orvek::Renderer
