#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "Renderer/RayTracing/RTComputePipeline.h"
#include "Renderer/Vulkan/VulkanImage.h"

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;

struct SurfelPlacementPush {
    float cameraPosition[3];
    float zero;
    float cameraRadius;
    float surfelRadius;
    float maxAge;
    uint32_t maxSurfels;
    uint32_t frameIndex;
    float normalThreshold;
    uint32_t width;
    uint32_t height;
};
struct SurfelUpdatePush {
    float cameraPosition[3];
    float zero;
    float cameraRadius;
    float maxAge;
    float updateFraction;
    uint32_t maxSurfels;
    uint32_t frameIndex;
    uint32_t raysPerSurfel;
    float blend; ///< 0.9
    uint32_t pad;
};
struct SurfelLookupPush {
    float blendWeight;
    float surfelRadius;
    float normalThreshold;
    uint32_t maxSurfels;
    uint32_t gridSize; ///< 512
    uint32_t width;
    uint32_t height;
    uint32_t pad;
};
static_assert(sizeof(SurfelPlacementPush) == 48 && sizeof(SurfelUpdatePush) == 48 && sizeof(SurfelLookupPush) == 32);

/// A cache of indirect light on up to maximum-surfels surfels (48-byte records) around the camera, with a counter
/// block: new surfels are placed from the screen every placementInterval frames, a fraction of them is updated
/// each frame and a lookup pass resolves them into a screen-sized R16G16B16A16_SFLOAT image; all on the shared
/// ray-tracing set (bindings 24 to 26, written by the owner of the set). The buffers are sized at Initialize and
/// every pass keeps within that capacity whatever the settings say later.
class SurfelRadianceCache {
public:
    explicit SurfelRadianceCache(VulkanContext* context);
    ~SurfelRadianceCache();
    SurfelRadianceCache(const SurfelRadianceCache&) = delete;
    SurfelRadianceCache& operator=(const SurfelRadianceCache&) = delete;

    /// Surfel and counter buffers, the output image and the three pipelines; false (logged, everything released)
    /// without the surfel buffer, the image or a pipeline. A second call changes nothing.
    bool Initialize(uint32_t width, uint32_t height, VkDescriptorSetLayout sharedLayout);
    /// One group per 128 x 128 screen tile, on frames that are a multiple of the placement interval.
    void DispatchPlacement(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, const float cameraPosition[3],
                           uint32_t frameIndex);
    /// UpdateGroupCount() groups of 64 surfels.
    void DispatchUpdate(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, const float cameraPosition[3],
                        uint32_t frameIndex);
    void DispatchLookup(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, uint32_t frameIndex);
    /// Forgets every surfel: the next placement starts over.
    void InvalidateAll();
    void Shutdown();

    /// Whether frameIndex places surfels; an interval of 0 counts as 1.
    bool PlacesOn(uint32_t frameIndex) const;
    /// The surfels the passes may touch: the maximum asked for, at most the capacity made at Initialize.
    uint32_t ActiveSurfels() const;
    /// Groups of the update: ActiveSurfels() x the fraction (within [0, 1]) surfels, 64 a group.
    uint32_t UpdateGroupCount() const { return UpdateGroupsFor(ActiveSurfels(), updateFraction); }
    /// Groups for surfels x fraction surfels, whole surfels only; a NaN fraction is 0, one above 1 is 1.
    static uint32_t UpdateGroupsFor(uint32_t surfels, float fraction);
    /// Placement groups across and down: one per 128 x 128-pixel screen tile.
    static uint32_t PlacementGroupsFor(uint32_t pixels) { return (pixels + kPlacementTile - 1) / kPlacementTile; }
    SurfelPlacementPush PlacementPush(const float cameraPosition[3], uint32_t frameIndex) const;
    SurfelUpdatePush UpdatePush(const float cameraPosition[3], uint32_t frameIndex) const;
    SurfelLookupPush LookupPush() const;

    bool enabled = false;
    uint32_t maxSurfels = 65536;
    float surfelRadius = 0.5f;
    float updateFraction = 0.125f;
    float maxAge = 32.0f;
    bool excludeDirectional = true;
    float cameraRadius = 50.0f;
    float blendWeight = 0.5f;
    float normalThreshold = 0.7f;
    uint32_t placementInterval = 4; ///< frames
    uint32_t raysPerSurfel = 2;

    bool IsInitialized() const { return m_Initialized; }
    bool IsResetPending() const { return m_ResetRequest; }
    uint32_t GetSurfelCount() const { return m_SurfelCount; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    const VulkanBuffer* GetSurfelBuffer() const { return m_Surfels.get(); }
    const VulkanBuffer* GetCounterBuffer() const { return m_Counter.get(); }
    VkImage GetOutputImage() const { return m_Output.GetImage(); }
    VkImageView GetOutputView() const { return m_Output.GetView(); }

    static constexpr uint32_t kSurfelBytes = 48;
    static constexpr uint32_t kCounterBytes = 16;
    static constexpr uint32_t kPlacementTile = 128; ///< pixels a placement group covers on each axis
    static constexpr uint32_t kUpdateGroup = 64;    ///< surfels an update group covers

private:
    bool CreateResources();
    void Release();

    VulkanContext* m_Context;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    RTComputePipeline m_Placement;
    RTComputePipeline m_Update;
    RTComputePipeline m_Lookup;
    std::unique_ptr<VulkanBuffer> m_Surfels;
    std::unique_ptr<VulkanBuffer> m_Counter;
    VulkanImage m_Output;
    uint32_t m_Capacity = 0; ///< surfels the buffer holds
    uint32_t m_SurfelCount = 0;
    bool m_Initialized = false;
    bool m_ResetRequest = false;
};

} // namespace Orvek::Renderer
