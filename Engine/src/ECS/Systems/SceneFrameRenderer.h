#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <vulkan/vulkan.h>

#include "ECS/Entity.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/PassRecording.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/RenderModes.h"
#include "ECS/Systems/SceneDraw/DrawPushConstants.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "ECS/Systems/SceneLightingSettings.h"
#include "Math/Matrix4.h"
#include "Math/Vector3.h"

namespace Orvek::Renderer {
class RenderCamera;
class RenderTarget;
class Texture;
class TextRasterizer;
class VulkanBuffer;
class VulkanPipeline;
} // namespace Orvek::Renderer

namespace Orvek::Effects {
struct SpriteSource;
}

namespace Orvek::ECS {

struct GatheredMesh;
struct MaterialComponent;

/// Records the shadow, main and overlay stages of a RenderSystem's pass list: scene uniforms, the material
/// buffer, the sorted draw list and what each view draws (the whole screen, each split-screen view, or an
/// off-screen target), which the mesh, outline and wireframe-overlay passes record. Owns the per-frame state
/// those need and reaches the render system's objects only through the frame's resources.
class SceneFrameRenderer {
public:
    SceneFrameRenderer();
    ~SceneFrameRenderer();
    SceneFrameRenderer(const SceneFrameRenderer&) = delete;
    SceneFrameRenderer& operator=(const SceneFrameRenderer&) = delete;

    /// The frame's work after the render system's own update: uniforms, materials, main pass. Call between
    /// the renderer's begin-frame and end-frame.
    void RecordFrame(const SceneFrameResources& frame);
    /// Draws the scene from camera into target, whose pass the caller has begun in the frame's command
    /// buffer, with the off-screen set of slot (0..3). Leaves the per-frame state as it found it.
    void RenderToTarget(const SceneFrameResources& frame, Renderer::RenderTarget* target,
                        Renderer::RenderCamera* camera, uint32_t slot);

    /// The shadow pass from camera into the frame's command buffer, outside any render pass.
    void RenderShadowsForCamera(const SceneFrameResources& frame, Renderer::RenderCamera* camera);

    /// The record index of the entity's material, 0 when it has none.
    uint32_t GetMaterialIndex(Entity entity) const;
    /// Halton jitter of a view of width x height for frame index n (0..15 used), in clip units.
    static void ComputeJitter(uint32_t frameIndex, uint32_t width, uint32_t height, float& jx, float& jy);
    /// Releases what this recorder made; the device must be idle.
    void Release();

    SceneLightingSettings settings;
    std::vector<Entity> drawList;
    const Renderer::LightingUBO& GetLastLighting() const { return lastLighting; }
    uint32_t GetMaterialCount() const { return materialCount; }
    /// Changes whenever the material records (and so the entities' material indices) are rebuilt.
    uint64_t GetMaterialRecordsVersion() const { return materialRecordsVersion; }
    /// Draw calls, triangles, texture-set reuses and texture-set writes of the last recorded frame.
    PassCounts frameStats{};
    SceneMode sceneMode = SceneMode::Unlit;

    uint32_t jitterFrameIndex = 0;
    float previousJitter[2] = {0.0f, 0.0f};

private:
    /// Once per renderer frame, before its first recording: component pools, frame counters, draw sets.
    void PrepareFrame();
    /// Copies every skinned entity's bone matrices into this frame's copy of the bone arena.
    void UploadBones();
    /// Where the entity's bones start in the frame's arena; BoneArena::kNoBones when it draws unskinned.
    uint32_t BoneOffsetOf(Entity entity) const;
    /// The shadow pass of the frame's camera, before the main pass begins (materials built first).
    void RecordShadows(VkCommandBuffer commandBuffer);
    /// The GPU-driven objects, batches and culling pass of the main view, before the main pass begins.
    void PrepareGpuDriven(VkCommandBuffer commandBuffer);
    /// The directional and local shadow passes from camera, outside any render pass; timed brackets the
    /// directional pass with the shadow timer.
    void RecordShadowPasses(VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera, bool timed);
    void RecordSingleView(VkCommandBuffer commandBuffer);
    void RecordSplitScreen(VkCommandBuffer commandBuffer);
    /// Uniforms, materials and the bindless table of the view m_View, before its passes record.
    void PrepareView();
    /// The main and overlay stages of m_View in the pass list's order, with the view's mesh, outline and
    /// wireframe (not for render targets) draws of entities.
    void RecordPasses(const std::vector<Entity>& entities, bool skipSprites);
    /// The passes of stage in the list's order from frame; returns what they recorded.
    PassCounts RecordStage(ScenePassStage stage, const ScenePassFrame& frame) const;
    void BuildDrawList(bool splitScreen);
    /// Swaps in the geometry of the levels of detail the gather chose for the draw list's entities.
    void ApplyLevelsOfDetail();
    /// Fills and uploads the camera, lighting and shadow records of the view.
    void UpdateUniformBuffers();
    /// Writes one material record per mesh entity into the frame's material buffer, once per frame.
    void BuildMaterialSSBO();
    void ResolveMaterialTextures(MaterialComponent& material);
    /// Grows the frame's material buffer to hold entries records and the untextured one after them.
    bool EnsureMaterialCapacity(uint32_t frame, uint32_t entries);
    /// The distance between material records on the frame's device: a draw binds record i at i x stride.
    uint32_t MaterialStride() const;
    /// The record the entity's draws bind: the first one equal to its own.
    uint32_t DrawMaterialIndex(Entity entity) const;
    /// Adds the mesh's draws (one per slot material off-screen, else one) to out.
    void AddMeshDraws(const GatheredMesh& mesh, std::vector<MeshDraw>& out);
    /// Adds the mesh's sub-mesh draws with their slot materials to out; false when the mesh is to be drawn whole.
    bool AddMaterialSlotDraws(const GatheredMesh& mesh, const Renderer::PushConstants& entityPush,
                              std::vector<MeshDraw>& out);
    /// Without the sprite batch renderer: the view's visible sprites as mesh draws, by sorting layer, then
    /// order in layer, into m_SpriteDraws (emptied first).
    void CollectSpriteMeshDraws();
    /// The outline draws of entities; none without outlines enabled.
    void CollectOutlines(const std::vector<Entity>& entities);
    /// The wire-line draws of the draw-list entities whose mesh renderer asks for them.
    void CollectWireframes();
    /// The mesh's rendered text texture, made again when its text changed; null without text.
    Renderer::Texture* TextTextureFor(const GatheredMesh& mesh);
    /// The texture that replaces the material's base colour in this mesh's draws: its text, else (not
    /// off-screen) its tileset or sprite texture; null for none.
    Renderer::Texture* BaseColorOverrideFor(const GatheredMesh& mesh, bool offscreen);
    /// Collects the base colour overrides of this frame; a change rebuilds the material records.
    void RefreshBaseColorOverrides();
    /// True when a mesh entity's material has textures to resolve or values changed since the records.
    bool AnyMeshMaterialChanged() const;
    /// Resolves the textures of the written materials and raises the records' rebuild for a changed value.
    void ApplyMaterialChanges();

    /// The view's context for a slot of the off-screen sets, or the per-frame sets for -1.
    RenderFrameContext ViewContext(VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera,
                                   int32_t offscreenSlot) const;

    const SceneFrameResources* m_Frame = nullptr; ///< the frame being recorded; null between recordings
    RenderFrameContext m_View;                    ///< the view being recorded; empty between recordings
    std::vector<MeshDraw> m_MeshDraws;            ///< the view's mesh draws, reused from view to view
    std::vector<MeshDraw> m_SpriteDraws;          ///< the view's sprites as meshes, without the batch renderer
    std::vector<OverlayDraw> m_OutlineDraws;      ///< the view's outline hulls
    std::vector<OverlayDraw> m_WireframeDraws;    ///< the view's wire lines
    /// The sprites in their drawing order, kept for its storage.
    std::vector<const Effects::SpriteSource*> m_SpriteOrder;
    /// The draw list's entities with their sort keys, kept for its storage.
    std::vector<std::pair<uint64_t, Entity>> m_KeyedDraws;
    Math::Matrix4 previousViewProj;
    Renderer::LightingUBO lastLighting{};
    std::vector<uint8_t> materialRecords;
    std::unordered_map<uint64_t, uint32_t> materialIndexByEntity;
    std::vector<uint32_t> frameMaterialCapacity; ///< entries of materialBuffers[frame]
    std::vector<uint64_t> frameMaterialVersion;  ///< the records version materialBuffers[frame] holds (0: none)
    uint64_t materialRecordsVersion = 0;
    uint32_t materialCount = 0;
    uint32_t untexturedRecord = 0;     ///< the record after the entities', without textures; 0 without one
    std::vector<uint32_t> drawRecords; ///< by record: the first record equal to it
    std::unordered_map<uint64_t, uint32_t> firstRecordByHash; ///< kept for its storage
    std::unordered_map<uint64_t, Renderer::Texture*> baseColorOverrides;
    /// The overrides in the order they were found last frame, and this frame's scan (kept for its storage).
    std::vector<std::pair<uint64_t, Renderer::Texture*>> overrideSequence;
    std::vector<std::pair<uint64_t, Renderer::Texture*>> overrideScan;
    bool materialBuiltThisFrame = false;
    uint32_t lastMeshCount = 0;
    uint64_t preparedFrameSerial = ~0ull;
    std::unique_ptr<Renderer::TextRasterizer> textRasterizer;
};

} // namespace Orvek::ECS
