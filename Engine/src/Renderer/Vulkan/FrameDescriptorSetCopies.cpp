/*
 * Hands out per-frame variants of a descriptor set, each from the pool of the current frame slot.
 * Initialize only stores the sizes; BeginFrame picks the slot and empties its pool, and Copy then
 * creates that pool on first use, allocates a set, fills it from the source and overwrites chosen
 * bindings. BeginFrame has to run before a frame's first Copy, once the GPU is done with the
 * slot's earlier sets.
 */
#include "FrameDescriptorSetCopies.h"

#include "VulkanContext.h"
#include "VulkanPipelineObjects.h"

namespace Orvek::Renderer {

void FrameDescriptorSetCopies::Initialize(VulkanContext* context, uint32_t setsPerFrame,
                                          std::vector<VkDescriptorPoolSize> sizesPerSet)
{
    Release();
    m_Context = context;
    m_SetsPerFrame = setsPerFrame;
    m_PoolSizes = std::move(sizesPerSet);
    // A Vulkan pool size covers the whole pool, so per-set counts are scaled: 3 samplers per set
    // and 8 sets per frame make 24.
    for (VkDescriptorPoolSize& size : m_PoolSizes) {
        size.descriptorCount *= setsPerFrame;
    }
}

void FrameDescriptorSetCopies::BeginFrame(uint32_t frameIndex)
{
    // With two frames in flight, frame 5 lands in slot 1, the slot frame 3 used.
    m_Frame = frameIndex % kFramesInFlight;
    Slot& slot = m_Slots[m_Frame];
    // Resetting returns all of the slot's sets at once; a slot that has not served a Copy yet has
    // no pool to reset.
    if (slot.pool) {
        vkResetDescriptorPool(DeviceOf(m_Context), slot.pool.Get(), 0);
    }
    slot.used = 0;
}

VkDescriptorSet FrameDescriptorSetCopies::Copy(VkDescriptorSet source, VkDescriptorSetLayout layout,
                                               uint32_t copiedBindings, std::span<const uint32_t> imageBindings,
                                               std::span<const VkDescriptorImageInfo> images, Outcome& outcome,
                                               uint32_t bufferBinding, const VkDescriptorBufferInfo* buffer)
{
    const VkDevice device = DeviceOf(m_Context);
    Slot& slot = m_Slots[m_Frame];
    // A refused pool leaves the slot empty, so the next Copy tries again.
    if (!slot.pool && device != VK_NULL_HANDLE && m_SetsPerFrame > 0) {
        slot.pool.Reset(m_Context, CreateDescriptorPool(device, m_SetsPerFrame, m_PoolSizes));
    }
    if (!slot.pool) {
        outcome = Outcome::NoPool;
        return VK_NULL_HANDLE;
    }
    // The count is checked before allocating, and a failed allocation is reported as Full too.
    const VkDescriptorSet set =
        slot.used < m_SetsPerFrame ? AllocateDescriptorSet(device, slot.pool.Get(), layout) : VK_NULL_HANDLE;
    if (set == VK_NULL_HANDLE) {
        outcome = Outcome::Full;
        return VK_NULL_HANDLE;
    }
    ++slot.used;
    m_Copies.resize(copiedBindings);
    // One descriptor is copied per binding, array element 0, so bindings 0 to copiedBindings - 1
    // must exist in both sets.
    for (uint32_t binding = 0; binding < copiedBindings; ++binding) {
        VkCopyDescriptorSet& copy = m_Copies[binding];
        copy = {};
        copy.sType = VK_STRUCTURE_TYPE_COPY_DESCRIPTOR_SET;
        copy.srcSet = source;
        copy.srcBinding = binding;
        copy.dstSet = set;
        copy.dstBinding = binding;
        copy.descriptorCount = 1;
    }
    // images must have at least as many entries as imageBindings, as both are indexed by i.
    m_Writes.resize(imageBindings.size());
    for (std::size_t i = 0; i < m_Writes.size(); ++i) {
        VkWriteDescriptorSet& write = m_Writes[i];
        write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = imageBindings[i];
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &images[i];
    }
    if (buffer != nullptr) {
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = bufferBinding;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        write.pBufferInfo = buffer;
        m_Writes.push_back(write);
    }
    // The copies first: the writes replace some of what they brought.
    vkUpdateDescriptorSets(device, 0, nullptr, copiedBindings, m_Copies.data());
    vkUpdateDescriptorSets(device, static_cast<uint32_t>(m_Writes.size()), m_Writes.data(), 0, nullptr);
    outcome = Outcome::Made;
    return set;
}

void FrameDescriptorSetCopies::Release()
{
    for (Slot& slot : m_Slots) {
        slot.pool.Reset();
        slot.used = 0;
    }
}

} // namespace Orvek::Renderer
