/*
 * Restricts the inherited Lanczos and CAS chain to devices reporting the NVIDIA vendor ID and logs
 * the sizes it was set up with.
 */
#include "Renderer/Upscaling/DLSSUpscaler.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

bool DLSSUpscaler::IsSupported() const
{
    // Both null tests come first, so the vendor ID is read only with a device present.
    const VulkanContext* context = m_Chain.context;
    return context != nullptr && context->physicalDevice != VK_NULL_HANDLE &&
           context->deviceProperties.vendorID == kNvidiaVendorId;
}

void DLSSUpscaler::LogInitialized() const
{
    ORVEK_LOG_INFO(RENDER, "DLSS upscaler initialized (%ux%u -> %ux%u) [%s]", m_Chain.renderWidth, m_Chain.renderHeight,
                   m_Chain.displayWidth, m_Chain.displayHeight, "built-in Lanczos + CAS");
}

} // namespace Orvek::Renderer
