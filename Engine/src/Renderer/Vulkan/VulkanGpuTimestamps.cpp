/*
 * Times spans of GPU work with timestamp queries and keeps the latest durations in milliseconds.
 * Within a frame the order is Reset, then Write for each begin and end, then MarkSubmitted, and
 * Read once the fence has signalled. Without a pool for the frame these calls do nothing, so
 * callers need no check of their own.
 */
#include "Renderer/Vulkan/VulkanGpuTimestamps.h"

#include "Logging/Logger.h"

namespace Orvek::Renderer {

void VulkanGpuTimestamps::Create(VkDevice device, float timestampPeriod)
{
    m_Period = timestampPeriod;
    // Without a period ticks cannot be turned into time, so the pools stay null and the timers
    // stay off.
    if (timestampPeriod <= 0.0f) {
        return;
    }
    for (uint32_t i = 0; i < kFramesInFlight; ++i) {
        VkQueryPoolCreateInfo queryInfo{};
        queryInfo.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
        queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
        queryInfo.queryCount = kQueries;
        if (vkCreateQueryPool(device, &queryInfo, nullptr, &m_Pools[i]) != VK_SUCCESS) {
            // The loop goes on: the other frames still get their pools, and HasPool turns off this
            // one only.
            m_Pools[i] = VK_NULL_HANDLE;
            ORVEK_LOG_WARN(RENDER, "Failed to create timestamp query pool %u — GPU timing disabled", i);
        }
    }
}

void VulkanGpuTimestamps::Destroy(VkDevice device)
{
    for (uint32_t i = 0; i < kFramesInFlight; ++i) {
        if (m_Pools[i] != VK_NULL_HANDLE) {
            vkDestroyQueryPool(device, m_Pools[i], nullptr);
            m_Pools[i] = VK_NULL_HANDLE;
        }
        // Pools made later must not be read before their own first submission.
        m_Submitted[i] = false;
    }
}

// Vulkan requires a query to be reset before it is written again, and the reset must be recorded
// outside a render pass.
void VulkanGpuTimestamps::Reset(VkCommandBuffer commandBuffer, uint32_t frame) const
{
    if (HasPool(frame)) {
        vkCmdResetQueryPool(commandBuffer, m_Pools[frame], 0, kQueries);
    }
}

void VulkanGpuTimestamps::Write(VkCommandBuffer commandBuffer, uint32_t frame, uint32_t pair, bool end) const
{
    if (pair >= kPairs || !HasPool(frame)) {
        return;
    }
    // Pair 2 uses query 4 for its begin and query 5 for its end.
    vkCmdWriteTimestamp(commandBuffer, end ? VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                        m_Pools[frame], pair * 2 + (end ? 1 : 0));
}

void VulkanGpuTimestamps::MarkSubmitted(uint32_t frame, bool submitted)
{
    if (frame < kFramesInFlight) {
        m_Submitted[frame] = submitted && m_Pools[frame] != VK_NULL_HANDLE;
    }
}

void VulkanGpuTimestamps::ComputeTimes(const uint64_t (&results)[kQueries * 2], float timestampPeriod,
                                       float (&ioTimesMs)[kPairs])
{
    for (uint32_t pair = 0; pair < kPairs; ++pair) {
        const uint64_t begin = results[pair * 4 + 0];
        const uint64_t beginAvailable = results[pair * 4 + 1];
        const uint64_t end = results[pair * 4 + 2];
        const uint64_t endAvailable = results[pair * 4 + 3];
        // A pair with either query unavailable keeps its earlier time.
        if (beginAvailable == 0 || endAvailable == 0) {
            continue;
        }
        // The period is nanoseconds per tick: 2,500,000 ticks at 1.0 give 2.5 ms. The subtraction
        // is unsigned, so an end at or before its begin is stored as 0 instead of wrapping.
        ioTimesMs[pair] =
            end > begin ? static_cast<float>(static_cast<double>(end - begin) * timestampPeriod / 1000000.0) : 0.0f;
    }
}

void VulkanGpuTimestamps::Read(VkDevice device, uint32_t frame)
{
    if (!HasPool(frame) || !m_Submitted[frame]) {
        return;
    }
    // Each query comes with its availability, so pairs that were written are read even when others were not.
    uint64_t results[kQueries * 2] = {};
    const VkResult result =
        vkGetQueryPoolResults(device, m_Pools[frame], 0, kQueries, sizeof(results), results, 2 * sizeof(uint64_t),
                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    // VK_NOT_READY only means that some queries are unavailable; the others were still written to
    // results.
    if (result != VK_SUCCESS && result != VK_NOT_READY) {
        return;
    }
    ComputeTimes(results, m_Period, m_TimesMs);
}

} // namespace Orvek::Renderer
