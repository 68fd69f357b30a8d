#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

struct ImFont;
struct ImGuiContext;

namespace Orvek {
class Window;
}
namespace Orvek::Renderer {
class Texture;
class VulkanRenderer;
} // namespace Orvek::Renderer

namespace Orvek::GUI {

class GuiPassPipeline;
class GuiPlatformFrame;
class GuiTextureCache;

/// The fonts the layer loads: TrueType files by path (empty: the built-in font or a fall-back) and sizes in
/// pixels.
struct GuiFontConfig {
    std::string bodyFontPath;    ///< empty: the built-in font
    std::string headingFontPath; ///< empty: the body font serves
    std::string monoFontPath;    ///< empty: none
    float bodySize = 15.0f;
    float headingSize = 19.0f;
    float h2Size = 16.0f;
    float smallSize = 12.0f;
    float monoSize = 14.0f;
};

/// The Dear ImGui context of the player window: its descriptor pool, the GLFW platform and Vulkan renderer
/// back-ends, the theme and the fonts. Every frame's GUI drawing happens between BeginFrame and EndFrame and
/// is recorded into the renderer's main pass. A replaced main pass (an MSAA change) rebuilds the Vulkan
/// back-end and drops the GUI texture ids. The window and the renderer must outlive the layer (or its Shutdown).
/// Main thread only.
class ImGuiLayer {
public:
    /// Sets of the descriptor pool; the GUI texture ids get all but the few the back-end's own font
    /// textures need.
    static constexpr uint32_t kMaxDescriptorSets = 11000;
    static constexpr uint32_t kReservedDescriptorSets = 64;

    ImGuiLayer();
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    /// Builds everything on the window (not owned) and the renderer's main pass; true when the layer is (or
    /// already was) ready. A failure is logged and leaves nothing behind.
    bool Initialize(Window* window, Renderer::VulkanRenderer* renderer, const GuiFontConfig& fonts);
    /// Adds the five fonts to the GUI's atlas; a font that does not load is logged and falls back.
    void LoadFonts(const GuiFontConfig& fonts);
    /// Starts a GUI frame; only when initialised and enabled.
    void BeginFrame();
    /// Finishes the frame and records its draw data into commandBuffer, inside the open main pass.
    void EndFrame(VkCommandBuffer commandBuffer);
    /// Waits for the GPU and tears everything down; nothing when not initialised. The destructor does the same.
    void Shutdown();
    /// Destroys the pool when it and the renderer's device exist, and forgets it.
    void DestroyDescriptorPool();

    /// The GUI texture id of an image path for the render system's current texture of it; null when the
    /// layer is not ready or nothing can be shown (see GuiTextureCache::Acquire).
    VkDescriptorSet GetTextureId(const std::string& path, const std::shared_ptr<Renderer::Texture>& texture);
    /// Releases every GUI texture id.
    void RemoveTextures();
    /// GUI texture ids alive now, retiring ones included.
    size_t TextureIdCount() const;

    bool IsInitialized() const { return m_Initialized; }
    /// Between BeginFrame and EndFrame.
    bool IsFrameOpen() const { return m_FrameOpen; }
    ImFont* BodyFont() const { return m_BodyFont; }
    ImFont* HeadingFont() const { return m_HeadingFont; }
    ImFont* H2Font() const { return m_H2Font; }
    ImFont* SmallFont() const { return m_SmallFont; }
    ImFont* MonoFont() const { return m_MonoFont; }

    bool enabled = true; ///< gates BeginFrame and EndFrame

private:
    bool CreateDescriptorPool();
    bool InitVulkanBackend(VkRenderPass mainPass, int32_t samples);
    void ShutdownVulkanBackend();
    void OnRenderPassChanged(VkRenderPass mainPass, int32_t samples);
    void ClearFonts();

    Renderer::VulkanRenderer* m_Renderer = nullptr; ///< not owned
    Window* m_Window = nullptr;                     ///< not owned
    VkDescriptorPool m_DescriptorPool = VK_NULL_HANDLE;
    bool m_Initialized = false;
    bool m_BackendReady = false; ///< the Vulkan back-end is up (a failed rebuild leaves it down)
    bool m_FrameOpen = false;
    ImFont* m_BodyFont = nullptr; ///< the fonts belong to the GUI's atlas
    ImFont* m_HeadingFont = nullptr;
    ImFont* m_H2Font = nullptr;
    ImFont* m_SmallFont = nullptr;
    ImFont* m_MonoFont = nullptr;
    ImGuiContext* m_Context = nullptr;
    std::unique_ptr<GuiPassPipeline> m_Pipeline;
    std::unique_ptr<GuiPlatformFrame> m_PlatformFrame;
    std::unique_ptr<GuiTextureCache> m_Textures;
    /// What the renderer's render-pass callback reaches; reset at shutdown, as the renderer keeps its
    /// callbacks for its whole life.
    std::shared_ptr<ImGuiLayer*> m_CallbackTarget;
};

} // namespace Orvek::GUI
