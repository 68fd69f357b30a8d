/*
 * Packs a frame's bone matrices into a mapped storage buffer and supplies descriptor sets that
 * show one entity's block. Each frame starts with BeginFrame, which picks the buffer and resets
 * the write position; Upload then appends blocks, and OffsetOf and SetFor serve the draws. The
 * write position, mapped pointer and stamp belong to the frame begun last, so blocks of earlier
 * frames are no longer found. When room or sets run out, the calls return kNoBones or the source
 * set instead of failing.
 */
#include "ECS/Systems/BoneArena.h"

#include <algorithm>
#include <cstring>

#include "ECS/Systems/Passes/PassRecording.h"
#include "Logging/Logger.h"
#include "Math/Matrix4.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "scene_bindings.h"

namespace Orvek::ECS {

namespace {
constexpr uint32_t kSetsPerFrame = 512;
// The ray-tracing bindings are not read by the skinned shaders.
constexpr uint32_t kCopiedBindings = SCENE_BINDING_COUNT_WITHOUT_RT;
constexpr uint64_t kMatrixBytes = sizeof(Math::Matrix4);
constexpr uint64_t kWindowBytes = BoneArena::kWindowMatrices * kMatrixBytes;

// Integer division makes this work for alignments that are not powers of two as well; 100 aligned
// to 64 gives 163 / 64 * 64 = 128. The alignment must not be 0.
uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }
} // namespace

static_assert(sizeof(Math::Matrix4) == 64, "bones are uploaded as mat4");

BoneArena::~BoneArena() { Release(); }

bool BoneArena::Create(Renderer::VulkanContext* context, uint32_t framesInFlight, uint64_t capacityMatrices)
{
    Release();
    m_Context = context;
    if (context == nullptr || framesInFlight == 0) {
        return false;
    }
    const uint64_t alignment = context->deviceProperties.limits.minStorageBufferOffsetAlignment;
    m_Alignment = std::max<uint64_t>(alignment, 16);
    m_CapacityMatrices = capacityMatrices;
    m_SetCopies.Initialize(context, kSetsPerFrame, MainSetPoolSizes());
    m_Buffers.resize(framesInFlight);
    for (uint32_t frame = 0; frame < framesInFlight; ++frame) {
        if (!MakeCopy(frame)) {
            Release();
            return false;
        }
    }
    return true;
}

uint64_t BoneArena::BufferBytes() const
{
    // For 1000 matrices at an alignment of 256 this is 65536 + 64000 + 65536 = 195072 bytes.
    return kWindowBytes + AlignUp(m_CapacityMatrices * kMatrixBytes, m_Alignment) + kWindowBytes;
}

bool BoneArena::MakeCopy(uint32_t frame)
{
    const uint64_t size = BufferBytes();
    auto buffer = std::make_unique<Renderer::VulkanBuffer>(m_Context);
    if (!buffer->Create(size, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true) || buffer->Map() == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "BoneArena: Failed to create a bone buffer of %llu bytes",
                        static_cast<unsigned long long>(size));
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(buffer->Map());
    std::memset(bytes, 0, size);
    const Math::Matrix4 identity = Math::Matrix4::Identity();
    for (uint32_t i = 0; i < kWindowMatrices; ++i) {
        std::memcpy(bytes + i * kMatrixBytes, &identity, kMatrixBytes);
    }
    // Reached only once the new buffer is mapped and filled, so a failure above leaves the frame's
    // old one in place. The old one is dropped here, so the GPU must be done with it.
    m_Buffers[frame] = std::move(buffer);
    return true;
}

void BoneArena::Release()
{
    m_SetCopies.Release();
    m_FrameSets.clear();
    m_Buffers.clear();
    // It pointed into a buffer that is now gone; null makes Upload return kNoBones until a
    // BeginFrame succeeds in finding a buffer.
    m_Mapped = nullptr;
    m_Used = 0;
    m_Slots.clear();
}

bool BoneArena::BeginFrame(uint32_t frame, uint64_t neededMatrices)
{
    m_Mapped = nullptr;
    // Blocks start after the identities, so no upload is ever given offset 0, which stands for
    // them.
    m_Used = kWindowBytes;
    // Makes all earlier slots stale at once, without clearing m_Slots.
    ++m_Stamp;
    // The frame's fence was waited on: the sets its last recording bound are free again.
    m_SetCopies.BeginFrame(frame);
    m_FrameSets.clear();
    if (frame >= m_Buffers.size() || !m_Buffers[frame]) {
        return false;
    }
    m_Frame = frame;
    // Each block is rounded up to the offset alignment: room for that slack too.
    const uint64_t required = neededMatrices * (1 + m_Alignment / kMatrixBytes);
    // At an alignment of 256 each matrix is counted as 1 + 256 / 64 = 5, so 100 matrices require
    // 500; a capacity of 300 then becomes max(600, 500) = 600.
    if (required > m_CapacityMatrices) {
        m_CapacityMatrices = std::max(m_CapacityMatrices * 2, required);
    }
    bool grew = false;
    // The other frames' copies grow when they begin, after their last reader has finished. A failed
    // copy (logged) keeps the old one: Upload checks the room of the copy it writes.
    if (m_Buffers[frame]->GetSize() < BufferBytes()) {
        grew = MakeCopy(frame);
    }
    m_Mapped = static_cast<uint8_t*>(m_Buffers[frame]->Map());
    return grew;
}

uint32_t BoneArena::Upload(Entity entity, const Math::Matrix4* matrices, size_t count)
{
    if (m_Mapped == nullptr || matrices == nullptr || count == 0) {
        return kNoBones;
    }
    const size_t copied = std::min<size_t>(count, kWindowMatrices);
    const uint64_t bytes = copied * kMatrixBytes;
    const uint64_t offset = m_Used;
    const uint64_t size = m_Buffers[m_Frame]->GetSize();
    // The binding shows a full window even for a short block, so a whole window must fit from the
    // offset, not just the copied bytes.
    if (offset + kWindowBytes > size || offset + bytes > size || offset > UINT32_MAX) {
        if (!m_LoggedFull) {
            ORVEK_LOG_WARN(RENDER, "BoneArena: no room for more bones this frame; later entities draw unskinned");
            m_LoggedFull = true;
        }
        return kNoBones;
    }
    std::memcpy(m_Mapped + offset, matrices, bytes);
    // Three matrices at 65536 end at 65728; with an alignment of 256 the next block starts at
    // 65792.
    m_Used = AlignUp(offset + bytes, m_Alignment);
    const uint32_t index = EntityIndex(entity);
    if (index >= m_Slots.size()) {
        m_Slots.resize(static_cast<size_t>(index) + 1);
    }
    m_Slots[index] = {entity, static_cast<uint32_t>(offset), m_Stamp};
    return static_cast<uint32_t>(offset);
}

uint32_t BoneArena::OffsetOf(Entity entity) const
{
    const uint32_t index = EntityIndex(entity);
    if (index >= m_Slots.size()) {
        return kNoBones;
    }
    const Slot& slot = m_Slots[index];
    // Comparing the whole entity, not just its index, keeps another entity that shares the index
    // from getting these bones.
    return slot.entity == entity && slot.stamp == m_Stamp ? slot.offset : kNoBones;
}

VkDescriptorBufferInfo BoneArena::Descriptor(uint32_t frame) const
{
    if (frame >= m_Buffers.size() || !m_Buffers[frame]) {
        // The null buffer tells WriteBinding and SetFor that there is nothing to bind.
        return {VK_NULL_HANDLE, 0, kWindowBytes};
    }
    return {m_Buffers[frame]->GetBuffer(), 0, kWindowBytes};
}

void BoneArena::WriteBinding(VkDescriptorSet set, uint32_t frame) const
{
    const VkDescriptorBufferInfo info = Descriptor(frame);
    if (set == VK_NULL_HANDLE || info.buffer == VK_NULL_HANDLE || m_Context == nullptr) {
        return;
    }
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = SCENE_BINDING_BONES;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &info;
    vkUpdateDescriptorSets(m_Context->device, 1, &write, 0, nullptr);
}

VkDescriptorSet BoneArena::SetFor(VkDescriptorSet source, VkDescriptorSetLayout layout, uint32_t offset)
{
    if (offset == kIdentityOffset || offset == kNoBones || source == VK_NULL_HANDLE) {
        return source;
    }
    // Several draws with the same source and offset share one copy, which saves sets from the
    // frame's limited number.
    for (const BoneSet& made : m_FrameSets) {
        if (made.source == source && made.offset == offset) {
            return made.set;
        }
    }
    VkDescriptorBufferInfo bones = Descriptor(m_Frame);
    if (bones.buffer == VK_NULL_HANDLE) {
        return source;
    }
    // The range stays a full window, which Upload has checked for the offsets it returns.
    bones.offset = offset;
    // The set may already be bound by earlier draws of this command buffer, so the bones get a copy of it.
    Renderer::FrameDescriptorSetCopies::Outcome outcome{};
    const VkDescriptorSet set =
        m_SetCopies.Copy(source, layout, kCopiedBindings, {}, {}, outcome, SCENE_BINDING_BONES, &bones);
    if (set == VK_NULL_HANDLE) {
        if (!m_LoggedNoSet) {
            ORVEK_LOG_WARN(RENDER, "BoneArena: more than %u skinned draw sets in a frame; later ones draw unskinned",
                           kSetsPerFrame);
            m_LoggedNoSet = true;
        }
        // The failure is not stored in m_FrameSets, so a later call tries the copy again.
        return source;
    }
    m_FrameSets.push_back({source, offset, set});
    return set;
}

} // namespace Orvek::ECS
