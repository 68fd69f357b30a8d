/*
 * Keeps indirect light in a buffer of screen tiles and resolves it to a full-size image with two
 * compute passes. Initialize fixes the grid, then makes the buffers, the image and the pipelines,
 * undoing everything if a required part fails. In a frame DispatchUpdate refreshes the tiles and
 * DispatchRead turns them into pixels, each ending in a barrier for its readers. An invalidate
 * request waits in a flag until an update has carried it to the shader.
 */
#include "Renderer/RayTracing/RadianceCache.h"

#include <algorithm>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

// Sizes the tile buffer, so it has to equal the record stride the shaders use.
constexpr uint32_t kTileRecordBytes = 32;
constexpr VkPipelineStageFlags kCacheReaderStages =
    VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;

} // namespace

// For 1920 x 1080 and tiles of 32 the grid is 60 x 34, or 2040 tiles: 65280 bytes of records and
// 64 mask words, 256 bytes. The sums are 64-bit so that rounding up a very large size cannot wrap.
// A zero width or height gives no tiles, which CreateResources rejects.
RadianceCacheGrid RadianceCacheGridFor(uint32_t width, uint32_t height, uint32_t tileSize)
{
    const uint64_t size = std::max(tileSize, 1u);
    RadianceCacheGrid grid;
    grid.tilesAcross = static_cast<uint32_t>((uint64_t{width} + size - 1) / size);
    grid.tilesDown = static_cast<uint32_t>((uint64_t{height} + size - 1) / size);
    const uint64_t tiles = uint64_t{grid.tilesAcross} * grid.tilesDown;
    grid.tileBytes = tiles * kTileRecordBytes;
    grid.staleMaskBytes = (tiles + 31) / 32 * 4;
    return grid;
}

bool CreateCacheOutputImage(VulkanImage& image, uint32_t width, uint32_t height, const char* owner)
{
    ImageDesc desc;
    desc.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    desc.width = width;
    desc.height = height;
    // Transfer: the set's owner clears it once, so no binding ever reads undefined contents.
    desc.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (width > 0 && height > 0 && image.Create(desc)) {
        return true;
    }
    // The failed step is read before Destroy is called on the image. A zero size is treated as a
    // failure of the image step, which logs nothing here because the caller reports it.
    switch (width == 0 || height == 0 ? ImageCreateStep::Image : image.GetFailedStep()) {
    case ImageCreateStep::MemoryType:
    case ImageCreateStep::Allocation:
    case ImageCreateStep::Binding: ORVEK_LOG_ERROR(RENDER, "%s: Failed to allocate output image memory", owner); break;
    case ImageCreateStep::View: ORVEK_LOG_ERROR(RENDER, "%s: Failed to create output image view", owner); break;
    default: break;
    }
    image.Destroy();
    return false;
}

RadianceCache::RadianceCache(VulkanContext* context) : m_Context(context), m_Output(context) {}

RadianceCache::~RadianceCache() { Shutdown(); }

bool RadianceCache::Initialize(uint32_t width, uint32_t height, VkDescriptorSetLayout sharedLayout)
{
    if (m_Initialized) {
        return true;
    }
    m_Width = width;
    m_Height = height;
    // The counts are taken from tileSize as it is now; the buffers are sized from them and the
    // dispatches keep using them.
    m_Grid = RadianceCacheGridFor(width, height, tileSize);
    if (!CreateResources()) {
        ORVEK_LOG_ERROR(RENDER, "RadianceCache: Failed to create tile buffer");
        Release();
        return false;
    }
    if (!CreateCacheOutputImage(m_Output, m_Width, m_Height, "RadianceCache")) {
        ORVEK_LOG_ERROR(RENDER, "RadianceCache: Failed to create output image");
        Release();
        return false;
    }
    if (!CreateLoggedRTComputePass(m_Update, m_Context, sharedLayout, "radiance_cache_update.comp",
                                   sizeof(RadianceCacheUpdatePush), "RadianceCache", "update", true) ||
        !CreateLoggedRTComputePass(m_Read, m_Context, sharedLayout, "radiance_cache_read.comp",
                                   sizeof(RadianceCacheReadPush), "RadianceCache", "read")) {
        Release();
        return false;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "Radiance cache initialized (%ux%u, %ux%u tiles of %u px)", m_Width, m_Height,
                   m_Grid.tilesAcross, m_Grid.tilesDown, std::max(tileSize, 1u));
    return true;
}

// Only the tile buffer is essential, so the result is false when the grid is empty or that buffer
// cannot be made.
bool RadianceCache::CreateResources()
{
    if (m_Grid.tileBytes == 0) {
        return false;
    }
    const VkBufferUsageFlags usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    m_Tiles = std::make_unique<VulkanBuffer>(m_Context);
    if (!m_Tiles->Create(m_Grid.tileBytes, usage, false)) {
        m_Tiles.reset();
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "RadianceCache: Tile buffer created (%llu bytes, %u tiles)",
                   static_cast<unsigned long long>(m_Grid.tileBytes), m_Grid.tilesAcross * m_Grid.tilesDown);
    m_StaleMask = std::make_unique<VulkanBuffer>(m_Context);
    if (!m_StaleMask->Create(m_Grid.staleMaskBytes, usage, false)) {
        // The cache works without it: every tile counts as stale.
        ORVEK_LOG_ERROR(RENDER, "RadianceCache: Failed to create stale mask buffer");
        m_StaleMask.reset();
        return true;
    }
    // Nothing here fills the new buffers, so the first update is told to refresh every tile
    // instead of relying on undefined contents.
    m_InvalidateAll = true;
    return true;
}

RadianceCacheUpdatePush RadianceCache::UpdatePush() const
{
    // A tile of no pixels would divide by zero in a shader that works out tiles from pixels.
    return {std::max(tileSize, 1u), m_Grid.tilesAcross, m_Grid.tilesDown, maxAge,
            depthThreshold,         normalThreshold,    hysteresis,       m_InvalidateAll ? 1u : 0u};
}

RadianceCacheReadPush RadianceCache::ReadPush() const
{
    return {std::max(tileSize, 1u), m_Grid.tilesAcross, m_Grid.tilesDown, depthThreshold, normalThreshold};
}

void RadianceCache::DispatchUpdate(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, uint32_t /*frameIndex*/)
{
    if (!m_Initialized || !enabled) {
        return;
    }
    const RadianceCacheUpdatePush push = UpdatePush();
    // Works on tiles, not pixels: a grid of 60 x 34 takes 8 x 5 groups.
    m_Update.Record(commandBuffer, sharedSet, &push, (m_Grid.tilesAcross + 7) / 8, (m_Grid.tilesDown + 7) / 8);
    // Cleared only after the push has copied it. A call that returned early above leaves the
    // request pending for the next real update.
    m_InvalidateAll = false;
    // Both ray-tracing and compute shaders may read the refreshed tiles, so the barrier covers
    // both stages.
    RecordComputeWriteBarrier(commandBuffer, kCacheReaderStages, VK_ACCESS_SHADER_READ_BIT);
}

void RadianceCache::DispatchRead(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, uint32_t /*frameIndex*/)
{
    if (!m_Initialized || !enabled) {
        return;
    }
    const RadianceCacheReadPush push = ReadPush();
    // Here the counts come from the render size, so 1920 x 1080 takes 240 x 135 groups.
    m_Read.Record(commandBuffer, sharedSet, &push, (m_Width + 7) / 8, (m_Height + 7) / 8);
    RecordComputeWriteBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
}

// Leaves m_Initialized alone: Initialize calls this on failure before setting the flag, and
// Shutdown clears it afterwards.
void RadianceCache::Release()
{
    m_Update.Destroy();
    m_Read.Destroy();
    m_Tiles.reset();
    m_StaleMask.reset();
    m_Output.Destroy();
}

void RadianceCache::Shutdown()
{
    // A failed Initialize has released what it made already.
    if (!m_Initialized) {
        return;
    }
    Release();
    m_Initialized = false;
    ORVEK_LOG_INFO(RENDER, "Radiance cache shut down");
}

} // namespace Orvek::Renderer
