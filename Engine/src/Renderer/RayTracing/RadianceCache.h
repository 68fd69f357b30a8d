#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "Renderer/RayTracing/RTComputePipeline.h"
#include "Renderer/Vulkan/VulkanImage.h"

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;

/// The tile grid of a render size: tiles of tileSize pixels, rounded up on each axis, with the bytes of the
/// tile records (32 each) and of the stale mask (one bit per tile in 32-bit words).
struct RadianceCacheGrid {
    uint32_t tilesAcross = 0;
    uint32_t tilesDown = 0;
    uint64_t tileBytes = 0;
    uint64_t staleMaskBytes = 0;
};
/// A tile size of 0 counts as 1.
RadianceCacheGrid RadianceCacheGridFor(uint32_t width, uint32_t height, uint32_t tileSize);

struct RadianceCacheUpdatePush {
    uint32_t tileSize;
    uint32_t tilesAcross;
    uint32_t tilesDown;
    float maxAge;
    float depthThreshold;
    float normalThreshold;
    float hysteresis;
    uint32_t invalidateAll; ///< 1 or 0
};
struct RadianceCacheReadPush {
    uint32_t tileSize;
    uint32_t tilesAcross;
    uint32_t tilesDown;
    float depthThreshold;
    float normalThreshold;
};
static_assert(sizeof(RadianceCacheUpdatePush) == 32 && sizeof(RadianceCacheReadPush) == 20);

/// A screen-space cache of indirect light: one 32-byte record and one stale bit per square tile, refreshed by an
/// update pass and resolved into a screen-sized R16G16B16A16_SFLOAT image by a read pass, both on the shared
/// ray-tracing set (bindings 21 to 23, written by the owner of the set). The buffers and the tile grid are fixed
/// at Initialize; a later tile size changes only what is pushed.
class RadianceCache {
public:
    explicit RadianceCache(VulkanContext* context);
    ~RadianceCache();
    RadianceCache(const RadianceCache&) = delete;
    RadianceCache& operator=(const RadianceCache&) = delete;

    /// Tile and stale-mask buffers, the output image and both pipelines; false (logged, everything released)
    /// without the tile buffer, the image or a pipeline. A second call changes nothing.
    bool Initialize(uint32_t width, uint32_t height, VkDescriptorSetLayout sharedLayout);
    /// The update pass over the tile grid; clears the invalidate request. Nothing when not initialised or disabled.
    void DispatchUpdate(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, uint32_t frameIndex);
    /// The read pass over every pixel. Nothing when not initialised or disabled.
    void DispatchRead(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, uint32_t frameIndex);
    /// The next update refreshes every tile.
    void InvalidateAll() { m_InvalidateAll = true; }
    void Shutdown();

    /// What the next update and read push.
    RadianceCacheUpdatePush UpdatePush() const;
    RadianceCacheReadPush ReadPush() const;

    bool enabled = false;
    uint32_t tileSize = 32; ///< pixels
    float maxAge = 8.0f;
    float depthThreshold = 0.1f;
    float normalThreshold = 0.85f;
    bool excludeDirectional = true;
    float hysteresis = 0.9f;

    bool IsInitialized() const { return m_Initialized; }
    bool IsInvalidatePending() const { return m_InvalidateAll; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    const RadianceCacheGrid& GetGrid() const { return m_Grid; }
    const VulkanBuffer* GetTileBuffer() const { return m_Tiles.get(); }
    const VulkanBuffer* GetStaleMaskBuffer() const { return m_StaleMask.get(); }
    VkImage GetOutputImage() const { return m_Output.GetImage(); }
    VkImageView GetOutputView() const { return m_Output.GetView(); }

private:
    bool CreateResources();
    void Release();

    VulkanContext* m_Context;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    RadianceCacheGrid m_Grid;
    RTComputePipeline m_Update;
    RTComputePipeline m_Read;
    std::unique_ptr<VulkanBuffer> m_Tiles;
    std::unique_ptr<VulkanBuffer> m_StaleMask;
    VulkanImage m_Output;
    bool m_Initialized = false;
    bool m_InvalidateAll = false;
};

/// An output image of the caches: width x height R16G16B16A16_SFLOAT, sampled and storage (and cleared once by
/// the set's owner). False on failure with nothing kept; a failed memory or view step is logged as owner's, the
/// caller names the image itself.
bool CreateCacheOutputImage(VulkanImage& image, uint32_t width, uint32_t height, const char* owner);

} // namespace Orvek::Renderer
