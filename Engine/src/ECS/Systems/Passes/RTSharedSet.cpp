/*
 * Builds and fills the descriptor set that the traced passes share, with one table of rows driving
 * the layout, the pool sizes and the writes. Each frame in flight has a slot with its own set and
 * mapped buffers, so a slot may be changed only once the GPU has finished with that frame.
 * CreateLayout comes first, then CreateResources, then Write. UploadMaterials can replace a slot's
 * material buffers, so it belongs before Write in a frame; a grown buffer clears the slot's
 * written flag to show that the set must be written again.
 */
#include "ECS/Systems/Passes/RTSharedSet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ECS/Systems/Passes/RTTracedScene.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"

namespace Orvek::ECS {

using Renderer::MaterialSSBO;
using Renderer::RTSimplifiedMaterial;

namespace {

constexpr VkShaderStageFlags kRG = VK_SHADER_STAGE_RAYGEN_BIT_KHR;
constexpr VkShaderStageFlags kCH = VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
constexpr VkShaderStageFlags kC = VK_SHADER_STAGE_COMPUTE_BIT;
constexpr VkDescriptorType kAS = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
constexpr VkDescriptorType kImage = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
constexpr VkDescriptorType kSampled = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
constexpr VkDescriptorType kStorage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
constexpr VkDescriptorType kUniform = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;

using C = RTSetContents;
// The reservoir passes read the lights (16) from compute.
constexpr RTBindingRow kBindingRows[] = {
    {"topLevelAS", 0, kAS, kRG | kCH},
    {"accumulationImage", 1, kImage, kRG | kC, &C::accumulation},
    {"depthTex", 2, kSampled, kRG | kC, &C::depth},
    {"normalTex", 3, kSampled, kRG | kC},
    {"velocityTex", 4, kSampled, kRG | kC},
    {"shadowOutput", 5, kImage, kRG | kC, &C::shadows},
    {"reflectionOutput", 6, kImage, kRG | kC, &C::reflections},
    {"aoOutput", 7, kImage, kRG | kC, &C::ambientOcclusion},
    {"giOutput", 8, kImage, kRG | kC, &C::globalIllumination},
    {"MaterialSSBO", 9, kStorage, kRG | kCH, nullptr, &C::materials},
    {"unused10", 10, kStorage, kRG | kCH},
    {"unused11", 11, kStorage, kRG | kCH},
    {"unused12", 12, kStorage, kRG | kCH},
    {"uLight", 13, kUniform, kRG | kCH | kC, nullptr, &C::light},
    {"translucencyOutput", 14, kImage, kRG | kC, &C::translucency},
    {"causticsOutput", 15, kImage, kRG | kC, &C::caustics},
    {"NEELightBuffer", 16, kStorage, kRG | kCH | kC, nullptr, &C::neeLights},
    {"probeSDF", 17, kStorage, kRG | kCH, nullptr, &C::probes},
    {"simplifiedMaterials", 18, kStorage, kRG | kCH, nullptr, &C::simplifiedMaterials},
    {"ReservoirBuffer", 19, kStorage, kRG | kC, nullptr, &C::reservoirs},
    {"PrevReservoirBuffer", 20, kStorage, kC, nullptr, &C::previousReservoirs},
    {"radianceTiles", 21, kStorage, kC, nullptr, &C::radianceTiles},
    {"radianceStaleMask", 22, kStorage, kRG | kC, nullptr, &C::radianceStaleMask},
    {"radianceOutput", 23, kImage, kC, &C::radianceCache},
    {"surfels", 24, kStorage, kC, nullptr, &C::surfels},
    {"surfelCounter", 25, kStorage, kC, nullptr, &C::surfelCounter},
    {"surfelOutput", 26, kImage, kC, &C::surfelCache},
    {"LightBVHBuffer", 27, kStorage, kC},
};
// The rows are numbered 0 to 27 without a gap, so this is 28 and SetWriter can index its arrays by
// binding number. A gap in the numbering would put the highest binding past their end.
constexpr uint32_t kBindingCount = sizeof(kBindingRows) / sizeof(kBindingRows[0]);

// Returns null only when the buffer cannot be created. One that cannot be mapped is still
// returned, without being zeroed, so a caller that depends on the mapping checks it again.
std::unique_ptr<Renderer::VulkanBuffer> MakeMapped(Renderer::VulkanContext* context, uint64_t size,
                                                   VkBufferUsageFlags usage)
{
    auto buffer = std::make_unique<Renderer::VulkanBuffer>(context);
    if (!buffer->Create(size, usage, true)) {
        return nullptr;
    }
    if (void* mapped = buffer->Map()) {
        std::memset(mapped, 0, static_cast<size_t>(size));
    }
    return buffer;
}

/// The writes of one update of a set, with the info each points at kept beside it.
class SetWriter {
public:
    // The queued writes point into this object's own arrays, so a writer must stay where it is,
    // neither copied nor moved, until Submit has run.
    explicit SetWriter(VkDescriptorSet set) : m_Set(set) {}
    void Image(uint32_t binding, VkDescriptorType type, VkImageView view, VkSampler sampler, VkImageLayout layout)
    {
        m_Images[binding] = {sampler, view, layout};
        Add(binding, type).pImageInfo = &m_Images[binding];
    }
    void Buffer(uint32_t binding, VkDescriptorType type, const Renderer::VulkanBuffer& buffer)
    {
        m_Buffers[binding] = {buffer.GetBuffer(), 0, VK_WHOLE_SIZE};
        Add(binding, type).pBufferInfo = &m_Buffers[binding];
    }
    void Structure(uint32_t binding, VkAccelerationStructureKHR structure)
    {
        // There is room for one structure per writer: a second call would change the handle that
        // the first write points at. The handle is kept as a member because Vulkan reads it
        // through a pointer at Submit.
        m_Structure = structure;
        m_StructureInfo.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR;
        m_StructureInfo.accelerationStructureCount = 1;
        m_StructureInfo.pAccelerationStructures = &m_Structure;
        Add(binding, kAS).pNext = &m_StructureInfo;
    }
    void Submit(VkDevice device) const { vkUpdateDescriptorSets(device, m_Count, m_Writes.data(), 0, nullptr); }
    uint32_t Count() const { return m_Count; }

private:
    VkWriteDescriptorSet& Add(uint32_t binding, VkDescriptorType type)
    {
        // Writes are packed in call order while the image and buffer infos sit at their binding
        // number, so a writer holding only binding 27 still submits a single write. Each binding
        // may be added once per writer, which keeps the count within the array.
        VkWriteDescriptorSet& write = m_Writes[m_Count++];
        write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = m_Set;
        write.dstBinding = binding;
        write.descriptorCount = 1;
        write.descriptorType = type;
        return write;
    }

    VkDescriptorSet m_Set;
    std::array<VkWriteDescriptorSet, kBindingCount> m_Writes{};
    std::array<VkDescriptorImageInfo, kBindingCount> m_Images{};
    std::array<VkDescriptorBufferInfo, kBindingCount> m_Buffers{};
    VkAccelerationStructureKHR m_Structure = VK_NULL_HANDLE;
    VkWriteDescriptorSetAccelerationStructureKHR m_StructureInfo{};
    uint32_t m_Count = 0;
};

} // namespace

uint32_t RTMaterialCapacityFor(uint32_t capacity, uint32_t minimum)
{
    // The test for zero matters when minimum is 0 as well: a first buffer then still gets 4096
    // entries instead of none.
    if (capacity > 0 && capacity >= minimum) {
        return capacity;
    }
    // From 4096 entries, a minimum of 5000 gives 8192 and a minimum of 10000 gives 10000. Doubling
    // keeps a slowly growing scene from making a new buffer at every step.
    return std::max(minimum, capacity == 0 ? RTSharedSet::kInitialMaterialEntries : 2 * capacity);
}

std::span<const RTBindingRow> RTBindingRows() { return kBindingRows; }

RTSharedSet::RTSharedSet(Renderer::VulkanContext* context) : m_Context(context) {}

RTSharedSet::~RTSharedSet() { Release(); }

// Needs only the device, so passes can build their pipelines on the layout before any buffer
// exists. Each failure undoes the steps before it, leaving neither layout, pool nor set handles.
bool RTSharedSet::CreateLayout()
{
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // One set per frame in flight: a frame rewrites its own while the last one may still trace with the other.
    constexpr uint32_t sets = Renderer::kFramesInFlight;
    std::vector<VkDescriptorPoolSize> sizes;
    for (const RTBindingRow& row : kBindingRows) {
        bindings.push_back(Renderer::SetBinding(row.binding, row.type, row.stages));
        // Adds up the pool's descriptors by type, since every set takes one per row. The nine
        // storage image rows, for example, need 18 descriptors when two frames are in flight.
        auto size = std::find_if(sizes.begin(), sizes.end(), [&](const auto& each) { return each.type == row.type; });
        if (size == sizes.end()) {
            sizes.push_back({row.type, sets});
        } else {
            size->descriptorCount += sets;
        }
    }
    m_Layout.Reset(m_Context, Renderer::CreateSetLayout(m_Context->device, bindings));
    if (!m_Layout) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT descriptor set layout");
        return false;
    }
    m_Pool.Reset(m_Context, Renderer::CreateDescriptorPool(m_Context->device, sets, sizes));
    if (!m_Pool) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT descriptor pool");
        m_Layout.Reset();
        return false;
    }
    for (FrameSlot& slot : m_Frames) {
        slot.set = Renderer::AllocateDescriptorSet(m_Context->device, m_Pool.Get(), m_Layout.Get());
        if (slot.set == VK_NULL_HANDLE) {
            ORVEK_LOG_ERROR(RENDER, "Failed to allocate RT descriptor set");
            // Sets allocated before the failure are freed with the pool, so their handles are
            // cleared to keep GetSet from returning a dead one.
            for (FrameSlot& each : m_Frames) {
                each.set = VK_NULL_HANDLE;
            }
            m_Pool.Reset();
            m_Layout.Reset();
            return false;
        }
    }
    return true;
}

// On failure, whatever was already made stays in place until Release.
bool RTSharedSet::CreateResources()
{
    Renderer::ImageDesc image;
    image.format = VK_FORMAT_R8G8B8A8_UNORM;
    // One image stands in for both sampled and storage bindings, hence both usages. Write names it
    // in the general layout, so it has to be in that layout before a traced pass runs.
    image.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (!m_DummyImage.Create(m_Context, image)) {
        switch (m_DummyImage.GetFailedStep()) {
        case Renderer::ImageCreateStep::MemoryType:
        case Renderer::ImageCreateStep::Allocation:
            ORVEK_LOG_ERROR(RENDER, "Failed to allocate RT dummy image memory");
            break;
        case Renderer::ImageCreateStep::Binding: ORVEK_LOG_ERROR(RENDER, "Failed to bind RT dummy image memory"); break;
        case Renderer::ImageCreateStep::View: ORVEK_LOG_ERROR(RENDER, "Failed to create RT dummy image view"); break;
        default: ORVEK_LOG_ERROR(RENDER, "Failed to create RT dummy image"); break;
        }
        return false;
    }
    Renderer::SamplerDesc sampler;
    // Despite its name, this sampler also reads the real depth in Write; clamping makes reads
    // beyond the border return the edge texel.
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.maxLod = 0.0f;
    if (!m_DummySampler.Create(m_Context, sampler)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT dummy sampler");
        return false;
    }
    m_DummyBuffer = std::make_unique<Renderer::VulkanBuffer>(m_Context);
    // The placeholder is made for storage use only and is never filled here, so it cannot stand in
    // for the uniform light block at binding 13. That is one reason a missing light buffer fails
    // the whole method below.
    if (!m_DummyBuffer->Create(kDummyBufferSize, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT dummy buffer");
        m_DummyBuffer.reset();
        return false;
    }
    for (FrameSlot& slot : m_Frames) {
        slot.light = MakeMapped(m_Context, Renderer::kLightDataBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        slot.nee = MakeMapped(m_Context, kNEEBufferSize, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        slot.sdf = MakeMapped(m_Context, kSDFBufferSize, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        if (!slot.light || !slot.nee || !slot.sdf) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create the RT light and probe buffers");
            return false;
        }
        // The results are ignored on purpose of the fallback: a missing material buffer is written
        // as the placeholder, and the next EnsureMaterialCapacity tries to make it again.
        EnsureMaterialBuffer(slot, kInitialMaterialEntries);
        EnsureSimplifiedMaterialBuffer(slot, kInitialMaterialEntries);
    }
    ORVEK_LOG_INFO(RENDER, "RT dummy resources, light UBOs, NEE light SSBOs, material SSBO, simplified material "
                           "SSBO, and SDF SSBO created");
    return true;
}

// The GPU must have finished with every slot, since buffers, sets and placeholders all go at once.
// The destructor runs this too.
void RTSharedSet::Release()
{
    for (FrameSlot& slot : m_Frames) {
        slot.light.reset();
        slot.nee.reset();
        slot.sdf.reset();
        slot.material.reset();
        slot.simplified.reset();
        slot.materialCapacity = slot.simplifiedCapacity = 0;
        slot.materialsOf = 0;
        slot.written = false;
        slot.depthView = VK_NULL_HANDLE;
    }
    m_DummySampler.Destroy();
    m_DummyImage.Destroy();
    m_DummyBuffer.reset();
    for (FrameSlot& slot : m_Frames) {
        // The sets are freed with the pool below, so only their handles need clearing.
        slot.set = VK_NULL_HANDLE;
    }
    m_Pool.Reset();
    m_Layout.Reset();
}

void RTSharedSet::EnsureMaterialCapacity(uint32_t frame, uint32_t minimum)
{
    // A frame index outside the slots is ignored here, whereas UploadMaterials, Write and
    // WriteTopLevel index the slots directly and need a valid one.
    if (frame < m_Frames.size()) {
        EnsureMaterialBuffer(m_Frames[frame], minimum);
        EnsureSimplifiedMaterialBuffer(m_Frames[frame], minimum);
    }
}

bool RTSharedSet::EnsureMaterialBuffer(FrameSlot& slot, uint32_t minimum)
{
    return GrowMaterialBuffer(slot, slot.material, slot.materialCapacity, minimum, sizeof(MaterialSSBO), "material");
}

bool RTSharedSet::EnsureSimplifiedMaterialBuffer(FrameSlot& slot, uint32_t minimum)
{
    return GrowMaterialBuffer(slot, slot.simplified, slot.simplifiedCapacity, minimum, sizeof(RTSimplifiedMaterial),
                              "simplified material");
}

// The buffer and capacity arguments refer to members of slot, so replacing them updates the slot
// itself. Old contents are not copied over; the next UploadMaterials fills the new buffer from the
// scene.
bool RTSharedSet::GrowMaterialBuffer(FrameSlot& slot, std::unique_ptr<Renderer::VulkanBuffer>& buffer,
                                     uint32_t& capacity, uint32_t minimum, uint64_t entryBytes, const char* name)
{
    // A buffer that is large enough keeps its handle, its records and the slot's written flag, so
    // the set stays usable as it is.
    if (buffer && capacity >= minimum) {
        return true;
    }
    const uint32_t grown = RTMaterialCapacityFor(buffer ? capacity : 0, minimum);
    // The slot's frame has finished on the GPU: its old buffer can go at once.
    buffer.reset();
    capacity = 0;
    // The one serial covers both material buffers, so growing either makes the next upload treat
    // both as empty.
    slot.materialsOf = 0; // a new buffer holds no record
    const uint64_t bytes = uint64_t{grown} * entryBytes;
    buffer = MakeMapped(m_Context, bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    // MakeMapped can return a buffer that failed to map, which would be useless here because the
    // records are written through the mapping.
    if (!buffer || buffer->Map() == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT %s SSBO (%u entries)", name, grown);
        buffer.reset();
        return false;
    }
    capacity = grown;
    // The set still names the buffer just replaced, so it must not be bound until Write has run
    // again.
    slot.written = false;
    ORVEK_LOG_INFO(RENDER, "RT %s SSBO created/resized: %u entries (%llu bytes)", name, grown,
                   static_cast<unsigned long long>(bytes));
    return true;
}

void RTSharedSet::UploadMaterials(uint32_t frame, const RTTracedScene& scene)
{
    EnsureMaterialCapacity(frame, scene.MaterialEntries());
    FrameSlot& slot = m_Frames[frame];
    // A failed growth leaves the buffer null, so a non-null one is known to hold all of the
    // scene's entries. The simplified buffer can be missing on its own, in which case the scene
    // receives null and a capacity of 0.
    auto* records = slot.material ? static_cast<MaterialSSBO*>(slot.material->Map()) : nullptr;
    auto* simplified = slot.simplified ? static_cast<RTSimplifiedMaterial*>(slot.simplified->Map()) : nullptr;
    if (records != nullptr) {
        scene.WriteMaterials(records, simplified, slot.simplifiedCapacity, slot.materialsOf);
        // Remembering the build lets the next upload pass it as the last one written. If the
        // simplified buffer was missing this time, making it later resets the serial to 0, so its
        // records are not skipped. Without a records buffer the serial stays as it was.
        slot.materialsOf = scene.BuildSerial();
    }
}

void RTSharedSet::Write(uint32_t frame, const RTSetContents& given)
{
    FrameSlot& slot = m_Frames[frame];
    // The copy lets the slot's own five buffers replace whatever the caller put in those fields,
    // so a set never points at another frame's buffers.
    RTSetContents contents = given;
    contents.materials = slot.material.get();
    contents.light = slot.light.get();
    contents.neeLights = slot.nee.get();
    contents.probes = slot.sdf.get();
    contents.simplifiedMaterials = slot.simplified.get();
    const VkImageView dummy = m_DummyImage.GetView();
    const VkSampler sampler = m_DummySampler.GetSampler();
    SetWriter writer(slot.set);
    for (const RTBindingRow& row : kBindingRows) {
        // Each row names its source as a member pointer into the contents. A row without one, such
        // as normalTex, yields null here and so gets the placeholder.
        const VkImageView view = row.image != nullptr ? contents.*row.image : VK_NULL_HANDLE;
        const Renderer::VulkanBuffer* buffer = row.buffer != nullptr ? contents.*row.buffer : nullptr;
        switch (row.type) {
        case kAS: writer.Structure(row.binding, contents.topLevel); break;
        case kSampled:
            // Only the depth is sampled from a source of its own.
            if (view != VK_NULL_HANDLE) {
                writer.Image(row.binding, row.type, view, sampler, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
            } else {
                writer.Image(row.binding, row.type, dummy, sampler, VK_IMAGE_LAYOUT_GENERAL);
            }
            break;
        case kImage:
            // Storage images are accessed without a sampler, so none is given.
            writer.Image(row.binding, row.type, view != VK_NULL_HANDLE ? view : dummy, VK_NULL_HANDLE,
                         VK_IMAGE_LAYOUT_GENERAL);
            break;
        // Takes the storage and uniform rows alike. The light block always has a real buffer after
        // a successful CreateResources, so the placeholder only reaches storage bindings.
        default: writer.Buffer(row.binding, row.type, buffer != nullptr ? *buffer : *m_DummyBuffer); break;
        }
    }
    writer.Submit(m_Context->device);
    slot.written = true;
    // Only the depth view is remembered, which lets IsWrittenWith notice a replaced depth image.
    // After any other view or buffer changes, the owner has to call Write itself.
    slot.depthView = contents.depth;
    ORVEK_LOG_INFO(RENDER, "RT descriptor set written (all %u bindings)", writer.Count());
}

// Replaces one descriptor and leaves the others as Write left them; the written flag is not
// touched, so this does not stand in for a full Write. The set must not be in use by pending GPU
// work.
void RTSharedSet::WriteTopLevel(uint32_t frame, VkAccelerationStructureKHR topLevel) const
{
    SetWriter writer(m_Frames[frame].set);
    writer.Structure(0, topLevel);
    writer.Submit(m_Context->device);
}

void RTSharedSet::WriteFrameBlock(uint32_t frame, const Renderer::LightData& block,
                                  std::span<const Renderer::RTLight> lights)
{
    Renderer::VulkanBuffer* light = GetLightBuffer(frame);
    if (void* mapped = light != nullptr ? light->Map() : nullptr) {
        std::memcpy(mapped, &block, sizeof(block));
    }
    Renderer::VulkanBuffer* nee = GetNEEBuffer(frame);
    void* mapped = nee != nullptr ? nee->Map() : nullptr;
    // The buffer has room for kMaxRTLights lights, the most the span may carry. An empty span
    // copies nothing and leaves earlier entries in place, so the buffer's contents do not tell how
    // many lights are current.
    if (mapped != nullptr && !lights.empty()) {
        std::memcpy(mapped, lights.data(), lights.size() * sizeof(Renderer::RTLight));
    }
}

Renderer::VulkanBuffer* RTSharedSet::GetLightBuffer(uint32_t frame) const
{
    // Null means either a frame index outside the slots or a buffer that does not exist, so
    // WriteFrameBlock needs just one check before it maps.
    return frame < m_Frames.size() ? m_Frames[frame].light.get() : nullptr;
}

Renderer::VulkanBuffer* RTSharedSet::GetNEEBuffer(uint32_t frame) const
{
    return frame < m_Frames.size() ? m_Frames[frame].nee.get() : nullptr;
}

Renderer::VulkanBuffer* RTSharedSet::GetProbeBuffer(uint32_t frame) const
{
    return frame < m_Frames.size() ? m_Frames[frame].sdf.get() : nullptr;
}

Renderer::VulkanBuffer* RTSharedSet::GetMaterialBuffer(uint32_t frame) const
{
    return frame < m_Frames.size() ? m_Frames[frame].material.get() : nullptr;
}

Renderer::VulkanBuffer* RTSharedSet::GetSimplifiedBuffer(uint32_t frame) const
{
    // Can be null while GetMaterialBuffer is not, because the two buffers are grown separately and
    // either may fail alone.
    return frame < m_Frames.size() ? m_Frames[frame].simplified.get() : nullptr;
}

} // namespace Orvek::ECS
