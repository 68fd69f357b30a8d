/*
 * Turns engine binding descriptions into Vulkan descriptor sets and hands them out as handles. A
 * layout comes first: it stores its entries and the number of descriptors a set of it uses.
 * Creating a bind group checks its resources against those entries, takes a set from a pool with
 * room, then writes all descriptors at once. Each pool carries counters of its used sets and
 * descriptors, raised on allocation and lowered on destruction, so they must change together with
 * the Vulkan calls. The buffer and texture managers are asked for resources only while a bind
 * group is being created.
 */
#include "Renderer/Vulkan/VulkanBindGroupManager.h"

#include <algorithm>
#include <array>

#include "Logging/Logger.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/VulkanBufferManager.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanTextureManager.h"

namespace Orvek::Renderer {

namespace {

// The position in this array is the index used by every DescriptorCounts and by
// kPoolDescriptorCounts, so the arrays must keep the same order and length.
constexpr std::array<VkDescriptorType, 4> kPooledTypes = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
                                                          VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                                          VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_SAMPLER};
// Shared by all sets of a pool. With 256 sets this averages 4 uniform buffers, 2 storage buffers,
// 4 images and 4 samplers per set, so sets that use more can exhaust a type while sets remain.
constexpr std::array<uint32_t, 4> kPoolDescriptorCounts = {1024, 512, 1024, 1024};

// Gives -1 for a type the pools do not hold, such as storage images; callers must test for it
// before using the result as an index.
int PooledTypeIndex(VkDescriptorType type)
{
    for (size_t i = 0; i < kPooledTypes.size(); ++i) {
        if (kPooledTypes[i] == type) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Translates bit by bit, so vertex and fragment visibility together give both stage flags, and
// bits other than the three tested are dropped.
VkShaderStageFlags StagesOf(uint32_t visibility)
{
    VkShaderStageFlags stages = 0;
    if (visibility & kVisibilityVertex)
        stages |= VK_SHADER_STAGE_VERTEX_BIT;
    if (visibility & kVisibilityFragment)
        stages |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (visibility & kVisibilityCompute)
        stages |= VK_SHADER_STAGE_COMPUTE_BIT;
    return stages;
}

} // namespace

// Every type must fit by itself. With 1020 of 1024 uniform buffers used, a set needing 4 fits and
// one needing 5 does not, whatever room the other types have.
bool VulkanBindGroupManager::DescriptorCounts::Fits(const DescriptorCounts& used,
                                                    const DescriptorCounts& capacity) const
{
    for (size_t i = 0; i < 4; ++i) {
        if (used.counts[i] + counts[i] > capacity.counts[i]) {
            return false;
        }
    }
    return true;
}

VulkanBindGroupManager::VulkanBindGroupManager(VulkanContext* context, VulkanBufferManager* bufferManager,
                                               VulkanTextureManager* textureManager)
    : m_Context(context), m_BufferManager(bufferManager), m_TextureManager(textureManager)
{
}

// Sets are not freed one by one, because destroying a descriptor pool frees all sets allocated
// from it. The context must still be alive here, since its device is used for the destruction;
// without a device only the bookkeeping is cleared.
VulkanBindGroupManager::~VulkanBindGroupManager()
{
    m_BindGroups.Clear();
    VkDevice device = m_Context ? m_Context->device : VK_NULL_HANDLE;
    if (device != VK_NULL_HANDLE) {
        m_Layouts.ForEachAlive([device](auto& slot) {
            if (slot.resource != VK_NULL_HANDLE) {
                vkDestroyDescriptorSetLayout(device, slot.resource, nullptr);
            }
        });
        for (Pool& pool : m_Pools) {
            vkDestroyDescriptorPool(device, pool.pool, nullptr);
        }
    }
    m_Layouts.Clear();
    m_Pools.clear();
    m_AllocatedSets = 0;
}

// Several kinds share one Vulkan type, as Vulkan does not separate read-only from writable storage
// buffers or comparison from ordinary samplers here. Layout creation and descriptor writes both go
// through this mapping, which keeps their types in agreement.
VkDescriptorType VulkanBindGroupManager::DescriptorTypeOf(uint8_t kind)
{
    switch (static_cast<BindingKind>(kind)) {
    case BindingKind::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case BindingKind::StorageBuffer:
    case BindingKind::ReadOnlyStorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case BindingKind::SampledTexture:
    case BindingKind::DepthTexture: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case BindingKind::StorageTexture: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case BindingKind::Sampler:
    case BindingKind::ComparisonSampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    default: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    }
}

GPUHandle VulkanBindGroupManager::CreateBindGroupLayout(const BindGroupLayoutDesc& desc)
{
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    DescriptorCounts needs;
    for (const BindGroupLayoutEntry& entry : desc.entries) {
        // Binding numbers must be unique within a Vulkan set layout, and CreateBindGroup finds a
        // layout entry by its number alone.
        const bool duplicate = std::any_of(bindings.begin(), bindings.end(),
                                           [&entry](const auto& b) { return b.binding == entry.binding; });
        if (duplicate) {
            ORVEK_LOG_ERROR(CORE, "VulkanBindGroupManager: Binding %u appears twice in the layout", entry.binding);
            return 0;
        }
        const VkDescriptorType type = DescriptorTypeOf(entry.type);
        // Each binding holds a single descriptor and no immutable sampler, which is why every
        // entry adds exactly one to the counts below.
        bindings.push_back({entry.binding, type, 1, StagesOf(entry.visibility), nullptr});
        const int pooled = PooledTypeIndex(type);
        if (pooled >= 0) {
            ++needs.counts[pooled];
        }
    }
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    if (vkCreateDescriptorSetLayout(m_Context->device, &info, nullptr, &layout) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(CORE, "VulkanBindGroupManager: Failed to create descriptor set layout");
        return 0;
    }
    // A handle is taken only after Vulkan has made the layout, so the error paths above have
    // nothing to give back.
    const GPUHandle handle = m_Layouts.Allocate();
    auto* slot = m_Layouts.Get(handle);
    slot->resource = layout;
    slot->payload.entries = desc.entries;
    slot->payload.needs = needs;
    return handle;
}

// Counts only free sets, not descriptors. Two pools with 256 and 200 sets taken leave 0 + 56 = 56,
// so no pool is added; at 256 and 256 one is. A failure to add is not reported here, but shows up
// when Allocate finds no room.
void VulkanBindGroupManager::EnsurePoolCapacity()
{
    uint32_t capacity = 0;
    for (const Pool& pool : m_Pools) {
        capacity += kSetsPerPool - std::min(pool.allocatedSets, kSetsPerPool);
    }
    if (!m_Pools.empty() && capacity > 0) {
        return;
    }
    AddPool();
}

bool VulkanBindGroupManager::AddPool()
{
    std::array<VkDescriptorPoolSize, 4> sizes{};
    for (size_t i = 0; i < sizes.size(); ++i) {
        sizes[i] = {kPooledTypes[i], kPoolDescriptorCounts[i]};
    }
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // Required for vkFreeDescriptorSets, which DestroyBindGroup uses to return single sets to
    // their pool.
    info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    info.maxSets = kSetsPerPool;
    info.poolSizeCount = static_cast<uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(m_Context->device, &info, nullptr, &pool) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(CORE, "VulkanBindGroupManager: Failed to create descriptor pool");
        return false;
    }
    // Pools are appended and stay until the destructor, so the pool index stored in a bind group
    // keeps pointing at the right one.
    m_Pools.push_back({pool, 0, {}});
    return true;
}

bool VulkanBindGroupManager::TryAllocate(uint32_t poolIndex, VkDescriptorSetLayout layout,
                                         const DescriptorCounts& needs, VkDescriptorSet& outSet)
{
    Pool& pool = m_Pools[poolIndex];
    DescriptorCounts capacity;
    std::copy(kPoolDescriptorCounts.begin(), kPoolDescriptorCounts.end(), capacity.counts);
    // The counters are checked before Vulkan is asked, so a pool known to be full is skipped
    // without an allocation call.
    if (pool.allocatedSets >= kSetsPerPool || !needs.Fits(pool.used, capacity)) {
        return false;
    }
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool.pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    // Vulkan can still refuse when the counters fit, for example because the pool is fragmented.
    // The counters stay untouched then, and the caller moves on to another pool.
    if (vkAllocateDescriptorSets(m_Context->device, &info, &outSet) != VK_SUCCESS) {
        outSet = VK_NULL_HANDLE;
        return false;
    }
    ++pool.allocatedSets;
    for (size_t i = 0; i < 4; ++i) {
        pool.used.counts[i] += needs.counts[i];
    }
    return true;
}

// Tries the existing pools, then one new pool, and reports the index of the pool used so that the
// set can later be freed there.
bool VulkanBindGroupManager::Allocate(VkDescriptorSetLayout layout, const DescriptorCounts& needs,
                                      VkDescriptorSet& outSet, uint32_t& outPool)
{
    DescriptorCounts capacity;
    std::copy(kPoolDescriptorCounts.begin(), kPoolDescriptorCounts.end(), capacity.counts);
    // Compared with an empty pool: a layout needing 600 storage buffers exceeds the 512 of any
    // pool. Without this early exit each such request would add another pool and still fail.
    if (!needs.Fits(DescriptorCounts{}, capacity)) {
        return false;
    }
    EnsurePoolCapacity();
    // Newest pool first; older pools get sets back when bind groups are destroyed.
    for (size_t i = m_Pools.size(); i-- > 0;) {
        if (TryAllocate(static_cast<uint32_t>(i), layout, needs, outSet)) {
            outPool = static_cast<uint32_t>(i);
            return true;
        }
    }
    // Every pool is out of sets or descriptors of a needed type (or fragmented): a fresh pool has room.
    if (AddPool() && TryAllocate(static_cast<uint32_t>(m_Pools.size() - 1), layout, needs, outSet)) {
        outPool = static_cast<uint32_t>(m_Pools.size() - 1);
        return true;
    }
    return false;
}

// Works in three stages: collect usable resources, check that every layout binding got one, then
// allocate and write the set. An entry that is skipped in the first stage makes the second fail,
// unless another entry supplies the same binding.
GPUHandle VulkanBindGroupManager::CreateBindGroup(const BindGroupDesc& desc)
{
    const auto* layoutSlot = m_Layouts.Get(desc.layout);
    if (!layoutSlot || layoutSlot->resource == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(CORE, "VulkanBindGroupManager: Invalid layout handle");
        return 0;
    }
    const std::vector<BindGroupLayoutEntry>& layoutEntries = layoutSlot->payload.entries;

    // Resolve every entry before a set is taken, so a refused bind group costs nothing.
    std::vector<VkDescriptorBufferInfo> bufferInfos;
    std::vector<VkDescriptorImageInfo> imageInfos;
    bufferInfos.reserve(desc.entries.size());
    imageInfos.reserve(desc.entries.size());
    // Remembers the position of the buffer or image info rather than its address, so it does not
    // depend on the info vectors staying in place while they grow.
    struct PendingWrite {
        uint32_t binding;
        VkDescriptorType type;
        bool isBuffer;
        size_t infoIndex;
    };
    std::vector<PendingWrite> pending;
    std::vector<uint32_t> written;
    for (const BindGroupEntry& entry : desc.entries) {
        const auto layoutEntry = std::find_if(layoutEntries.begin(), layoutEntries.end(),
                                              [&entry](const auto& e) { return e.binding == entry.binding; });
        if (layoutEntry == layoutEntries.end()) {
            ORVEK_LOG_WARN(CORE, "VulkanBindGroupManager: Binding %u is not in the layout; entry ignored",
                           entry.binding);
            continue;
        }
        // The first usable entry for a binding wins. An entry refused further down is not in the
        // list, so a later one with the same number still gets its turn.
        if (std::find(written.begin(), written.end(), entry.binding) != written.end()) {
            continue;
        }
        const uint8_t kind = layoutEntry->type;
        const VkDescriptorType type = DescriptorTypeOf(kind);
        if (type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER) {
            VulkanBuffer* buffer = m_BufferManager ? m_BufferManager->GetBuffer(entry.buffer) : nullptr;
            // The offset is checked first, so the subtraction cannot wrap, whereas adding offset
            // and size could. In a 256-byte buffer at offset 192, a size of 64 is accepted and 65
            // is refused.
            if (!buffer || buffer->GetBuffer() == VK_NULL_HANDLE || entry.offset >= buffer->GetSize() ||
                (entry.size != 0 && entry.size > buffer->GetSize() - entry.offset)) {
                continue;
            }
            const VkPhysicalDeviceLimits& limits = m_Context->deviceProperties.limits;
            const uint64_t alignment = type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                           ? limits.minUniformBufferOffsetAlignment
                                           : limits.minStorageBufferOffsetAlignment;
            // Vulkan requires offsets to be multiples of a device limit that differs for uniform
            // and storage buffers. With a limit of 256, offset 512 passes and 128 is refused. The
            // test for zero keeps the modulo defined.
            if (alignment > 0 && entry.offset % alignment != 0) {
                ORVEK_LOG_ERROR(CORE, "VulkanBindGroupManager: Offset %llu of binding %u is not aligned to %llu",
                                static_cast<unsigned long long>(entry.offset), entry.binding,
                                static_cast<unsigned long long>(alignment));
                continue;
            }
            // A size of 0 binds everything from the offset to the end of the buffer.
            bufferInfos.push_back({buffer->GetBuffer(), entry.offset, entry.size == 0 ? VK_WHOLE_SIZE : entry.size});
            pending.push_back({entry.binding, type, true, bufferInfos.size() - 1});
        } else if (type == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE) {
            Texture* texture = m_TextureManager ? m_TextureManager->GetTexture(entry.texture) : nullptr;
            if (!texture || !texture->IsValid()) {
                continue;
            }
            // Images and samplers are separate descriptors, so the sampler stays null. The image
            // must be in the shader-read-only layout by the time a shader reads it through this
            // set.
            imageInfos.push_back(
                {VK_NULL_HANDLE, texture->GetImage()->GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
            pending.push_back({entry.binding, type, false, imageInfos.size() - 1});
        } else if (type == VK_DESCRIPTOR_TYPE_SAMPLER) {
            Texture* texture = m_TextureManager ? m_TextureManager->GetTexture(entry.sampler) : nullptr;
            if (!texture || !texture->IsValid()) {
                continue;
            }
            // The sampler handle is looked up among the textures too: what gets bound is the
            // sampler belonging to that texture.
            imageInfos.push_back({texture->GetSampler()->GetSampler(), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
            pending.push_back({entry.binding, type, false, imageInfos.size() - 1});
        } else {
            // Managed textures are sampled images only; none can back a storage image.
            ORVEK_LOG_ERROR(CORE, "VulkanBindGroupManager: Storage textures cannot be bound (binding %u)",
                            entry.binding);
            continue;
        }
        // Reached only by entries that queued a write, since each refusal above continues the
        // loop. The completeness check below relies on this.
        written.push_back(entry.binding);
    }
    // A set with a descriptor left unwritten is invalid to use; refuse it here rather than at draw time.
    for (const BindGroupLayoutEntry& layoutEntry : layoutEntries) {
        if (std::find(written.begin(), written.end(), layoutEntry.binding) == written.end()) {
            ORVEK_LOG_ERROR(CORE, "VulkanBindGroupManager: Binding %u has no usable resource", layoutEntry.binding);
            return 0;
        }
    }

    VkDescriptorSet set = VK_NULL_HANDLE;
    uint32_t poolIndex = 0;
    if (!Allocate(layoutSlot->resource, layoutSlot->payload.needs, set, poolIndex)) {
        ORVEK_LOG_ERROR(CORE, "VulkanBindGroupManager: Failed to allocate descriptor set");
        return 0;
    }
    ++m_AllocatedSets;

    std::vector<VkWriteDescriptorSet> writes;
    writes.reserve(pending.size());
    for (const PendingWrite& p : pending) {
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = p.binding;
        write.dstArrayElement = 0;
        write.descriptorCount = 1;
        write.descriptorType = p.type;
        if (p.isBuffer) {
            // Taking addresses is fine at this point, because nothing is added to the info vectors
            // any more and they outlive the update call.
            write.pBufferInfo = &bufferInfos[p.infoIndex];
        } else {
            write.pImageInfo = &imageInfos[p.infoIndex];
        }
        writes.push_back(write);
    }
    if (!writes.empty()) {
        vkUpdateDescriptorSets(m_Context->device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    }

    const GPUHandle handle = m_BindGroups.Allocate();
    auto* slot = m_BindGroups.Get(handle);
    slot->resource = set;
    slot->payload.layout = desc.layout;
    slot->payload.pool = poolIndex;
    // Copied rather than looked up later, so DestroyBindGroup can correct the pool counters even
    // when the layout has been destroyed in the meantime.
    slot->payload.needs = layoutSlot->payload.needs;
    return handle;
}

// Returns the set and its descriptors to the pool it came from, where Allocate can use them again.
// Vulkan requires that no pending command buffer still uses the set; nothing here waits for that.
void VulkanBindGroupManager::DestroyBindGroup(GPUHandle handle)
{
    auto* slot = m_BindGroups.Get(handle);
    if (!slot) {
        return;
    }
    if (slot->resource != VK_NULL_HANDLE && slot->payload.pool < m_Pools.size()) {
        Pool& pool = m_Pools[slot->payload.pool];
        vkFreeDescriptorSets(m_Context->device, pool.pool, 1, &slot->resource);
        // Mirrors the additions in TryAllocate and CreateBindGroup. If the two sides differ, a
        // pool looks fuller or emptier than it is.
        --pool.allocatedSets;
        for (size_t i = 0; i < 4; ++i) {
            pool.used.counts[i] -= slot->payload.needs.counts[i];
        }
        --m_AllocatedSets;
    }
    m_BindGroups.Release(handle);
}

// Bind groups made from the layout stay usable, because their sets are written once at creation
// and Vulkan forbids only later updates after the layout is gone. New bind groups need a layout
// that still exists.
void VulkanBindGroupManager::DestroyBindGroupLayout(GPUHandle handle)
{
    auto* slot = m_Layouts.Get(handle);
    if (!slot) {
        return;
    }
    if (slot->resource != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(m_Context->device, slot->resource, nullptr);
    }
    m_Layouts.Release(handle);
}

bool VulkanBindGroupManager::IsValidBindGroup(GPUHandle handle) { return m_BindGroups.IsValid(handle); }

bool VulkanBindGroupManager::IsValidLayout(GPUHandle handle) { return m_Layouts.IsValid(handle); }

VkDescriptorSet VulkanBindGroupManager::GetDescriptorSet(GPUHandle handle)
{
    const auto* slot = m_BindGroups.Get(handle);
    return slot ? slot->resource : VK_NULL_HANDLE;
}

VkDescriptorSetLayout VulkanBindGroupManager::GetDescriptorSetLayout(GPUHandle handle)
{
    const auto* slot = m_Layouts.Get(handle);
    return slot ? slot->resource : VK_NULL_HANDLE;
}

} // namespace Orvek::Renderer
