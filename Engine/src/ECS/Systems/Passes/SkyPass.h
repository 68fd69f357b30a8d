#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "ECS/Systems/Passes/ScenePass.h"
#include "Scene/SceneBlocks.h"

namespace Orvek {
class IContentReader;
}

namespace Orvek::Renderer {
struct CubeFaces;
class Skybox;
class VulkanBuffer;
class VulkanContext;
class VulkanPipeline;
class VulkanShader;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

struct RenderFrameContext;
struct ScenePassSetup;

/// Reads and decodes six sky faces through content (8-bit files, or Radiance HDR tone-mapped to bytes when the
/// first face is one). False, with one WARN naming the face, for an empty or unreadable path, a face that is
/// not square or one whose size differs from the first face's; the caller then draws the fallback sky.
/// outHdr, when given, tells whether the first face was a Radiance HDR file.
bool LoadSkyFaces(const std::array<std::string, 6>& paths, const IContentReader* content, Renderer::CubeFaces& outFaces,
                  bool* outHdr = nullptr);

/// The colour reflections take from a sky: a gradient's mix of horizon and top, a solid sky's colour, and a
/// fixed blue for a cube map or no sky.
Math::Vector3 SkyReflectColor(const Scene::SkyboxSettings& sky);

/// The scene's sky: a cube map drawn around each view's camera after its opaque meshes, where none was drawn
/// (so none of its hidden fragments is shaded), in the main pass and in render targets (each with its own
/// pipeline). Every view pushes its own view-projection, so split-screen
/// views and probe faces each see the sky of their own camera; the set is written only when the cube map
/// changes, which happens in ApplyPendingSettings with the device idle.
class SkyPass : public IScenePass {
public:
    SkyPass();
    ~SkyPass() override;
    SkyPass(const SkyPass&) = delete;
    SkyPass& operator=(const SkyPass&) = delete;

    /// The cube map's sampler, the cube, then the sky shaders, the set and the main-pass pipeline; no pipeline
    /// without the sky shaders.
    void Initialize(const ScenePassSetup& setup) override;
    ScenePassStage Stage() const override { return ScenePassStage::Main; }
    /// The sky behind the view.
    PassCounts Record(const ScenePassFrame& frame) override;
    /// The render targets' pipeline on setup.offscreenRenderPass (drops it for none).
    void InitializeOffscreen(const ScenePassSetup& setup) override;
    /// Only the pipelines, for a rebuild of the main pass (the cube map stays).
    void ReleasePipelines() override;
    /// Both pipelines again on the current passes, after ReleasePipelines.
    void RebuildPipelines(const ScenePassSetup& setup) override;
    void Shutdown() override;
    std::vector<const char*> ShaderSources() const override { return {"skybox.vert", "skybox.frag"}; }
    /// The new sky shaders wait for the sky's own pipelines to be rebuilt.
    PendingRecreation ReloadShaders(const ShaderHotReload& sources) override;
    bool ApplyReloadedShaders() override;
    const char* ReloadedShadersMessage() const override
    {
        return "Shader hot-reload: skybox shaders reloaded successfully";
    }

    /// Keeps the sky for the next ApplyPendingSettings.
    void SetSettings(const Scene::SkyboxSettings& settings) { m_Pending = settings; }
    bool HasPendingSettings() const { return m_Pending.has_value(); }
    /// True while a cube map exists (a frame in flight may sample it).
    bool HasCubemap() const;
    /// Builds the pending sky's cube map (faces read through content) and writes the set; the caller has made
    /// sure no frame in flight samples the old one.
    void ApplyPendingSettings(const IContentReader* content);

    /// Draws the sky into the view's open pass (the target pipeline for a render target); nothing without a
    /// cube map, a pipeline or a camera.
    void Record(const RenderFrameContext& view) const;

    const Scene::SkyboxSettings& GetSettings() const { return m_Settings; }
    const Renderer::Skybox& GetSkybox() const { return *m_Skybox; }
    const Renderer::VulkanPipeline* GetPipeline() const { return m_Pipeline.get(); }
    const Renderer::VulkanPipeline* GetOffscreenPipeline() const { return m_OffscreenPipeline.get(); }

private:
    /// The shaders, the set and the main-pass pipeline, each failure logged.
    void CreateSkyboxPipeline(const ScenePassSetup& setup);
    std::unique_ptr<Renderer::VulkanPipeline> BuildPipeline(const ScenePassSetup& setup, VkRenderPass renderPass,
                                                            int32_t samples, uint32_t colorAttachments) const;
    void WriteSet();

    VkDevice m_Device = VK_NULL_HANDLE;
    Renderer::VulkanContext* m_Context = nullptr;
    std::unique_ptr<Renderer::VulkanShader> m_VertexShader;
    std::unique_ptr<Renderer::VulkanShader> m_FragmentShader;
    std::unique_ptr<Renderer::VulkanShader> m_ReloadedVertex; ///< compiled by a reload, waiting
    std::unique_ptr<Renderer::VulkanShader> m_ReloadedFragment;
    bool m_ShadersSwapped = false; ///< the next rebuild makes the pipeline with reloaded shaders
    std::unique_ptr<Renderer::Skybox> m_Skybox;
    std::unique_ptr<Renderer::VulkanBuffer> m_Cube;
    std::unique_ptr<Renderer::VulkanPipeline> m_Pipeline;
    std::unique_ptr<Renderer::VulkanPipeline> m_OffscreenPipeline;
    VkDescriptorSetLayout m_SetLayout = VK_NULL_HANDLE;
    VkDescriptorPool m_Pool = VK_NULL_HANDLE;
    VkDescriptorSet m_Set = VK_NULL_HANDLE;
    Scene::SkyboxSettings m_Settings;
    std::optional<Scene::SkyboxSettings> m_Pending;
};

} // namespace Orvek::ECS
