#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "Renderer/RayTracing/RTFrameData.h"
#include "Renderer/Vulkan/FramesInFlight.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {
class VulkanBuffer;
class VulkanContext;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class RTTracedScene;

/// What the owner of the shared set hands it to write a frame's set; each null entry is written with the
/// placeholder of its kind (the 1x1 image, general layout, or the 256-byte buffer).
struct RTSetContents {
    VkAccelerationStructureKHR topLevel = VK_NULL_HANDLE;
    VkImageView depth = VK_NULL_HANDLE; ///< read in the depth-stencil read-only layout
    VkImageView accumulation = VK_NULL_HANDLE;
    VkImageView shadows = VK_NULL_HANDLE;
    VkImageView reflections = VK_NULL_HANDLE;
    VkImageView ambientOcclusion = VK_NULL_HANDLE;
    VkImageView globalIllumination = VK_NULL_HANDLE;
    VkImageView translucency = VK_NULL_HANDLE;
    VkImageView caustics = VK_NULL_HANDLE;
    VkImageView radianceCache = VK_NULL_HANDLE;
    VkImageView surfelCache = VK_NULL_HANDLE;
    const Renderer::VulkanBuffer* reservoirs = nullptr;
    const Renderer::VulkanBuffer* previousReservoirs = nullptr;
    const Renderer::VulkanBuffer* radianceTiles = nullptr;
    const Renderer::VulkanBuffer* radianceStaleMask = nullptr;
    const Renderer::VulkanBuffer* surfels = nullptr;
    const Renderer::VulkanBuffer* surfelCounter = nullptr;
    // The frame's own buffers: the shared set fills these itself from its frame slot.
    const Renderer::VulkanBuffer* materials = nullptr;
    const Renderer::VulkanBuffer* light = nullptr;
    const Renderer::VulkanBuffer* neeLights = nullptr;
    const Renderer::VulkanBuffer* probes = nullptr;
    const Renderer::VulkanBuffer* simplifiedMaterials = nullptr;
};

/// One binding of the shared set: its shader name, number, type, stages and what fills it. A row with neither
/// an image nor a buffer source always holds the placeholder; binding 0 is the top-level structure.
struct RTBindingRow {
    const char* name;
    uint32_t binding;
    VkDescriptorType type;
    VkShaderStageFlags stages;
    VkImageView RTSetContents::*image = nullptr;
    const Renderer::VulkanBuffer* RTSetContents::*buffer = nullptr;
};

/// Entries a traced material buffer holds for minimum: the current capacity while it is enough, else the larger
/// of minimum and twice the capacity (4096 for a first buffer).
uint32_t RTMaterialCapacityFor(uint32_t capacity, uint32_t minimum);

/// The shared set's rows, in binding order: 0 to 26, and 27 for the light hierarchy the reservoir passes declare.
std::span<const RTBindingRow> RTBindingRows();

/// The set every traced pass binds: its layout from the rows, one set per frame in flight with the buffers that
/// frame writes (light block, NEE lights, probe list, materials), and the placeholders that keep every binding
/// valid. Made in two steps so the traced passes can be made on the layout before the buffers exist.
class RTSharedSet {
public:
    explicit RTSharedSet(Renderer::VulkanContext* context);
    ~RTSharedSet();
    RTSharedSet(const RTSharedSet&) = delete;
    RTSharedSet& operator=(const RTSharedSet&) = delete;

    /// The layout, the pool and the sets; false (logged, nothing kept) on failure.
    bool CreateLayout();
    /// The placeholders and each frame's buffers; false (logged) when any the set cannot do without is missing.
    bool CreateResources();
    /// Releases everything.
    void Release();

    /// Grows frame's material buffers to hold minimum entries; a failed one is logged and left absent.
    void EnsureMaterialCapacity(uint32_t frame, uint32_t minimum);
    /// The scene's materials into frame's buffers, grown to hold them first; only the records that changed since
    /// the buffers were last written, unless they were made since.
    void UploadMaterials(uint32_t frame, const RTTracedScene& scene);
    /// Writes every row of frame's set; needs CreateResources.
    void Write(uint32_t frame, const RTSetContents& contents);
    /// The frame's light block (binding 13) and its lights for next-event estimation (16).
    void WriteFrameBlock(uint32_t frame, const Renderer::LightData& block, std::span<const Renderer::RTLight> lights);
    /// Binding 0 alone: the frame's top-level structure is rebuilt each frame.
    void WriteTopLevel(uint32_t frame, VkAccelerationStructureKHR topLevel) const;

    VkDescriptorSetLayout GetLayout() const { return m_Layout.Get(); }
    VkDescriptorSet GetSet(uint32_t frame) const { return frame < m_Frames.size() ? m_Frames[frame].set : nullptr; }
    /// Whether frame's set holds every binding, written with depth as its depth view.
    bool IsWritten(uint32_t frame) const { return frame < m_Frames.size() && m_Frames[frame].written; }
    bool IsWrittenWith(uint32_t frame, VkImageView depth) const
    {
        return IsWritten(frame) && m_Frames[frame].depthView == depth;
    }
    uint32_t GetMaterialCapacity(uint32_t frame) const
    {
        return frame < m_Frames.size() ? m_Frames[frame].materialCapacity : 0;
    }
    uint32_t GetSimplifiedCapacity(uint32_t frame) const
    {
        return frame < m_Frames.size() ? m_Frames[frame].simplifiedCapacity : 0;
    }
    /// The frame's mapped buffers; null when absent.
    Renderer::VulkanBuffer* GetLightBuffer(uint32_t frame) const;
    Renderer::VulkanBuffer* GetNEEBuffer(uint32_t frame) const;
    Renderer::VulkanBuffer* GetProbeBuffer(uint32_t frame) const;
    Renderer::VulkanBuffer* GetMaterialBuffer(uint32_t frame) const;
    Renderer::VulkanBuffer* GetSimplifiedBuffer(uint32_t frame) const;
    VkImage GetPlaceholderImage() const { return m_DummyImage.GetImage(); }
    VkImageView GetPlaceholderView() const { return m_DummyImage.GetView(); }

    static constexpr uint64_t kNEEBufferSize = uint64_t{Renderer::kMaxRTLights} * sizeof(Renderer::RTLight);
    static constexpr uint64_t kSDFBufferSize = 16 + 256 * 48;
    static constexpr uint64_t kDummyBufferSize = 256;
    static constexpr uint32_t kInitialMaterialEntries = 4096;

private:
    /// Everything one frame in flight writes: a frame never changes what the one before it still reads.
    struct FrameSlot {
        VkDescriptorSet set = VK_NULL_HANDLE;
        std::unique_ptr<Renderer::VulkanBuffer> light;
        std::unique_ptr<Renderer::VulkanBuffer> nee;
        std::unique_ptr<Renderer::VulkanBuffer> sdf;
        std::unique_ptr<Renderer::VulkanBuffer> material;
        std::unique_ptr<Renderer::VulkanBuffer> simplified;
        uint32_t materialCapacity = 0;
        uint32_t simplifiedCapacity = 0;
        uint64_t materialsOf = 0; ///< the traced scene's build whose records the material buffers hold; 0: none
        bool written = false;
        VkImageView depthView = VK_NULL_HANDLE; ///< the depth the set was written with
    };

    bool EnsureMaterialBuffer(FrameSlot& slot, uint32_t minimum);
    bool EnsureSimplifiedMaterialBuffer(FrameSlot& slot, uint32_t minimum);
    /// Grows one of slot's material buffers to hold minimum entries of entryBytes; a failed one is logged and left
    /// absent.
    bool GrowMaterialBuffer(FrameSlot& slot, std::unique_ptr<Renderer::VulkanBuffer>& buffer, uint32_t& capacity,
                            uint32_t minimum, uint64_t entryBytes, const char* name);

    Renderer::VulkanContext* m_Context;
    Renderer::VulkanOwned<VkDescriptorSetLayout> m_Layout;
    Renderer::VulkanOwned<VkDescriptorPool> m_Pool;
    std::array<FrameSlot, Renderer::kFramesInFlight> m_Frames;
    Renderer::VulkanImage m_DummyImage;
    Renderer::VulkanSampler m_DummySampler;
    std::unique_ptr<Renderer::VulkanBuffer> m_DummyBuffer;
};

} // namespace Orvek::ECS
