#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ECS/Systems/Passes/ScenePass.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "Renderer/Vulkan/FrameDescriptorSetCopies.h"

namespace Orvek::Renderer {
class Texture;
class VulkanContext;
} // namespace Orvek::Renderer

namespace Orvek::Effects {
class SpriteBatchRenderer;
class SpriteTextureAtlas;
} // namespace Orvek::Effects

namespace Orvek::ECS {

struct ScenePassSetup;

/// The World's sprites, drawn after the meshes of every view by the sprite batch renderer with the sprite
/// atlas. Each batch binds a set of its own (the view's set with the batch's textures), made once per texture
/// pair and view set in a frame: a set that earlier draws bound is never rewritten. When the renderer cannot
/// start, the sprites' meshes are drawn instead through the mesh pass, in the frame's sprite draws.
class SpritePass : public IScenePass {
public:
    using RetireTexture = std::function<void(std::shared_ptr<Renderer::Texture>)>;

    /// retire keeps a replaced atlas texture until no frame in flight samples it.
    explicit SpritePass(RetireTexture retire);
    ~SpritePass() override;
    SpritePass(const SpritePass&) = delete;
    SpritePass& operator=(const SpritePass&) = delete;

    /// Builds the renderer and the atlas (its images read through setup.content); nothing (logged) when the
    /// renderer cannot start.
    void Initialize(const ScenePassSetup& setup) override;
    ScenePassStage Stage() const override { return ScenePassStage::Main; }
    /// The sprites of the view, lit unless the scene is unlit; without the renderer, frame.spriteDraws.
    PassCounts Record(const ScenePassFrame& frame) override;
    /// Builds the render targets' pipelines on setup.offscreenRenderPass (drops them for none).
    void InitializeOffscreen(const ScenePassSetup& setup) override;
    /// The renderer and atlas go with the set layout they are built on, and are made again.
    void ReleasePipelines() override { Shutdown(); }
    void RebuildPipelines(const ScenePassSetup& setup) override;
    /// Rebuilds every sprite pipeline from the changed GLSL at once; the old ones stay on any failure.
    std::vector<const char*> ShaderSources() const override;
    PendingRecreation ReloadShaders(const ShaderHotReload& sources) override;
    /// Rebuilds every sprite pipeline from directory's GLSL; false with the old ones kept on any failure.
    bool ReloadShaders(const std::string& directory);
    /// A texture file changed: the atlas packs every image again at its next use.
    void OnTextureFileChanged();
    void Shutdown() override;

    /// Once per frame, before its first view: the frame slot's sets and instances are free again.
    void BeginFrame(uint32_t frameIndex) override;
    /// Records the sprites into the view, lit or not; returns the draws recorded.
    uint32_t Record(const RenderFrameContext& view, bool lit);

    const Effects::SpriteBatchRenderer* GetRenderer() const { return m_Renderer.get(); }
    const Effects::SpriteTextureAtlas* GetAtlas() const { return m_Atlas.get(); }

    static constexpr uint32_t kSetsPerFrame = 256;

private:
    /// The view's set with base and normal in bindings 3 and 6; the view's own set when none can be made.
    VkDescriptorSet SetFor(const RenderFrameContext& view, Renderer::Texture* base, Renderer::Texture* normal);
    /// The atlas takes every sprite image it has not seen and repacks when one arrived.
    void RefreshAtlas(const RenderFrameContext& view);

    RetireTexture m_Retire;
    Renderer::VulkanContext* m_Context = nullptr;
    VkDescriptorSetLayout m_SetLayout = VK_NULL_HANDLE;
    std::unique_ptr<Effects::SpriteBatchRenderer> m_Renderer;
    std::unique_ptr<Effects::SpriteTextureAtlas> m_Atlas;
    std::unique_ptr<Renderer::Texture> m_FlatNormal; ///< the normal map of sprites without one
    Renderer::FrameDescriptorSetCopies m_SetCopies;
    std::map<std::tuple<VkDescriptorSet, Renderer::Texture*, Renderer::Texture*>, VkDescriptorSet> m_Sets;
    uint32_t m_Frame = 0;
    bool m_Ready = false; ///< initialised: the sets can be copied
    uint64_t m_AtlasFrameSerial = ~0ull;
    bool m_LoggedPoolExhausted = false;
    bool m_WorldMatrixSet = false;
};

} // namespace Orvek::ECS
