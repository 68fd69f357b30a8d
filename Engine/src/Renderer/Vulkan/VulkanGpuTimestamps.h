#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>

#include "Renderer/Vulkan/FramesInFlight.h"

namespace Orvek::Renderer {

/// The frame timers of the renderer: one timestamp query pool per frame in flight with four (begin, end)
/// pairs, read back once the frame's fence has been waited on.
class VulkanGpuTimestamps {
public:
    static constexpr uint32_t kQueries = 8;
    static constexpr uint32_t kPairs = kQueries / 2;

    /// Makes the pools when the device has timestamps (period above 0); a pool that fails is logged and absent.
    void Create(VkDevice device, float timestampPeriod);
    void Destroy(VkDevice device);
    /// True when frame has a pool, so its timers are written.
    bool HasPool(uint32_t frame) const { return frame < kFramesInFlight && m_Pools[frame] != VK_NULL_HANDLE; }
    /// Resets the frame's queries at the start of its command buffer.
    void Reset(VkCommandBuffer commandBuffer, uint32_t frame) const;
    /// Writes the begin (top of pipe) or end (bottom of pipe) timestamp of a pair.
    void Write(VkCommandBuffer commandBuffer, uint32_t frame, uint32_t pair, bool end) const;
    /// Whether the frame's reset and writes reached the GPU: only then are its results read.
    void MarkSubmitted(uint32_t frame, bool submitted);
    /// Reads the frame's results after its fence was waited on; pairs without results keep their value.
    void Read(VkDevice device, uint32_t frame);
    /// Milliseconds of a pair from the latest frame whose timestamps were available; 0 until then.
    float GetMs(uint32_t pair) const { return pair < kPairs ? m_TimesMs[pair] : 0.0f; }

    /// Durations of four pairs from 8 (value, availability) query results; a pair keeps its previous
    /// value unless both of its queries are available and end lies after begin.
    static void ComputeTimes(const uint64_t (&results)[kQueries * 2], float timestampPeriod,
                             float (&ioTimesMs)[kPairs]);

private:
    std::array<VkQueryPool, kFramesInFlight> m_Pools{};
    std::array<bool, kFramesInFlight> m_Submitted{};
    float m_Period = 0.0f;
    float m_TimesMs[kPairs] = {};
};

} // namespace Orvek::Renderer
