#include "GuiLayerService.h"

#include "ContentWarningService.h"
#include "ECS/Systems/RenderSystem.h"
#include "GUI/ImGuiLayer.h"
#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "RendererService.h"
#include "WorldService.h"

GuiLayerService::GuiLayerService(PlayerServices& services)
    : m_RendererService(services.Get<RendererService>()),
      m_ContentWarningService(services.Get<ContentWarningService>()), m_WorldService(services.Get<WorldService>()),
      m_Host(services.Host())
{
}

GuiLayerService::~GuiLayerService() = default;

void GuiLayerService::Start()
{
    m_Layer = std::make_unique<Orvek::GUI::ImGuiLayer>();
    const Orvek::GUI::GuiFontConfig fonts; // no font files: the built-in font at 15, 19, 16, 12 and 14 pixels
    if (!m_Layer->Initialize(m_Host.window.get(), m_RendererService.Renderer(), fonts)) {
        ORVEK_LOG_WARN(PLAYER, "Failed to initialize ImGui layer — menus will not render");
        m_Layer.reset();
        return;
    }
    // A notice that can be drawn can be dismissed, so from now on it may hold the game.
    m_ContentWarningService.SetOverlaysDrawn(true);
}

void GuiLayerService::BeginFrame()
{
    Orvek::Renderer::VulkanRenderer* renderer = m_RendererService.Renderer();
    if (!m_Layer || renderer == nullptr || renderer->GetCurrentCommandBuffer() == VK_NULL_HANDLE) {
        return;
    }
    if (!renderer->IsMainPassActive()) {
        renderer->BeginMainRenderPass(); // the scene drew nothing this frame
    }
    m_Layer->BeginFrame();
}

void GuiLayerService::EndFrame()
{
    if (FrameOpen()) {
        m_Layer->EndFrame(m_RendererService.Renderer()->GetCurrentCommandBuffer());
    }
}

bool GuiLayerService::FrameOpen() const { return m_Layer && m_Layer->IsFrameOpen(); }

void GuiLayerService::ReleaseTextures()
{
    if (m_Layer) {
        m_Layer->RemoveTextures();
    }
}

void GuiLayerService::Shutdown()
{
    if (m_Layer) {
        m_Layer->Shutdown();
        m_Layer.reset();
    }
}

VkDescriptorSet GuiLayerService::GetGuiTextureId(const std::string& path)
{
    Orvek::ECS::RenderSystem* renderSystem = m_WorldService.RenderSystem();
    if (path.empty() || renderSystem == nullptr || !m_Layer) {
        return VK_NULL_HANDLE;
    }
    // Asked every time: a file that changed on disk comes back as another texture, which needs its own id.
    return m_Layer->GetTextureId(path, renderSystem->GetOrLoadTexture(path));
}
