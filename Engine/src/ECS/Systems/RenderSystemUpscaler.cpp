/*
 * Keeps the temporal upscaler in step with the chosen type and quality. Both setters turn the
 * swapchain's extent and the quality into a render size; one resizes the living upscaler, the
 * other replaces it. Their failure paths drop the upscaler and put the stored type back to 0, so a
 * failed one does not leave its type behind. Setting the quality before the type lets a new
 * upscaler start at the right size.
 */
#include "ECS/Systems/RenderSystem.h"
#include "Logging/Logger.h"
#include "Renderer/Upscaling/IUpscaler.h"
#include "Renderer/Upscaling/UpscalerRenderSize.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

namespace {

/// The swapchain's extent, 0 x 0 without one.
Renderer::UpscalerSize DisplaySize(const Renderer::VulkanRenderer* renderer)
{
    return renderer != nullptr ? Renderer::UpscalerSize{renderer->GetSwapchainWidth(), renderer->GetSwapchainHeight()}
                               : Renderer::UpscalerSize{};
}

} // namespace

void RenderSystem::SetUpscalerQuality(uint32_t quality)
{
    if (quality == m_Settings.upscalerQuality) {
        return;
    }
    // Stored even with no upscaler running, because SetUpscalerType reads it when it creates one.
    m_Settings.upscalerQuality = quality;
    if (!upscaler || m_Settings.upscalerType == 0) {
        return;
    }
    const Renderer::UpscalerSize display = DisplaySize(vulkanRenderer);
    const Renderer::UpscalerSize render = Renderer::UpscalerRenderSize(display.width, display.height, quality);
    upscaler->Resize(render.width, render.height, display.width, display.height);
    // Resize cannot report failure; an upscaler left without images is no upscaler.
    if (upscaler->GetOutputImageView() == VK_NULL_HANDLE) {
        ORVEK_LOG_WARN(RENDER, "Failed to initialize %s upscaler", upscaler->GetName());
        upscaler.reset();
        m_Settings.upscalerType = 0;
        return;
    }
    ORVEK_LOG_INFO(RENDER, "Upscaler quality changed: %ux%u -> %ux%u", render.width, render.height, display.width,
                   display.height);
}

void RenderSystem::SetUpscalerType(uint32_t type)
{
    // A failed attempt leaves 0 here, so asking for the same type again tries once more instead of
    // returning.
    if (type == m_Settings.upscalerType) {
        return;
    }
    // The old upscaler is shut down and released before its successor is made, so the two do not
    // exist at once.
    if (upscaler) {
        upscaler->Shutdown();
        upscaler.reset();
    }
    m_Settings.upscalerType = type;
    if (type == 0) {
        ORVEK_LOG_INFO(RENDER, "Temporal upscaler disabled");
        return;
    }
    upscaler = Renderer::MakeUpscaler(type, Context());
    if (!upscaler) {
        m_Settings.upscalerType = 0;
        return;
    }
    // Support is asked before Initialize, so a type without its SDK ends at 0 with its own
    // message.
    if (!upscaler->IsSupported()) {
        ORVEK_LOG_WARN(RENDER, "%s upscaler SDK not compiled in", upscaler->GetName());
        upscaler.reset();
        m_Settings.upscalerType = 0;
        return;
    }
    const Renderer::UpscalerSize display = DisplaySize(vulkanRenderer);
    const Renderer::UpscalerSize render =
        Renderer::UpscalerRenderSize(display.width, display.height, m_Settings.upscalerQuality);
    if (!upscaler->Initialize(render.width, render.height, display.width, display.height, m_Settings.upscalerQuality)) {
        ORVEK_LOG_WARN(RENDER, "Failed to initialize %s upscaler", upscaler->GetName());
        upscaler.reset();
        m_Settings.upscalerType = 0;
        return;
    }
    ORVEK_LOG_INFO(RENDER, "%s upscaler active (%ux%u -> %ux%u)", upscaler->GetName(), render.width, render.height,
                   display.width, display.height);
}

} // namespace Orvek::ECS
