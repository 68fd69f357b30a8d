#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/Passes/ScenePass.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "Renderer/Vulkan/FrameDescriptorSetCopies.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

namespace Orvek::Renderer {
class Texture;
class VulkanContext;
class VulkanShader;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

struct EntityGPUBuffers;
struct ScenePassSetup;

/// One mesh draw of the main pass: the entity (whose geometry the frame's entity store holds), its push block, its six
/// material textures (base colour, height, normal, metallic-roughness, emissive, matcap; null for none) and its
/// material record.
struct MeshDraw {
    using TextureSet = std::array<Renderer::Texture*, 6>;

    Entity entity = kNullEntity;
    Renderer::PushConstants push;
    TextureSet textures{};
    uint32_t materialIndex = 0;
    uint32_t firstIndex = 0; ///< into the mesh's own indices; with indexCount, one sub-mesh
    uint32_t indexCount = 0; ///< 0 draws the whole mesh
    uint32_t boneOffset = 0; ///< into the frame's bone arena; 0, the identities, when not skinned
};

/// The main mesh pass: the main and line pipelines of the main pass and of the render targets, and, without
/// the bindless table, the per-draw texture sets of each frame in flight. Its shaders are the main ones, which
/// every other scene pipeline's set layout follows. The main pipelines carry every material feature; a draw
/// is recorded with a copy of them narrowed to the features its flags name, made the first time they are met.
class MeshPass : public IScenePass {
public:
    MeshPass() = default;
    ~MeshPass() override;
    MeshPass(const MeshPass&) = delete;
    MeshPass& operator=(const MeshPass&) = delete;

    /// Loads the main shaders (the fragment variant the bindless table and the device ask for), then builds the
    /// main and line pipelines on the renderer's main pass; nothing (logged) without the shaders or the main one.
    void Initialize(const ScenePassSetup& setup) override;
    ScenePassStage Stage() const override { return ScenePassStage::Main; }
    /// The listed mesh draws of the view.
    PassCounts Record(const ScenePassFrame& frame) override;
    /// Builds the render targets' pipelines on setup.offscreenRenderPass (drops them for none).
    void InitializeOffscreen(const ScenePassSetup& setup) override;
    /// Releases the pipelines and texture sets; the device must be idle.
    void ReleasePipelines() override;
    void RebuildPipelines(const ScenePassSetup& setup) override;
    /// Releases the pipelines, texture sets and shaders.
    void Shutdown() override;

    /// Once per frame, before its first view: the texture sets of this frame slot are free again.
    void BeginFrame(uint32_t frameIndex) override;
    /// Every fragment variant is watched; a reload reads the one in use.
    std::vector<const char*> ShaderSources() const override;
    PendingRecreation ReloadShaders(const ShaderHotReload& sources) override;
    bool ApplyReloadedShaders() override;
    const char* ReloadedShadersMessage() const override
    {
        return "Shader hot-reload: main shaders reloaded successfully";
    }
    /// Binds the view's pipeline, set, viewport and scissor, then records draws; returns what it recorded.
    PassCounts Record(const RenderFrameContext& view, const std::vector<MeshDraw>& draws);

    /// The pipeline a view draws with: a render target's own when it has one, else the main one.
    const Renderer::VulkanPipeline* PipelineFor(const RenderFrameContext& view) const;
    /// The set a draw with these textures binds (the view's own with bindless textures).
    VkDescriptorSet TextureSetFor(const RenderFrameContext& view, const MeshDraw::TextureSet& textures,
                                  PassCounts& counts)
    {
        return DrawSetFor(view, textures, counts);
    }
    const Renderer::VulkanPipeline* GetPipeline() const { return m_Pipeline.get(); }
    /// The main vertex shader, which the wireframe overlay draws the meshes with too; null without it.
    const Renderer::VulkanShader* GetVertexShader() const { return m_VertexShader.get(); }
    const Renderer::VulkanPipeline* GetLinePipeline() const { return m_LinePipeline.get(); }
    const Renderer::VulkanPipeline* GetOffscreenPipeline() const { return m_OffscreenPipeline.get(); }
    const Renderer::VulkanPipeline* GetOffscreenLinePipeline() const { return m_OffscreenLinePipeline.get(); }
    /// Whether draws use the narrowed pipelines (the default) or the main ones; both draw the same pixels.
    void SetFeaturePipelines(bool enabled) { m_UseFeaturePipelines = enabled; }
    /// Narrowed pipelines made since the pipelines were last built.
    size_t GetFeaturePipelineCount() const { return m_FeaturePipelines.size(); }

    static constexpr uint32_t kTextureSetsPerFrame = 512;

private:
    /// A set for this draw: without bindless, a copy of the view's set with the six textures (white for
    /// missing ones); a set earlier draws have bound is never rewritten.
    VkDescriptorSet DrawSetFor(const RenderFrameContext& view, const MeshDraw::TextureSet& textures,
                               PassCounts& counts);
    /// The main and line pipelines on the main pass; false (logged) without the main one.
    bool BuildPipelines(const ScenePassSetup& setup);
    /// The pipeline a draw with push is recorded with in view: the one narrowed to its features, made when
    /// first asked for; the view's main one for an indirect-mode block, past kMaxFeaturePipelines, or when
    /// it cannot be made.
    const Renderer::VulkanPipeline* FeaturePipelineFor(const RenderFrameContext& view,
                                                       const Renderer::PushConstants& push);

    /// A copy of a main pipeline compiled for the draws whose feature flags are flags.
    struct FeaturePipeline {
        int32_t flags = 0;
        bool target = false;                                ///< of the render targets' pass
        std::unique_ptr<Renderer::VulkanPipeline> pipeline; ///< null when it could not be made
    };
    static constexpr size_t kMaxFeaturePipelines = 32;

    Renderer::VulkanContext* m_Context = nullptr;
    const char* m_FragmentSource = nullptr; ///< the variant in use
    std::unique_ptr<Renderer::VulkanShader> m_VertexShader;
    std::unique_ptr<Renderer::VulkanShader> m_FragmentShader;
    std::unique_ptr<Renderer::VulkanShader> m_ReloadedVertex; ///< compiled by a reload, waiting
    std::unique_ptr<Renderer::VulkanShader> m_ReloadedFragment;
    std::unique_ptr<Renderer::VulkanPipeline> m_Pipeline;
    std::unique_ptr<Renderer::VulkanPipeline> m_LinePipeline;
    std::unique_ptr<Renderer::VulkanPipeline> m_OffscreenPipeline;
    std::unique_ptr<Renderer::VulkanPipeline> m_OffscreenLinePipeline;
    /// What the main and target pipelines were made from, for their narrowed copies.
    Renderer::PipelineConfig m_MainConfig;
    Renderer::PipelineConfig m_TargetConfig;
    VkDescriptorSetLayout m_BindlessLayout = VK_NULL_HANDLE;
    std::vector<FeaturePipeline> m_FeaturePipelines;
    bool m_UseFeaturePipelines = true;
    Renderer::FrameDescriptorSetCopies m_TextureSets;
    MeshDraw::TextureSet m_SetTextures{}; ///< the textures of m_TextureSet
    VkDescriptorSet m_TextureSet = VK_NULL_HANDLE;
    bool m_LoggedPoolExhausted = false;
};

} // namespace Orvek::ECS
