#include "Renderer/GPUDriven/IndirectDrawBatcher.h"

#include <algorithm>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"

namespace Orvek::Renderer {

namespace {
constexpr size_t kReservedBatches = 256;
}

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
    const size_t bytes = static_cast<size_t>(maxObjects) * kCommandStride;
    m_Buffer = std::make_unique<VulkanBuffer>(context);
    if (!m_Buffer->Create(bytes, VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) {
        ORVEK_LOG_WARN(RENDER, "IndirectDrawBatcher: Failed to create indirect buffer (%zu bytes)", bytes);
        m_Buffer.reset();
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "IndirectDrawBatcher initialized (max %u objects, %zu KB buffer)", maxObjects, bytes / 1024);
    return true;
}

void IndirectDrawBatcher::Clear()
{
    m_Draws.clear();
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
    std::sort(m_Draws.begin(), m_Draws.end(),
              [](const IndirectDrawItem& a, const IndirectDrawItem& b) { return a.key < b.key; });
    m_Commands.reserve(m_Draws.size());
    size_t runStart = 0;
    for (size_t i = 0; i < m_Draws.size(); ++i) {
        const IndirectDrawItem& draw = m_Draws[i];
        if (draw.key != m_Draws[runStart].key) {
            m_Batches.push_back({m_Draws[runStart].key, static_cast<uint32_t>(runStart),
                                 static_cast<uint32_t>(i - runStart), m_Draws[runStart].entity});
            runStart = i;
        }
        m_Commands.push_back({draw.indexCount, 1, draw.firstIndex, draw.vertexOffset, draw.firstInstance});
    }
    m_Batches.push_back({m_Draws[runStart].key, static_cast<uint32_t>(runStart),
                         static_cast<uint32_t>(m_Draws.size() - runStart), m_Draws[runStart].entity});
    m_CommandCount = static_cast<uint32_t>(m_Commands.size());
    return !m_Batches.empty();
}

bool IndirectDrawBatcher::UploadCommands()
{
    if (!m_Buffer || m_Commands.empty()) {
        return false;
    }
    const size_t bytes = m_Commands.size() * kCommandStride;
    if (bytes > m_Buffer->GetSize()) {
        ORVEK_LOG_WARN(RENDER, "IndirectDrawBatcher: Command buffer overflow (%zu > %zu bytes)", bytes,
                       static_cast<size_t>(m_Buffer->GetSize()));
        return false;
    }
    return m_Buffer->UploadData(m_Commands.data(), bytes, 0);
}

void IndirectDrawBatcher::Shutdown()
{
    m_Buffer.reset();
    m_Draws.clear();
    m_Batches.clear();
    m_Commands.clear();
    m_CommandCount = 0;
    m_Context = nullptr;
}

VkBuffer IndirectDrawBatcher::GetIndirectBuffer() const { return m_Buffer ? m_Buffer->GetBuffer() : VK_NULL_HANDLE; }

} // namespace Orvek::Renderer
