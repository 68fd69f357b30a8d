/*
 * Writes the XeSS start-up line; the vendor check changes only its last tag.
 */
#include "Renderer/Upscaling/XeSSUpscaler.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

void XeSSUpscaler::LogInitialized() const
{
    // Initialize has already rejected a null context before it calls this, so there is no check
    // here.
    const bool intel = m_Chain.context->deviceProperties.vendorID == kIntelVendorId;
    ORVEK_LOG_INFO(RENDER, "XeSS upscaler initialized (%ux%u -> %ux%u) [%s]%s", m_Chain.renderWidth,
                   m_Chain.renderHeight, m_Chain.displayWidth, m_Chain.displayHeight, "built-in Lanczos + CAS",
                   intel ? " [Intel GPU detected]" : " [non-Intel GPU]");
}

} // namespace Orvek::Renderer
