/*
 * Sets up two image wrappers on a Vulkan context and releases them together with the sampler
 * through Shutdown, which the destructor also runs.
 */
#include "Renderer/RayTracing/AdaptiveRayBudget.h"

#include "Logging/Logger.h"

namespace Orvek::Renderer {

AdaptiveRayBudget::AdaptiveRayBudget(VulkanContext* context)
    : m_Context(context), m_Images{VulkanImage(context), VulkanImage(context)}
{
}

AdaptiveRayBudget::~AdaptiveRayBudget() { Shutdown(); }

void AdaptiveRayBudget::Shutdown()
{
    if (!m_Initialized) {
        return;
    }
    m_Images[0].Destroy();
    m_Images[1].Destroy();
    m_Sampler.Destroy();
    m_Initialized = false;
    ORVEK_LOG_INFO(RENDER, "AdaptiveRayBudget shut down");
}

} // namespace Orvek::Renderer
