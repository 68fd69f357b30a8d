/*
 * Keeps tables of textures and storage buffers on the CPU and mirrors them into a single
 * descriptor set whose arrays shaders index by slot. Initialize builds the layout first, because
 * that step picks the table capacities and the update-after-bind mode that the pool, the set and
 * the slot vectors are then sized from. Registering or releasing a texture changes just the CPU
 * table and sets the dirty flag; the GPU sees nothing until Update rewrites the set. Free lists
 * recycle released slots, while a high-water mark bounds the range that each rewrite covers.
 */
#include "Renderer/Vulkan/BindlessResources.h"

#include <algorithm>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "scene_bindings.h"

namespace Orvek::Renderer {
namespace {

// Per-stage limits are shared with the other sets of a pipeline layout; leave them room.
constexpr uint32_t kPerStageHeadroom = 64;

// Large limits lose a fixed 64 and small ones are halved, so the subtraction cannot wrap below
// zero and the result does not jump at the threshold: 129 gives 65, 128 gives 64, 16 gives 8.
uint32_t LessHeadroom(uint32_t limit) { return limit > 2 * kPerStageHeadroom ? limit - kPerStageHeadroom : limit / 2; }

} // namespace

BindlessResourceManager::BindlessResourceManager(VulkanContext* inContext) : context(inContext) {}

// Reads the device through the context, so the context and its device must outlive this object.
// Each handle is tested on its own because Initialize may have stopped after making just some of
// them.
BindlessResourceManager::~BindlessResourceManager()
{
    if (context != nullptr && context->device != VK_NULL_HANDLE) {
        if (descriptorPool != VK_NULL_HANDLE) {
            vkDestroyDescriptorPool(context->device, descriptorPool, nullptr);
        }
        if (setLayout != VK_NULL_HANDLE) {
            vkDestroyDescriptorSetLayout(context->device, setLayout, nullptr);
        }
    }
    descriptorPool = VK_NULL_HANDLE;
    // The set is not freed by itself; destroying its pool has already released it.
    descriptorSet = VK_NULL_HANDLE;
    setLayout = VK_NULL_HANDLE;
    textureSlots.clear();
    bufferSlots.clear();
    freeTextureSlots.clear();
    freeBufferSlots.clear();
}

// Takes the minimum of the wanted count and every nonzero limit. With 16384 wanted and limits 936,
// 0 and 5000, the zero is skipped and the result is 936.
uint32_t BindlessResourceManager::ChooseCapacity(uint32_t wanted, std::initializer_list<uint32_t> deviceLimits)
{
    uint32_t capacity = wanted;
    for (uint32_t limit : deviceLimits) {
        if (limit != 0) {
            capacity = std::min(capacity, limit);
        }
    }
    return capacity;
}

// Sets both capacities from the limits that match the layout form about to be tried, so it has to
// run before the binding counts are filled in.
void BindlessResourceManager::ChooseCapacities(bool withUpdateAfterBind)
{
    VkPhysicalDeviceDescriptorIndexingProperties indexing{};
    indexing.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_PROPERTIES;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    // Chaining the indexing struct lets one query fill both the core limits and the
    // update-after-bind ones.
    properties.pNext = &indexing;
    vkGetPhysicalDeviceProperties2(context->physicalDevice, &properties);
    const VkPhysicalDeviceLimits& limits = properties.properties.limits;
    if (withUpdateAfterBind) {
        // A combined image sampler counts against the sampled-image limits and the sampler limits,
        // so both kinds are listed. The per-stage resource total is shared by the two tables,
        // hence the halving: a total of 200 becomes 136 after headroom, leaving at most 68 for
        // each table.
        textureCapacity =
            ChooseCapacity(kMaxTextures, {LessHeadroom(indexing.maxPerStageDescriptorUpdateAfterBindSampledImages),
                                          LessHeadroom(indexing.maxPerStageDescriptorUpdateAfterBindSamplers),
                                          indexing.maxDescriptorSetUpdateAfterBindSampledImages,
                                          indexing.maxDescriptorSetUpdateAfterBindSamplers,
                                          LessHeadroom(indexing.maxPerStageUpdateAfterBindResources) / 2});
        bufferCapacity =
            ChooseCapacity(kMaxBuffers, {LessHeadroom(indexing.maxPerStageDescriptorUpdateAfterBindStorageBuffers),
                                         indexing.maxDescriptorSetUpdateAfterBindStorageBuffers,
                                         LessHeadroom(indexing.maxPerStageUpdateAfterBindResources) / 2});
    } else {
        // Without update-after-bind the ordinary limits apply, combined in the same way.
        textureCapacity = ChooseCapacity(
            kMaxTextures, {LessHeadroom(limits.maxPerStageDescriptorSampledImages),
                           LessHeadroom(limits.maxPerStageDescriptorSamplers), limits.maxDescriptorSetSampledImages,
                           limits.maxDescriptorSetSamplers, LessHeadroom(limits.maxPerStageResources) / 2});
        bufferCapacity = ChooseCapacity(kMaxBuffers, {LessHeadroom(limits.maxPerStageDescriptorStorageBuffers),
                                                      limits.maxDescriptorSetStorageBuffers,
                                                      LessHeadroom(limits.maxPerStageResources) / 2});
    }
    // A pool size with a descriptor count of zero is invalid, so neither capacity may drop below
    // one.
    textureCapacity = std::max(textureCapacity, 1u);
    bufferCapacity = std::max(bufferCapacity, 1u);
}

// The order is fixed: the layout step chooses the capacities and flags, the allocation step
// consumes them, and the slot tables are sized from them last. The dirty flag is left as it is,
// and it starts out true.
bool BindlessResourceManager::Initialize()
{
    ORVEK_LOG_INFO(RENDER, "Initializing Bindless Resource Manager...");
    if (context == nullptr || context->device == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create descriptor set layout: %d",
                        static_cast<int>(VK_ERROR_INITIALIZATION_FAILED));
        return false;
    }
    if (!CreateDescriptorSetLayout() || !AllocateDescriptorSet()) {
        return false;
    }
    // Table length equals the descriptor array length, so a slot index that fits the vector also
    // fits the binding.
    textureSlots.assign(textureCapacity, BindlessTextureSlot{});
    bufferSlots.assign(bufferCapacity, BindlessBufferSlot{});
    freeTextureSlots.clear();
    freeBufferSlots.clear();
    textureCount = bufferCount = 0;
    textureHighWater = bufferHighWater = 0;
    ORVEK_LOG_INFO(RENDER, "Bindless Resource Manager initialized (max textures: %u, max buffers: %u)", textureCapacity,
                   bufferCapacity);
    return true;
}

// Tries the descriptor-indexing form first and the plain form second, and records which one
// succeeded for AllocateDescriptorSet.
bool BindlessResourceManager::CreateDescriptorSetLayout()
{
    auto create = [&](bool withFlags) {
        // Capacities are chosen again on each attempt because the two forms are bound by different
        // device limits; a count from the first attempt could exceed what the plain form allows.
        ChooseCapacities(withFlags);
        VkDescriptorSetLayoutBinding bindings[2]{};
        bindings[0].binding = BINDLESS_BINDING_TEXTURES;
        bindings[0].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        bindings[0].descriptorCount = textureCapacity;
        bindings[0].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT;
        bindings[1].binding = BINDLESS_BINDING_BUFFERS;
        bindings[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        bindings[1].descriptorCount = bufferCapacity;
        bindings[1].stageFlags =
            VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT;

        // Storage buffers are not updated after bind: the device does not enable that for them.
        const VkDescriptorBindingFlags bindingFlags[2] = {
            VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT,
            VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT | VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT};
        // Vulkan permits a variable descriptor count on the highest-numbered binding alone, so the
        // buffer table has to stay the last binding if more are added.
        VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo{};
        flagsInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
        flagsInfo.bindingCount = 2;
        flagsInfo.pBindingFlags = bindingFlags;

        VkDescriptorSetLayoutCreateInfo info{};

        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        info.bindingCount = 2;
        info.pBindings = bindings;
        // Update-after-bind on a binding requires the matching flag on the layout. In the plain
        // form the binding flags are not chained at all, so neither binding is partially bound or
        // variable in size.
        if (withFlags) {
            info.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
            info.pNext = &flagsInfo;
        }
        return vkCreateDescriptorSetLayout(context->device, &info, nullptr, &setLayout);
    };

    // The extended form needs the descriptor-indexing features; asking without them is invalid use.
    VkResult result = VK_ERROR_FEATURE_NOT_PRESENT;
    // When the feature is absent the result keeps its initial error value, which sends control to
    // the plain form below.
    if (context->supportsDescriptorIndexing) {
        result = create(true);
    }
    if (result == VK_SUCCESS) {
        updateAfterBind = true;
        variableBufferCount = true;
        return true;
    }
    // The output handle is not meaningful after a failed create, so it is cleared to keep the
    // destructor from destroying it.
    setLayout = VK_NULL_HANDLE;
    ORVEK_LOG_WARN(RENDER, "Failed to create bindless descriptor layout with extensions, trying fallback");
    result = create(false);
    if (result != VK_SUCCESS) {
        setLayout = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to create descriptor set layout: %d", static_cast<int>(result));
        return false;
    }
    updateAfterBind = false;
    variableBufferCount = false;
    return true;
}

// Makes a pool that holds exactly one set with the full capacity of both tables, then allocates
// that set. It depends on the capacities and flags left by CreateDescriptorSetLayout.
bool BindlessResourceManager::AllocateDescriptorSet()
{
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, textureCapacity},
                                           {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, bufferCapacity}};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    VkResult result = VK_ERROR_FEATURE_NOT_PRESENT;
    if (updateAfterBind) {
        // A layout created for update-after-bind can be allocated just from a pool that carries
        // this flag.
        poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
        result = vkCreateDescriptorPool(context->device, &poolInfo, nullptr, &descriptorPool);
        if (result != VK_SUCCESS) {
            descriptorPool = VK_NULL_HANDLE;
            ORVEK_LOG_WARN(RENDER, "Failed to create bindless descriptor pool with extensions, trying fallback");
        }
    }
    if (descriptorPool == VK_NULL_HANDLE) {
        poolInfo.flags = 0;
        result = vkCreateDescriptorPool(context->device, &poolInfo, nullptr, &descriptorPool);
        if (result != VK_SUCCESS) {
            descriptorPool = VK_NULL_HANDLE;
            ORVEK_LOG_ERROR(RENDER, "Failed to create descriptor pool: %d", static_cast<int>(result));
            return false;
        }
    }

    // A variable-count binding without a count would hold no descriptors at all.
    VkDescriptorSetVariableDescriptorCountAllocateInfo variableInfo{};
    variableInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO;
    variableInfo.descriptorSetCount = 1;
    // Asks for the whole buffer capacity, which is also the upper bound declared in the layout.
    variableInfo.pDescriptorCounts = &bufferCapacity;
    VkDescriptorSetAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    // The count is chained just when the layout declared a variable-size binding.
    allocInfo.pNext = variableBufferCount ? &variableInfo : nullptr;
    allocInfo.descriptorPool = descriptorPool;
    allocInfo.descriptorSetCount = 1;
    allocInfo.pSetLayouts = &setLayout;
    result = vkAllocateDescriptorSets(context->device, &allocInfo, &descriptorSet);
    if (result != VK_SUCCESS) {
        descriptorSet = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate descriptor set: %d", static_cast<int>(result));
        return false;
    }
    return true;
}

// Prefers the most recently released slot and otherwise extends the used range. After registering
// slots 0, 1 and 2 and releasing 1, the next texture gets 1 and the one after it gets 3. The
// returned slot has no descriptor of its own until Update runs.
uint32_t BindlessResourceManager::RegisterTexture(VkImageView imageView, VkSampler sampler)
{
    if (imageView == VK_NULL_HANDLE || sampler == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Invalid texture parameters");
        return kInvalidSlot;
    }
    uint32_t slot = textureHighWater;
    bool fromFreeList = false;
    if (!freeTextureSlots.empty()) {
        slot = freeTextureSlots.back();
        fromFreeList = true;
    }
    // A full table has its high-water mark equal to the table size, so a fresh slot is refused
    // here. Before Initialize the table is empty and every registration ends here too.
    if (slot == kInvalidSlot || slot >= textureSlots.size()) {
        ORVEK_LOG_ERROR(RENDER, "No free texture slots available");
        return kInvalidSlot;
    }
    // Popped after the range check, so a refused registration leaves the free list untouched.
    if (fromFreeList) {
        freeTextureSlots.pop_back();
    }
    textureSlots[slot] = {imageView, sampler, true};
    textureCount += 1;
    // A recycled slot already lies below the mark and leaves it unchanged; a fresh one raises it
    // by one.
    textureHighWater = std::max(textureHighWater, slot + 1);
    dirty = true;
    ORVEK_LOG_DEBUG(RENDER, "Registered texture at handle %u", slot);
    return slot;
}

// Unknown slots, including kInvalidSlot, and slots already released are ignored. Without the
// occupied test a double release would put the slot on the free list twice and two later textures
// would share it. The high-water mark is not lowered, and the set keeps the old descriptor until
// the next Update.
void BindlessResourceManager::ReleaseTexture(uint32_t slot)
{
    if (slot >= textureHighWater || !textureSlots[slot].occupied) {
        return;
    }
    textureSlots[slot] = {};
    freeTextureSlots.push_back(slot);
    textureCount -= 1;
    dirty = true;
}

// Collects any number of registrations and releases into one rewrite. If the set was made without
// update-after-bind, no pending command buffer may be using it during this call.
void BindlessResourceManager::Update()
{
    if (dirty) {
        RebuildDescriptorSet();
        dirty = false;
    }
}

// Writes both tables from element 0 up to their high-water marks, not just the slots that changed.
// Without a set or any slot ever used there is nothing to write.
void BindlessResourceManager::RebuildDescriptorSet()
{
    if (descriptorSet == VK_NULL_HANDLE || (textureHighWater == 0 && bufferHighWater == 0)) {
        return;
    }
    std::vector<VkWriteDescriptorSet> writes;
    // The write structs hold pointers into these vectors, so they must stay alive and unmoved
    // until vkUpdateDescriptorSets returns.
    std::vector<VkDescriptorImageInfo> imageInfos;
    std::vector<VkDescriptorBufferInfo> bufferInfos;

    // A released slot below the high-water mark still gets a valid descriptor (the first live texture), so
    // the set stays valid without partially bound descriptors and never points at a destroyed view.
    const BindlessTextureSlot* standIn = nullptr;
    for (uint32_t i = 0; i < textureHighWater; ++i) {
        if (textureSlots[i].occupied) {
            standIn = &textureSlots[i];
            break;
        }
    }
    // With slots 0 and 2 released and 1 live, all three elements receive the descriptor of slot 1.
    // With no live texture there is nothing to fill in, and the texture binding is not written.
    if (standIn != nullptr) {
        imageInfos.reserve(textureHighWater);
        for (uint32_t i = 0; i < textureHighWater; ++i) {
            const BindlessTextureSlot& slot = textureSlots[i].occupied ? textureSlots[i] : *standIn;
            // Declares the layout the images must be in when a shader samples them through this
            // set.
            imageInfos.push_back({slot.sampler, slot.imageView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
        }
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = descriptorSet;
        write.dstBinding = BINDLESS_BINDING_TEXTURES;
        write.dstArrayElement = 0;
        write.descriptorCount = textureHighWater;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        // The pointer is taken after the vector has been filled, so no later growth can invalidate
        // it.
        write.pImageInfo = imageInfos.data();
        writes.push_back(write);
    }
    if (bufferHighWater > 0) {
        bufferInfos.reserve(bufferHighWater);
        for (uint32_t i = 0; i < bufferHighWater; ++i) {
            bufferInfos.push_back({bufferSlots[i].buffer, 0, VK_WHOLE_SIZE});
        }
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = descriptorSet;
        write.dstBinding = BINDLESS_BINDING_BUFFERS;
        write.descriptorCount = bufferHighWater;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        write.pBufferInfo = bufferInfos.data();
        writes.push_back(write);
    }
    if (!writes.empty()) {
        vkUpdateDescriptorSets(context->device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    }
    ORVEK_LOG_DEBUG(RENDER, "Rebuilt bindless descriptor set (%u textures, %u buffers)", textureCount, bufferCount);
}

} // namespace Orvek::Renderer
