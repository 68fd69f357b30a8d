/*
 * Keeps at most one temporal upscaler in step with the chosen type and quality, sized from the
 * swapchain. A new type replaces the upscaler, while a new quality resizes the one in use. m_Type
 * and m_Upscaler change together, and a failure on either path ends in Drop, so the pair is back
 * at None and null. The stored quality outlives the upscaler and reaches the frame through
 * JitterQuality.
 */
#include "ECS/Systems/Passes/UpscalerPass.h"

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

UpscalerPass::UpscalerPass(const Renderer::VulkanRenderer* renderer) : m_Renderer(renderer) {}

// Defined here because the header only forward-declares IUpscaler, and unique_ptr needs the
// complete type to delete it.
UpscalerPass::~UpscalerPass() = default;

void UpscalerPass::SetUpscalerQuality(uint32_t quality)
{
    if (quality == m_Quality) {
        return;
    }
    // Stored before the test for an upscaler, so a quality chosen while the type is None still
    // sizes the next one.
    m_Quality = quality;
    if (!m_Upscaler || m_Type == Renderer::UpscalerType::None) {
        return;
    }
    const Renderer::UpscalerSize display = DisplaySize(m_Renderer);
    const Renderer::UpscalerSize render = Renderer::UpscalerRenderSize(display.width, display.height, quality);
    m_Upscaler->Resize(render.width, render.height, display.width, display.height);
    // Resize cannot report failure; an upscaler left without images is no upscaler.
    if (m_Upscaler->GetOutputImageView() == VK_NULL_HANDLE) {
        ORVEK_LOG_WARN(RENDER, "Failed to initialize %s upscaler", m_Upscaler->GetName());
        Drop();
        return;
    }
    ORVEK_LOG_INFO(RENDER, "Upscaler quality changed: %ux%u -> %ux%u", render.width, render.height, display.width,
                   display.height);
}

void UpscalerPass::SetUpscalerType(Renderer::UpscalerType type)
{
    if (type == m_Type) {
        return;
    }
    if (m_Upscaler) {
        m_Upscaler->Shutdown();
        m_Upscaler.reset();
    }
    m_Type = type;
    if (type == Renderer::UpscalerType::None) {
        ORVEK_LOG_INFO(RENDER, "Temporal upscaler disabled");
        return;
    }
    m_Upscaler = Renderer::MakeUpscaler(type, m_Renderer != nullptr ? m_Renderer->context.get() : nullptr);
    if (!m_Upscaler) {
        // m_Type was already set to the requested type; put it back, or Type() would name an
        // upscaler that does not exist.
        m_Type = Renderer::UpscalerType::None;
        return;
    }
    // Asked before Initialize, so an upscaler without its SDK is dropped before any size is
    // computed for it.
    if (!m_Upscaler->IsSupported()) {
        ORVEK_LOG_WARN(RENDER, "%s upscaler SDK not compiled in", m_Upscaler->GetName());
        Drop();
        return;
    }
    const Renderer::UpscalerSize display = DisplaySize(m_Renderer);
    const Renderer::UpscalerSize render = Renderer::UpscalerRenderSize(display.width, display.height, m_Quality);
    if (!m_Upscaler->Initialize(render.width, render.height, display.width, display.height, m_Quality)) {
        ORVEK_LOG_WARN(RENDER, "Failed to initialize %s upscaler", m_Upscaler->GetName());
        Drop();
        return;
    }
    ORVEK_LOG_INFO(RENDER, "%s upscaler active (%ux%u -> %ux%u)", m_Upscaler->GetName(), render.width, render.height,
                   display.width, display.height);
}

std::optional<uint32_t> UpscalerPass::JitterQuality() const
{
    // An empty result is not quality 0, which is a valid setting: it means the jitter follows the
    // swapchain's pixels.
    return m_Upscaler && m_Type != Renderer::UpscalerType::None ? std::optional<uint32_t>(m_Quality) : std::nullopt;
}

PassCounts UpscalerPass::Record(const ScenePassFrame& /*frame*/) { return {}; }

void UpscalerPass::Shutdown()
{
    if (m_Upscaler) {
        m_Upscaler->Shutdown();
    }
    Drop();
}

void UpscalerPass::Drop()
{
    m_Upscaler.reset();
    m_Type = Renderer::UpscalerType::None;
}

} // namespace Orvek::ECS
