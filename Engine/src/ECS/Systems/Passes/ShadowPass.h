#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/Passes/ScenePass.h"
#include "Math/Matrix4.h"
#include "Math/Vector3.h"

namespace Orvek::Renderer {
class CommandBufferPool;
struct LightingUBO;
class MergedGeometryBuffer;
class RenderCamera;
class ShadowMap;
class ThreadPool;
class VulkanContext;
class VulkanPipeline;
class VulkanShader;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

struct EntityGPUBuffers;
struct RenderFrameContext;
struct ScenePassSetup;

/// Ranges of casters handed to the recording workers: chunk = ceil(casters / workers), one task per
/// non-empty chunk, at most one per worker.
struct ShadowChunk {
    uint32_t begin = 0;
    uint32_t end = 0;
};
std::vector<ShadowChunk> ShadowChunks(uint32_t casters, uint32_t workers);

/// Whether cascade index is rendered this frame: always when progressive updates are off or the camera jumped;
/// else the two near cascades every frame and each far one every interval frames, staggered by index.
bool CascadeDueThisFrame(uint32_t index, uint32_t frameCounter, uint32_t interval, bool progressive, bool moved);

class ShadowPass;
/// Writes the map's splits, the matrices its cascades were rendered with, strength and softness into lighting,
/// with the shadow distance capped at camera's far plane; nothing without a map.
void FillCascadeShadows(const ShadowPass& pass, const Renderer::RenderCamera* camera, Renderer::LightingUBO& lighting);

/// The directional light's cascaded shadow map and its depth-only pass, recorded into the frame's command
/// buffer before the main pass. Casters are gathered on the main thread (GPU records, world matrices, bone
/// sets); recording reads only that list, so a frame with enough draws is recorded on the render workers.
class ShadowPass : public IScenePass {
public:
    /// The map's size when it is first built.
    static constexpr uint32_t kStartResolution = 2048;
    /// Casters from this many up are recorded in parallel when the frame has enough draws for it.
    static constexpr uint32_t kParallelCasterCount = 32;
    /// Draws of a frame (casters times the cascades due) from which the workers record them. Measured with
    /// render_bench ShadowPassRedrawn (every cascade drawn again): from 256 casters of four cascades the main
    /// thread's own time falls below serial recording's; below it, handing the work over costs more than it
    /// saves. A frame whose cascades are all kept has nothing to hand over and records here.
    static constexpr uint64_t kParallelDrawCount = 1024;
    /// Travel direction of a directional light without a transform: the one its lighting uses.
    static constexpr Math::Vector3 kDefaultLightDirection{-0.5f, -0.8f, -0.3f};

    /// Where a skinned caster's bones start in the bone arena, or kNoBones for an unskinned draw. Called on the
    /// main thread while the casters are gathered.
    using BoneSetSource = std::function<uint32_t(Entity entity, uint32_t frameIndex)>;
    static constexpr uint32_t kNoBones = UINT32_MAX;

    ShadowPass();
    ~ShadowPass() override;
    ShadowPass(const ShadowPass&) = delete;
    ShadowPass& operator=(const ShadowPass&) = delete;

    /// Loads the shadow vertex shader, then builds the map (kStartResolution, the shadow distance) and the depth
    /// pipeline on the main set layout; nothing without the shader. A map that cannot be built (logged) leaves none.
    void Initialize(const ScenePassSetup& setup) override;
    /// Takes the render workers of setup for large caster lists.
    void Start(const ScenePassSetup& setup) override;
    ScenePassStage Stage() const override { return ScenePassStage::Shadows; }
    /// The due cascades from the camera; nothing without a shadow map.
    PassCounts Record(const ScenePassFrame& frame) override;
    void Shutdown() override;
    /// The depth pipeline again on the (rebuilt) main set layout; the map and its resolution stay.
    void RebuildPipelines(const ScenePassSetup& setup) override;
    /// Drops the pipeline before the main set layout it is built on goes.
    void ReleasePipelines() override;
    std::vector<const char*> ShaderSources() const override { return {"shadow.vert"}; }
    /// The new shader waits for every pipeline to be rebuilt.
    PendingRecreation ReloadShaders(const ShaderHotReload& sources) override;
    bool ApplyReloadedShaders() override;
    const char* ReloadedShadersMessage() const override
    {
        return "Shader hot-reload: shadow vertex shader reloaded successfully";
    }
    /// The far end of the cascades, kept for the map built next and given to the one built already.
    void SetShadowDistance(float distance);
    /// What the main set's shadow binding samples: the map, or a lit stand-in once the map is gone; empty
    /// without either.
    VkDescriptorImageInfo SampledImage() const;
    /// The render workers used for large caster lists; either may be null (serial recording, as tests compare).
    void SetWorkers(Renderer::ThreadPool* threads, Renderer::CommandBufferPool* commandPools);
    /// Every cascade is drawn again at its next due frame, whatever it was drawn from.
    void InvalidateCascades();
    /// One caster as recorded: its GPU record, world matrix and bones offset (kNoBones when unskinned).
    struct CasterDraw {
        Entity entity = kNullEntity;
        const EntityGPUBuffers* record = nullptr;
        Math::Matrix4 world;
        uint32_t boneOffset = kNoBones;
        VkDescriptorSet boneSet = VK_NULL_HANDLE; ///< the view's set showing this caster's bones; null unskinned
    };
    /// The draws of the frame's casters (as the scene gather chose them), their GPU records set up where
    /// missing; bones may be null. Main thread only: recording reads the list.
    static void GatherCasterDraws(const RenderFrameContext& view, std::span<const Entity> casters,
                                  const BoneSetSource* bones, std::vector<CasterDraw>& draws);
    /// Binds pipeline and the frame's set (a skinned draw's copy that shows its bones), then records each draw
    /// with light times its world matrix.
    static void RecordCasterDraws(VkCommandBuffer commandBuffer, VkDescriptorSet frameSet,
                                  const Renderer::VulkanPipeline& pipeline,
                                  const Renderer::MergedGeometryBuffer* merged, const Math::Matrix4& light,
                                  std::span<const CasterDraw> draws);
    void SetBoneSetSource(BoneSetSource source) { m_BoneSets = std::move(source); }
    /// The bone source the point and spot passes use too; empty without one.
    const BoneSetSource& GetBoneSetSource() const { return m_BoneSets; }

    /// Records every due cascade into view.commandBuffer, which has no render pass open, then clears the cascades
    /// never drawn yet (the map starts undefined); view.camera fits the cascades (without one the last matrices
    /// stay). The frame's main set is view.ActiveSet().
    void Record(const RenderFrameContext& view);
    /// The caster list is gathered again at the next Record (components added or removed).

    /// False (logged) when the map had to be dropped: shadows stay off.
    bool SetResolution(uint32_t resolution);
    void SetProgressiveUpdate(bool enabled, uint32_t farInterval);

    /// The map, or null when it could not be built (or was dropped).
    const Renderer::ShadowMap* GetShadowMap() const;
    Renderer::ShadowMap* GetShadowMap();
    const Renderer::VulkanPipeline* GetPipeline() const { return m_Pipeline.get(); }
    /// The depth-only vertex shader, which the point and spot passes draw with too; null without it.
    const Renderer::VulkanShader* GetVertexShader() const { return m_VertexShader.get(); }
    /// Casters recorded into the last cascade, and whether they were recorded on the workers.
    uint32_t GetLastCasterCount() const { return m_LastCasters; }
    bool LastRecordWasParallel() const { return m_LastParallel; }
    uint32_t GetFrameCounter() const { return m_FrameCounter; }
    /// Cascades drawn by the last Record: a due cascade whose light matrix and casters (geometry, world
    /// matrices, bones) are those it was last drawn with keeps its depth and is not counted.
    uint32_t GetLastRenderedCascadeCount() const { return m_LastRenderedCascades; }
    /// Of those, the cascades drawn only inside the texels their changed casters cover (old and new places).
    uint32_t GetLastPartialCascadeCount() const { return m_LastPartialCascades; }
    /// Index among the lighting record's directional lights of the light the cascades were drawn for; -1 none.
    int32_t GetShadowedLightSlot() const { return m_LightSlot; }

private:
    /// The depth pipeline on the main set layout; false without the map, the shader or the main pipeline.
    bool BuildPipeline(const ScenePassSetup& setup);
    void GatherCasters(const RenderFrameContext& view);
    /// What the cascades' depth is made from besides their light matrices: m_SceneKey, and each draw's
    /// words and world box.
    void BuildSceneKey(const RenderFrameContext& view);
    /// A caster that reaches a cascade: where its words sit in the cascade's key and the clip-space x and y
    /// bounds it covers in the cascade (none when unbounded).
    struct CascadeCaster {
        Entity entity = kNullEntity;
        size_t wordsBegin = 0;
        size_t wordsEnd = 0;
        bool bounded = false;
        float lo[2] = {0.0f, 0.0f};
        float hi[2] = {0.0f, 0.0f};
    };
    /// What part of a cascade is drawn: nothing, the whole map, or area only.
    enum class CascadeDraw { None, Whole, Area };
    /// The key cascade i would be drawn from now and the casters reaching it; true when its depth already
    /// holds it.
    bool CascadeIsCurrent(uint32_t cascade, std::vector<uint32_t>& key, std::vector<CascadeCaster>& casters) const;
    /// What of cascade i must be drawn for key and casters, against what its depth was last drawn from: the
    /// texels of the casters that moved, came or went, when the light matrix and the scene key are the same.
    /// For Area, rects holds those texels (rectangles that do not overlap, at most kMaxCascadeRects) and area
    /// the box of them.
    CascadeDraw ChangedArea(uint32_t cascade, const std::vector<uint32_t>& key,
                            const std::vector<CascadeCaster>& casters, VkRect2D& area,
                            std::vector<VkRect2D>& rects) const;
    static constexpr size_t kMaxCascadeRects = 4;
    /// The first directional light that casts shadows: its travel direction and slot; false without one.
    bool FindLight(const RenderFrameContext& view, Math::Vector3& direction);
    /// Binds the pipeline and set, then records draws [begin, end) with light.
    void RecordDraws(VkCommandBuffer commandBuffer, VkDescriptorSet frameSet, const Math::Matrix4& light,
                     uint32_t begin, uint32_t end) const;
    /// Records the casters of every due cascade on the workers, one secondary buffer per (chunk, cascade), then
    /// each cascade's pass into view.commandBuffer with its buffers.
    /// areas[k] is cascade k's area, or null to draw it whole.
    void RecordParallel(const RenderFrameContext& view, const std::vector<uint32_t>& cascades,
                        const std::vector<const VkRect2D*>& areas);

    Renderer::VulkanContext* m_Context = nullptr;
    std::unique_ptr<Renderer::VulkanShader> m_VertexShader;
    std::unique_ptr<Renderer::VulkanShader> m_ReloadedVertex; ///< compiled by a reload, waiting
    float m_ShadowDistance = 100.0f;
    std::unique_ptr<Renderer::ShadowMap> m_Map;
    std::unique_ptr<Renderer::ShadowMap> m_Placeholder; ///< one lit layer, sampled once the map is gone
    std::unique_ptr<Renderer::VulkanPipeline> m_Pipeline;
    Renderer::ThreadPool* m_Threads = nullptr;
    Renderer::CommandBufferPool* m_CommandPools = nullptr;
    BoneSetSource m_BoneSets;
    const Renderer::MergedGeometryBuffer* m_Merged = nullptr; ///< the frame's, while recording
    std::vector<CasterDraw> m_Draws;
    bool m_Progressive = false;
    uint32_t m_FarInterval = 2;
    uint32_t m_FrameCounter = 0;
    Math::Vector3 m_LastCameraPosition{};
    int32_t m_LightSlot = -1;
    std::vector<uint64_t> m_PoolResetSerials; ///< per worker slot: the renderer frame its pool was last reset in
    uint32_t m_LastCasters = 0;
    bool m_LastParallel = false;
    std::vector<uint32_t> m_SceneKey;
    /// Per draw: its words (geometry, world matrix, bones) end at m_DrawKeyEnds[i] in m_DrawKeys, and a box that
    /// holds it (unbounded: it may reach every cascade).
    struct DrawExtent {
        Math::Vector3 min;
        Math::Vector3 max;
        bool bounded = false;
    };
    std::vector<uint32_t> m_DrawKeys;
    std::vector<size_t> m_DrawKeyEnds;
    std::vector<DrawExtent> m_DrawExtents;
    /// Per cascade, the key its depth was drawn from; empty when unknown (drawn again when due).
    std::array<std::vector<uint32_t>, 4> m_CascadeKeys;
    std::array<std::vector<CascadeCaster>, 4> m_CascadeCasters; ///< per cascade, the casters of its key
    uint32_t m_LastRenderedCascades = 0;
    uint32_t m_LastPartialCascades = 0;
};

} // namespace Orvek::ECS
