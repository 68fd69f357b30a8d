/*
 * Runs a surfel cache of indirect light as three compute passes over one shared descriptor set.
 * Initialize makes the buffers, output image and pipelines, and the Dispatch methods do nothing
 * until it has succeeded and enabled is set. Each of them builds a push block from the public
 * settings, records its pass and ends with a barrier, so a frame runs placement, then update, then
 * lookup. Settings may change at run time; ActiveSurfels() ties them to the buffer size fixed at
 * Initialize.
 */
#include "Renderer/RayTracing/SurfelRadianceCache.h"

#include <algorithm>
#include <cmath>

#include "Logging/Logger.h"
#include "Renderer/RayTracing/RadianceCache.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

SurfelRadianceCache::SurfelRadianceCache(VulkanContext* context) : m_Context(context), m_Output(context) {}

SurfelRadianceCache::~SurfelRadianceCache() { Shutdown(); }

bool SurfelRadianceCache::Initialize(uint32_t width, uint32_t height, VkDescriptorSetLayout sharedLayout)
{
    // A repeated call keeps the first size even when width or height differ; a new size takes a
    // Shutdown first.
    if (m_Initialized) {
        return true;
    }
    m_Width = width;
    m_Height = height;
    if (!CreateResources()) {
        ORVEK_LOG_ERROR(RENDER, "SurfelRadianceCache: Failed to create surfel buffer");
        Release();
        return false;
    }
    if (!CreateCacheOutputImage(m_Output, m_Width, m_Height, "SurfelRadianceCache")) {
        ORVEK_LOG_ERROR(RENDER, "SurfelRadianceCache: Failed to create output image");
        Release();
        return false;
    }
    // The || stops at the first pipeline that fails, so Release may meet passes that were never
    // created. Each push size must match the struct its Dispatch method passes.
    if (!CreateLoggedRTComputePass(m_Placement, m_Context, sharedLayout, "surfel_cache_place.comp",
                                   sizeof(SurfelPlacementPush), "SurfelRadianceCache", "placement") ||
        !CreateLoggedRTComputePass(m_Update, m_Context, sharedLayout, "surfel_cache_update.comp",
                                   sizeof(SurfelUpdatePush), "SurfelRadianceCache", "update") ||
        !CreateLoggedRTComputePass(m_Lookup, m_Context, sharedLayout, "surfel_cache_lookup.comp",
                                   sizeof(SurfelLookupPush), "SurfelRadianceCache", "lookup")) {
        Release();
        return false;
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "Surfel radiance cache initialized (%u max surfels, %.1f radius, %.1fm camera range)",
                   m_Capacity, static_cast<double>(surfelRadius), static_cast<double>(cameraRadius));
    return true;
}

bool SurfelRadianceCache::CreateResources()
{
    if (maxSurfels == 0) {
        return false;
    }
    // Widened before multiplying: above 89478485 surfels a 32-bit product would wrap. The default
    // 65536 gives 3145728 bytes.
    const uint64_t bytes = uint64_t{maxSurfels} * kSurfelBytes;
    m_Surfels = std::make_unique<VulkanBuffer>(m_Context);
    if (!m_Surfels->Create(bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false)) {
        m_Surfels.reset();
        return false;
    }
    m_Capacity = maxSurfels;
    ORVEK_LOG_INFO(RENDER, "SurfelRadianceCache: Surfel buffer created (%llu bytes, %u max surfels)",
                   static_cast<unsigned long long>(bytes), maxSurfels);
    m_Counter = std::make_unique<VulkanBuffer>(m_Context);
    if (!m_Counter->Create(kCounterBytes,
                           VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
                               VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                           false)) {
        ORVEK_LOG_ERROR(RENDER, "SurfelRadianceCache: Failed to create counter buffer");
        m_Counter.reset();
        // Still a success: Initialize carries on without the counter buffer, and
        // GetCounterBuffer() returns null.
        return true;
    }
    m_ResetRequest = true;
    m_SurfelCount = 0;
    return true;
}

bool SurfelRadianceCache::PlacesOn(uint32_t frameIndex) const
{
    // The max keeps an interval of 0 from dividing by zero. With 4, frames 0, 4 and 8 place
    // surfels.
    return frameIndex % std::max(placementInterval, 1u) == 0;
}

// maxSurfels is public and may be raised after the buffer was made. After Release the capacity is
// 0, and so is this.
uint32_t SurfelRadianceCache::ActiveSurfels() const { return std::min(maxSurfels, m_Capacity); }

uint32_t SurfelRadianceCache::UpdateGroupsFor(uint32_t surfels, float fraction)
{
    // NaN is tested first because std::clamp would hand it back, and converting NaN to an integer
    // is undefined. A double holds any 32-bit count exactly, which a float does not.
    const double within = std::isnan(fraction) ? 0.0 : std::clamp(static_cast<double>(fraction), 0.0, 1.0);
    const auto updated = static_cast<uint64_t>(std::floor(static_cast<double>(surfels) * within));
    // Rounds up so that a partly filled last group still runs: 65536 surfels at 0.125 are 8192, or
    // 128 groups; 100 at 0.5 are 50, or one group.
    return static_cast<uint32_t>((updated + kUpdateGroup - 1) / kUpdateGroup);
}

SurfelPlacementPush SurfelRadianceCache::PlacementPush(const float cameraPosition[3], uint32_t frameIndex) const
{
    // Filled by position, so the order must follow the struct's fields.
    return {{cameraPosition[0], cameraPosition[1], cameraPosition[2]},
            0.0f,
            cameraRadius,
            surfelRadius,
            maxAge,
            ActiveSurfels(),
            frameIndex,
            normalThreshold,
            m_Width,
            m_Height};
}

SurfelUpdatePush SurfelRadianceCache::UpdatePush(const float cameraPosition[3], uint32_t frameIndex) const
{
    // Same limits as in UpdateGroupsFor, so the shader receives the fraction the group count was
    // worked out from.
    const float fraction = std::isnan(updateFraction) ? 0.0f : std::clamp(updateFraction, 0.0f, 1.0f);
    return {{cameraPosition[0], cameraPosition[1], cameraPosition[2]},
            0.0f,
            cameraRadius,
            maxAge,
            fraction,
            ActiveSurfels(),
            frameIndex,
            raysPerSurfel,
            0.9f,
            0u};
}

SurfelLookupPush SurfelRadianceCache::LookupPush() const
{
    return {blendWeight, surfelRadius, normalThreshold, ActiveSurfels(), 512u, m_Width, m_Height, 0u};
}

void SurfelRadianceCache::DispatchPlacement(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet,
                                            const float cameraPosition[3], uint32_t frameIndex)
{
    if (!m_Initialized || !enabled || !PlacesOn(frameIndex)) {
        return;
    }
    const SurfelPlacementPush push = PlacementPush(cameraPosition, frameIndex);
    m_Placement.Record(commandBuffer, sharedSet, &push, PlacementGroupsFor(m_Width), PlacementGroupsFor(m_Height));
    // Covers later writes as well as reads, because the update pass that follows works on the
    // surfels placed here.
    RecordComputeWriteBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                              VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
}

void SurfelRadianceCache::DispatchUpdate(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet,
                                         const float cameraPosition[3], uint32_t frameIndex)
{
    if (!m_Initialized || !enabled) {
        return;
    }
    const SurfelUpdatePush push = UpdatePush(cameraPosition, frameIndex);
    m_Update.Record(commandBuffer, sharedSet, &push, UpdateGroupCount(), 1);
    RecordComputeWriteBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
}

void SurfelRadianceCache::DispatchLookup(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet,
                                         uint32_t /*frameIndex*/)
{
    if (!m_Initialized || !enabled) {
        return;
    }
    const SurfelLookupPush push = LookupPush();
    // One group per 8 x 8 pixels, rounded up to cover the edge: a height of 1081 gives 136 groups.
    m_Lookup.Record(commandBuffer, sharedSet, &push, (m_Width + 7) / 8, (m_Height + 7) / 8);
    RecordComputeWriteBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
}

void SurfelRadianceCache::InvalidateAll()
{
    m_ResetRequest = true;
    m_SurfelCount = 0;
}

void SurfelRadianceCache::Release()
{
    m_Placement.Destroy();
    m_Update.Destroy();
    m_Lookup.Destroy();
    m_Surfels.reset();
    m_Counter.reset();
    m_Output.Destroy();
    m_Capacity = 0;
}

void SurfelRadianceCache::Shutdown()
{
    // A failed Initialize has released what it made already.
    if (!m_Initialized) {
        return;
    }
    Release();
    // Cleared so that the destructor's own Shutdown call returns early and a later Initialize can
    // build again.
    m_Initialized = false;
    ORVEK_LOG_INFO(RENDER, "Surfel radiance cache shut down");
}

} // namespace Orvek::Renderer
