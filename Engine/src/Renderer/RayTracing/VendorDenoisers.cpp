/*
 * Gives the two vendor denoisers their behaviour in a build without either library: Initialize
 * logs a warning and returns false, so a caller has to go on without them. Image registration
 * still fills a map keyed by view.
 */
#include "Renderer/RayTracing/VendorDenoisers.h"

#include "Logging/Logger.h"

namespace Orvek::Renderer {

bool OIDNDenoiser::Initialize(uint32_t /*width*/, uint32_t /*height*/)
{
    if (m_Initialized) {
        return true;
    }
    ORVEK_LOG_WARN(RENDER, "OIDN denoiser not available (ORVEK_RAYTRACING_OIDN=OFF)");
    return false;
}

void OIDNDenoiser::Shutdown()
{
    if (!m_Initialized) {
        return;
    }
    m_Colour.clear();
    m_Albedo.clear();
    m_Normal.clear();
    m_Images.clear();
    m_Initialized = false;
}

void OIDNDenoiser::RegisterImage(VkImageView view, VkImage image, VkFormat format)
{
    if (view != VK_NULL_HANDLE) {
        m_Images[view] = {image, static_cast<uint32_t>(format)};
    }
}

bool OptiXDenoiser::Initialize(uint32_t width, uint32_t height)
{
    // Stored although the call fails, so that Resize can compare against the last size asked for.
    m_Width = width;
    m_Height = height;
    ORVEK_LOG_WARN(RENDER, "OptiX denoiser not available (compiled without ORVEK_RAYTRACING_OPTIX)");
    return false;
}

void OptiXDenoiser::Resize(uint32_t width, uint32_t height)
{
    // An unchanged size returns early, which also keeps the warning from being logged again.
    if (width == m_Width && height == m_Height) {
        return;
    }
    Shutdown();
    m_Width = width;
    m_Height = height;
    Initialize(width, height);
}

void OptiXDenoiser::RegisterImage(VkImageView view, VkImage image, VkFormat format)
{
    m_Images[view] = {image, static_cast<uint32_t>(format)};
}

} // namespace Orvek::Renderer
