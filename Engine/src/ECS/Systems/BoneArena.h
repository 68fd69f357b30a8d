#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ECS/Entity.h"
#include "Renderer/Vulkan/FrameDescriptorSetCopies.h"

namespace Orvek::Math {
struct Matrix4;
}

namespace Orvek::Renderer {
class VulkanBuffer;
class VulkanContext;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

/// The bone matrices of every skinned entity of a frame, packed into one host-visible buffer per frame in
/// flight, so a frame never writes the copy the previous frame may still read. The main sets show offset 0 at
/// the bones binding, which holds identities for unskinned draws; a skinned draw binds a copy of its set that
/// shows its own matrices there (the binding's dynamic offset belongs to the material records), made once per
/// frame for each set and offset.
class BoneArena {
public:
    /// Matrices one draw sees from its offset; a skeleton with more bones uploads its first ones.
    static constexpr uint32_t kWindowMatrices = 1024;
    static constexpr uint32_t kIdentityOffset = 0;
    /// OffsetOf for an entity without bones this frame.
    static constexpr uint32_t kNoBones = UINT32_MAX;

    BoneArena() = default;
    ~BoneArena();
    BoneArena(const BoneArena&) = delete;
    BoneArena& operator=(const BoneArena&) = delete;

    /// One buffer per frame in flight with room for capacityMatrices beside the identities. False (logged)
    /// leaves no buffers.
    bool Create(Renderer::VulkanContext* context, uint32_t framesInFlight, uint64_t capacityMatrices);
    void Release();

    /// Starts filling frame's copy (its last reader has finished) for about neededMatrices matrices. Returns
    /// true when the copy was made again, larger: the sets of this frame must be pointed at it (WriteBinding).
    bool BeginFrame(uint32_t frame, uint64_t neededMatrices);
    /// Copies count matrices (at most the window) for entity; their offset, or kNoBones when there is no room.
    uint32_t Upload(Entity entity, const Math::Matrix4* matrices, size_t count);
    /// The dynamic offset of the entity's matrices in this frame's copy; kNoBones when it has none.
    uint32_t OffsetOf(Entity entity) const;

    /// The binding's buffer info for frame: its copy and the window at offset 0, the identities.
    VkDescriptorBufferInfo Descriptor(uint32_t frame) const;
    /// A set of layout like source whose bones binding shows the window at offset in this frame's copy:
    /// source itself for the identities, and when no copy can be made (logged once).
    VkDescriptorSet SetFor(VkDescriptorSet source, VkDescriptorSetLayout layout, uint32_t offset);
    /// Points the bones binding of set at frame's copy.
    void WriteBinding(VkDescriptorSet set, uint32_t frame) const;

    uint64_t CapacityMatrices() const { return m_CapacityMatrices; }

private:
    struct Slot {
        Entity entity = kNullEntity;
        uint32_t offset = kNoBones;
        uint64_t stamp = 0;
    };

    /// Identities, the entities' blocks, and a window's tail so the last block's window stays inside.
    uint64_t BufferBytes() const;
    bool MakeCopy(uint32_t frame);

    struct BoneSet {
        VkDescriptorSet source = VK_NULL_HANDLE;
        uint32_t offset = 0;
        VkDescriptorSet set = VK_NULL_HANDLE;
    };

    Renderer::VulkanContext* m_Context = nullptr;
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> m_Buffers;
    Renderer::FrameDescriptorSetCopies m_SetCopies;
    std::vector<BoneSet> m_FrameSets; ///< the copies made this frame
    bool m_LoggedNoSet = false;
    uint64_t m_CapacityMatrices = 0; ///< room for skinned entities, beside the identities and the tail
    uint64_t m_Alignment = 16;       ///< of every offset
    uint32_t m_Frame = 0;
    uint8_t* m_Mapped = nullptr; ///< frame's copy
    uint64_t m_Used = 0;         ///< bytes of frame's copy in use
    uint64_t m_Stamp = 0;        ///< counts frames begun: slots of earlier frames are stale
    std::vector<Slot> m_Slots;   ///< by entity index
    bool m_LoggedFull = false;
};

} // namespace Orvek::ECS
