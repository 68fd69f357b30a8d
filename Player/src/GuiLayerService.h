#pragma once

#include <vulkan/vulkan.h>

#include <memory>
#include <string>

#include "PlayerServices.h"

class RendererService;
class ContentWarningService;
class WorldService;

namespace Orvek::GUI {
class ImGuiLayer;
}

/// The immediate-mode GUI layer on the player's window: every menu, box and overlay is drawn in its frame,
/// which is recorded into the renderer's main pass after the scene. Without a layer (its start failed) the
/// game runs and nothing of the GUI is drawn.
class GuiLayerService final : public PlayerService {
public:
    explicit GuiLayerService(PlayerServices& services);
    ~GuiLayerService() override;

    /// The layer with the built-in font at the player's sizes; a failure is logged and the layer dropped.
    void Start();
    /// Opens the GUI frame when there is a layer and a command buffer; opens the main pass when the scene
    /// did not.
    void BeginFrame();
    /// Records the frame into the main pass.
    void EndFrame();
    /// Every GUI texture id goes back to the back-end.
    void ReleaseTextures();
    /// Shuts the layer down and drops it; nothing without one.
    void Shutdown();

    /// The GUI texture id of an image for the GUI's image loader; null when there is no path, render system
    /// or layer, or the image cannot be had.
    VkDescriptorSet GetGuiTextureId(const std::string& path);

    bool HasLayer() const { return m_Layer != nullptr; }
    /// True between the frame's begin and end steps: only then may anything draw with the GUI.
    bool FrameOpen() const;
    Orvek::GUI::ImGuiLayer* Layer() const { return m_Layer.get(); }

private:
    RendererService& m_RendererService;
    ContentWarningService& m_ContentWarningService;
    WorldService& m_WorldService;
    PlayerHost& m_Host;
    std::unique_ptr<Orvek::GUI::ImGuiLayer> m_Layer;
};
