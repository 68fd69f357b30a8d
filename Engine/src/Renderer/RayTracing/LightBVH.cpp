/*
 * Releases a light hierarchy's node buffer and node list; the destructor goes through the same
 * Shutdown, which returns early once the flag is cleared.
 */
#include "Renderer/RayTracing/LightBVH.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"

namespace Orvek::Renderer {

LightBVH::LightBVH(VulkanContext* context) : m_Context(context) {}

LightBVH::~LightBVH() { Shutdown(); }

void LightBVH::Shutdown()
{
    if (!m_Initialized) {
        return;
    }
    // The buffer's own mapping goes with it.
    m_Mapped = nullptr;
    m_Buffer.reset();
    m_Nodes.clear();
    m_NodeCount = 0;
    m_Initialized = false;
    ORVEK_LOG_INFO(RENDER, "LightBVH shut down");
}

} // namespace Orvek::Renderer
