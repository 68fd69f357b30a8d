/*
 * Keeps the Vulkan renderer from Start to Destroy and wraps its frame calls for the main loop. The
 * pointer is null outside that span; BeginFrame, GetExtent and the resize callback allow for that,
 * while ApplyVSync and EndFrame rely on a started renderer.
 */
#include "RendererService.h"

#include "Build/BuildManifest.h"
#include "ContentService.h"
#include "Logging/Logger.h"
#include "Platform/Window.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"

RendererService::RendererService(PlayerServices& services)
    : m_ContentService(services.Get<ContentService>()), m_Host(services.Host())
{
}

RendererService::~RendererService() = default;

bool RendererService::Start()
{
    m_Renderer = std::make_unique<Orvek::Renderer::VulkanRenderer>();
    if (!m_Renderer->Initialize(m_Host.window.get())) {
        ORVEK_LOG_FATAL(PLAYER, "Failed to initialize Vulkan renderer");
        // Leaves Renderer() null after a failed start instead of pointing at a half-initialized
        // renderer.
        Destroy();
        return false;
    }
    return true;
}

void RendererService::InstallResizeCallback()
{
    m_Host.window->SetResizeCallback([this](uint32_t, uint32_t) {
        // The window keeps this callback after Destroy, so the renderer may be gone when a resize
        // arrives.
        if (m_Renderer) {
            m_Renderer->MarkResizePending();
        }
    });
}

void RendererService::ApplyVSync()
{
    if (m_Renderer->swapchain) {
        m_Renderer->swapchain->SetVSyncEnabled(m_ContentService.Manifest().EffectiveVSync());
    }
}

bool RendererService::BeginFrame()
{
    if (!m_Renderer) {
        return false;
    }
    if (!m_Renderer->BeginFrameVulkan()) {
        // Other failures pass with the next frame, but a lost device does not come back, so the
        // loop is told to end.
        if (m_Renderer->IsDeviceLost()) {
            ORVEK_LOG_FATAL(PLAYER, "GPU device lost — shutting down.");
            m_Host.running = false;
        }
        return false; // a frame that cannot begin (swapchain rebuild) is skipped
    }
    return true;
}

// Only for a frame whose BeginFrame returned true.
void RendererService::EndFrame() { m_Renderer->EndFrame(); }

void RendererService::Destroy()
{
    if (m_Renderer) {
        m_Renderer->Shutdown();
        m_Renderer.reset();
    }
}

void RendererService::GetExtent(uint32_t& width, uint32_t& height) const
{
    const bool haveSwapchain = m_Renderer && m_Renderer->swapchain;
    width = haveSwapchain ? m_Renderer->swapchain->extent.width : 0;
    height = haveSwapchain ? m_Renderer->swapchain->extent.height : 0;
}
