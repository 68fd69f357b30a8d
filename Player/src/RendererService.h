#pragma once

#include <cstdint>
#include <memory>

#include "PlayerServices.h"

class ContentService;

namespace Orvek::Renderer {
class VulkanRenderer;
}

/// The Vulkan renderer on the player's window: started second, begins and ends every frame, destroyed last
/// but the pack.
class RendererService final : public PlayerService {
public:
    explicit RendererService(PlayerServices& services);
    ~RendererService() override;

    /// Creates and starts the renderer; false (logged, renderer destroyed) leaves the player unstarted.
    bool Start();
    /// A resized window makes the renderer rebuild its swapchain at its next frame.
    void InstallResizeCallback();
    /// Vsync only with a frame cap and the manifest's "vSync".
    void ApplyVSync();
    /// false skips the frame; a lost device also ends the loop.
    bool BeginFrame();
    void EndFrame();
    /// Shuts the renderer down and destroys it; nothing when there is none.
    void Destroy();

    /// Null before a successful start and after Destroy.
    Orvek::Renderer::VulkanRenderer* Renderer() const { return m_Renderer.get(); }
    /// The swapchain's size; 0 x 0 without one.
    void GetExtent(uint32_t& width, uint32_t& height) const;

private:
    ContentService& m_ContentService;
    PlayerHost& m_Host;
    std::unique_ptr<Orvek::Renderer::VulkanRenderer> m_Renderer;
};
