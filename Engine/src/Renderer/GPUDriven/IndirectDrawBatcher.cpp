/*
 * Turns a frame's queued draws into indexed-indirect commands grouped by key. The queue is sorted
 * so that equal keys sit side by side, and one pass over it emits both the commands and the
 * batches that index them. Two caches avoid repeated work: an unchanged queue takes back the lists
 * that Clear set aside, and a build number per slot shows whether that slot's buffer is already
 * current. Both depend on Clear running before the frame's draws are queued.
 */
#include "Renderer/GPUDriven/IndirectDrawBatcher.h"

#include <algorithm>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"

namespace Orvek::Renderer {

namespace {
constexpr size_t kReservedBatches = 256;
}

// Defined here rather than in the header because destroying the unique_ptr members needs the
// complete VulkanBuffer type.
IndirectDrawBatcher::IndirectDrawBatcher() = default;

IndirectDrawBatcher::~IndirectDrawBatcher() { Shutdown(); }

bool IndirectDrawBatcher::Initialize(VulkanContext* context, uint32_t maxObjects)
{
    if (context == nullptr) {
        return false;
    }
    m_Context = context;
    m_MaxObjects = maxObjects;
    m_Draws.reserve(maxObjects);
    m_Commands.reserve(maxObjects);
    m_Batches.reserve(kReservedBatches);
    // Widened before multiplying, so a large maxObjects does not wrap in 32 bits. For 1000 objects
    // this gives 1000 * 20 = 20000 bytes per slot.
    const size_t bytes = static_cast<size_t>(maxObjects) * kCommandStride;
    for (std::unique_ptr<VulkanBuffer>& buffer : m_Buffers) {
        buffer = std::make_unique<VulkanBuffer>(context);
        if (!buffer->Create(bytes, VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) {
            ORVEK_LOG_WARN(RENDER, "IndirectDrawBatcher: Failed to create indirect buffer (%zu bytes)", bytes);
            // All slots are released, not just the failed one, so UploadCommands and
            // GetIndirectBuffer see no buffer in any slot. The limit and the lists stay set.
            for (std::unique_ptr<VulkanBuffer>& made : m_Buffers) {
                made.reset();
            }
            return false;
        }
    }
    // New buffers hold no commands. 0 matches no build, since the count is raised before the first
    // one is made.
    m_UploadedBuild = {};
    ORVEK_LOG_INFO(RENDER, "IndirectDrawBatcher initialized (max %u objects, %zu KB buffer)", maxObjects, bytes / 1024);
    return true;
}

void IndirectDrawBatcher::Clear()
{
    m_Draws.clear();
    // A second Clear, or one after an empty frame, finds no batches and leaves the kept build in
    // place.
    if (!m_Batches.empty()) {
        m_KeptBatches.swap(m_Batches);
        m_KeptCommands.swap(m_Commands);
    }
    m_Batches.clear();
    m_Commands.clear();
    m_CommandCount = 0;
}

bool IndirectDrawBatcher::AddDraw(uint32_t entity, uint64_t key, uint32_t indexCount, uint32_t firstIndex,
                                  int32_t vertexOffset, uint32_t firstInstance)
{
    if (m_Draws.size() >= m_MaxObjects) {
        return false;
    }
    m_Draws.push_back({entity, key, indexCount, firstIndex, vertexOffset, firstInstance});
    return true;
}

bool IndirectDrawBatcher::BuildBatches()
{
    m_Batches.clear();
    m_Commands.clear();
    m_CommandCount = 0;
    if (m_Draws.empty()) {
        return false;
    }
    // A scene that did not change queues the same draws each frame: the last build serves again.
    if (!m_KeptBatches.empty() && m_Draws == m_BuiltFrom) {
        m_Batches.swap(m_KeptBatches);
        m_Commands.swap(m_KeptCommands);
        m_KeptBatches.clear();
        m_KeptCommands.clear();
        m_CommandCount = static_cast<uint32_t>(m_Commands.size());
        return true;
    }
    m_KeptBatches.clear();
    m_KeptCommands.clear();
    // Copied before the sort, because the next frame's queue is compared in queued order.
    m_BuiltFrom = m_Draws;
    ++m_BuildCount;
    // The sort is not stable, so the order of draws within one key is unspecified.
    std::sort(m_Draws.begin(), m_Draws.end(),
              [](const IndirectDrawItem& a, const IndirectDrawItem& b) { return a.key < b.key; });
    m_Commands.reserve(m_Draws.size());
    size_t runStart = 0;
    for (size_t i = 0; i < m_Draws.size(); ++i) {
        const IndirectDrawItem& draw = m_Draws[i];
        // A key change closes the run before i. Keys 7, 3, 7 sort to 3, 7, 7 and give batches
        // (first 0, count 1) and (first 1, count 2).
        if (draw.key != m_Draws[runStart].key) {
            m_Batches.push_back({m_Draws[runStart].key, static_cast<uint32_t>(runStart),
                                 static_cast<uint32_t>(i - runStart), m_Draws[runStart].entity});
            runStart = i;
        }
        m_Commands.push_back({draw.indexCount, 1, draw.firstIndex, draw.vertexOffset, draw.firstInstance});
    }
    // The last run has no following key to close it.
    m_Batches.push_back({m_Draws[runStart].key, static_cast<uint32_t>(runStart),
                         static_cast<uint32_t>(m_Draws.size() - runStart), m_Draws[runStart].entity});
    m_CommandCount = static_cast<uint32_t>(m_Commands.size());
    return !m_Batches.empty();
}

bool IndirectDrawBatcher::UploadCommands()
{
    const std::unique_ptr<VulkanBuffer>& buffer = m_Buffers[m_Slot];
    if (!buffer || m_Commands.empty()) {
        return false;
    }
    // A reused build keeps its number, so each slot is written once per build.
    if (m_UploadedBuild[m_Slot] == m_BuildCount) {
        return true;
    }
    const size_t bytes = m_Commands.size() * kCommandStride;
    // SetMaxObjects can raise the draw limit beyond what the buffer was created for.
    if (bytes > buffer->GetSize()) {
        ORVEK_LOG_WARN(RENDER, "IndirectDrawBatcher: Command buffer overflow (%zu > %zu bytes)", bytes,
                       static_cast<size_t>(buffer->GetSize()));
        return false;
    }
    if (!buffer->UploadData(m_Commands.data(), bytes, 0)) {
        return false;
    }
    // Recorded only after a successful copy, so a failed upload is tried again.
    m_UploadedBuild[m_Slot] = m_BuildCount;
    return true;
}

void IndirectDrawBatcher::Shutdown()
{
    for (std::unique_ptr<VulkanBuffer>& buffer : m_Buffers) {
        buffer.reset();
    }
    m_UploadedBuild = {};
    m_Draws.clear();
    m_Batches.clear();
    m_Commands.clear();
    m_BuiltFrom.clear();
    m_KeptBatches.clear();
    m_KeptCommands.clear();
    m_CommandCount = 0;
    m_Context = nullptr;
}

VkBuffer IndirectDrawBatcher::GetIndirectBuffer() const
{
    return m_Buffers[m_Slot] ? m_Buffers[m_Slot]->GetBuffer() : VK_NULL_HANDLE;
}

} // namespace Orvek::Renderer
