#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.h>

#include "ECS/Entity.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/RenderModes.h"
#include "ECS/Systems/SceneDraw/DrawPushConstants.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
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

namespace Orvek::ECS {

class RenderSystem;
struct MaterialComponent;

/// Lighting, fog and style values the scene's render settings give the main pass.
struct SceneLightingSettings {
    Math::Vector3 ambientColor{0.1f, 0.1f, 0.15f};
    float ambientIntensity = 1.0f;
    float fogDensity = 0.0f;
    float fogStart = 20.0f;
    float fogEnd = 100.0f;
    float fogHeightFalloff = 0.1f;
    Math::Vector3 fogColor{0.5f, 0.5f, 0.6f};
    float snowIntensity = 0.0f;
    float worldCurvature = 0.0f;
    bool halfLambert = false;
    bool unlitLighting = false;
    bool rainActive = false;
    uint32_t shadingModel = 0;
    bool fresnelEnabled = false;
    bool energyConservation = false;
    bool geometryTerm = false;
    bool sphereEnvMapEnabled = false;
    float sphereEnvStrength = 0.5f;
    float posterizeLevels = 0.0f;
    float texturePageSize = 0.0f;
    float depthSortJitter = 0.0f;
    float lightRampMode = 0.0f;
    float normalQuantizeSteps = 0.0f;
    float celShadowMode = 0.0f;
    bool celShadingEnabled = false;
    float celDiffuseBands = 0.0f;
    float celSpecularCutoff = 0.0f;
    bool geometryOutlinesEnabled = false;
    float geometryOutlineWidth = 0.02f;
    Math::Vector3 geometryOutlineColor{0.0f, 0.0f, 0.0f};
    Renderer::GlobalDrawFlags globals;
};

/// Records the main pass of a RenderSystem: scene uniforms, the material buffer, the sorted draw list and
/// one draw per mesh entity, once per view (the whole screen or each split-screen viewport), and the
/// same scene into off-screen targets. Owns the per-frame state those need; the RenderSystem owns the GPU
/// objects.
class SceneFrameRenderer {
public:
    explicit SceneFrameRenderer(RenderSystem& renderSystem);
    ~SceneFrameRenderer();
    SceneFrameRenderer(const SceneFrameRenderer&) = delete;
    SceneFrameRenderer& operator=(const SceneFrameRenderer&) = delete;

    /// The frame's work after the render system's own update: uniforms, materials, main pass. Call between
    /// the renderer's begin-frame and end-frame.
    void RecordFrame();
    /// Draws the scene from camera into target, whose pass the caller has begun in the frame's command
    /// buffer, with the off-screen set of slot (0..3). Leaves the per-frame state as it found it.
    void RenderToTarget(Renderer::RenderTarget* target, Renderer::RenderCamera* camera, uint32_t slot);

    /// Fills and uploads the camera, lighting and shadow records of the current frame.
    void UpdateUniformBuffers();
    /// Writes one material record per mesh entity into the frame's material buffer, once per frame.
    void BuildMaterialSSBO();
    /// The record index of the entity's material, 0 when it has none.
    uint32_t GetMaterialIndex(Entity entity) const;
    /// Records one mesh draw into the current command buffer.
    void RenderEntity(Entity entity);
    /// The outline pass over entities with pipeline (the active set); nothing without outlines enabled.
    void RenderOutlines(const std::vector<Entity>& entities, const Renderer::VulkanPipeline* outlinePipeline);
    /// Wire lines over the draw-list entities whose mesh renderer asks for them.
    void RenderWireframeOverlay();
    /// Halton jitter of a view of width x height for frame index n (0..15 used), in clip units.
    static void ComputeJitter(uint32_t frameIndex, uint32_t width, uint32_t height, float& jx, float& jy);
    /// Releases the GPU objects this recorder made; the device must be idle.
    void Release();

    SceneLightingSettings settings;
    std::vector<Entity> drawList;
    const Renderer::LightingUBO& GetLastLighting() const { return lastLighting; }
    uint32_t GetMaterialCount() const { return materialCount; }
    /// Draws left out of the frame being recorded because it reached kMaxDrawBindsPerFrame.
    uint32_t GetSkippedDrawCount() const { return frameSkippedDraws; }
    /// Most material bindings one frame records. Each binding with a dynamic offset costs a driver a fresh
    /// descriptor copy until the frame has run, and lavapipe maps memory for each: past the process's
    /// mapping limit (65,530 on Linux by default) the driver crashes in the submit instead of failing.
    static constexpr uint32_t kMaxDrawBindsPerFrame = 32768;
    /// Draw calls, triangles, texture-set reuses and texture-set writes of the last recorded frame.
    std::array<uint32_t, 4> frameStats{};
    SceneMode sceneMode = SceneMode::Unlit;

    uint32_t jitterFrameIndex = 0;
    float previousJitter[2] = {0.0f, 0.0f};

private:
    struct FrameDescriptorPool {
        VkDescriptorPool pool = VK_NULL_HANDLE;
        uint32_t used = 0;
    };
    /// How a draw differs between the main pass and an off-screen target.
    struct DrawOptions {
        const Renderer::VulkanPipeline* pipeline = nullptr;
        bool offscreen = false; ///< sub-meshes drawn with their slot materials; no sprite or tileset textures
    };
    using TextureSet = std::array<Renderer::Texture*, 6>;

    /// Once per renderer frame, before its first recording: component pools, frame counters, draw sets.
    void PrepareFrame();
    void RecordSingleView(VkCommandBuffer commandBuffer);
    void RecordSplitScreen(VkCommandBuffer commandBuffer);
    /// Binds pipeline with the active set (offset 0) as set 0 and the bindless set as set 1.
    void BindScenePipeline(VkCommandBuffer commandBuffer, const Renderer::VulkanPipeline& pipeline);
    void ResetBindingCaches();
    void BuildDrawList(bool splitScreen);
    void SelectLevelOfDetail(Entity entity);
    void ResolveMaterialTextures(MaterialComponent& material);
    bool EnsureMaterialCapacity(uint32_t frame, uint32_t entries);
    /// A set for this draw: without bindless, a copy of the active set with the six textures (white for
    /// missing ones); a set earlier draws have bound is never rewritten.
    VkDescriptorSet DrawSetFor(const TextureSet& textures);
    VkDescriptorSet ActiveSet() const;
    void DrawEntity(Entity entity, const DrawOptions& options);
    /// Binds a draw's set 0 at its material's offset; false (the draw is left out and counted) once the frame
    /// holds kMaxDrawBindsPerFrame bindings.
    bool BindDrawSet(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkDescriptorSet set,
                     uint32_t dynamicOffset);
    /// Draws the mesh's sub-meshes with their slot materials; false when the mesh is to be drawn whole.
    bool DrawMaterialSlots(Entity entity, const EntityGPUBuffers& record, const Renderer::PushConstants& entityPush,
                           const DrawOptions& options);
    /// Binds the record's vertex and index buffers (the merged ones once per view); false without geometry.
    bool BindGeometry(VkCommandBuffer commandBuffer, const EntityGPUBuffers& record, bool allowMergedCache);
    /// Draws the record's whole mesh from the buffers BindGeometry bound.
    void DrawWholeMesh(VkCommandBuffer commandBuffer, const EntityGPUBuffers& record) const;
    /// The entity's rendered text texture, made again when its text changed; null without text.
    Renderer::Texture* TextTextureFor(Entity entity);
    /// The texture that replaces the material's base colour in this entity's draws: its text, else (not
    /// off-screen) its tileset or sprite texture; null for none.
    Renderer::Texture* BaseColorOverrideFor(Entity entity, bool offscreen);
    /// Collects the base colour overrides of this frame; a change rebuilds the material records.
    void RefreshBaseColorOverrides();
    /// Pushes model, colour, width or opacity and flags for an overlay draw and records it.
    void DrawOverlay(VkCommandBuffer commandBuffer, const Renderer::VulkanPipeline& pipeline, Entity entity,
                     const EntityGPUBuffers& record, const Math::Vector3& color, float amount, bool outline);

    /// The view's context for a slot of the off-screen sets, or the per-frame sets for -1.
    RenderFrameContext ViewContext(VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera,
                                   int32_t offscreenSlot) const;

    RenderSystem& rs;
    RenderFrameContext m_View; ///< the view being recorded; empty between recordings
    Math::Matrix4 previousViewProj;
    Renderer::LightingUBO lastLighting{};
    std::vector<uint8_t> materialRecords;
    std::unordered_map<uint64_t, uint32_t> materialIndexByEntity;
    std::vector<uint32_t> frameMaterialCapacity; ///< entries of materialBuffers[frame]
    uint32_t materialCount = 0;
    std::unordered_map<uint64_t, Renderer::Texture*> baseColorOverrides;
    bool materialBuiltThisFrame = false;
    uint32_t lastMeshCount = 0;
    std::vector<FrameDescriptorPool> texturePools;
    TextureSet boundTextures{};
    VkDescriptorSet boundSet = VK_NULL_HANDLE;
    bool mergedBuffersBound = false;
    uint64_t preparedFrameSerial = ~0ull;
    bool loggedPoolExhausted = false;
    uint32_t frameDrawBinds = 0;
    uint32_t frameSkippedDraws = 0;
    uint32_t reportedSkippedDraws = 0; ///< the skip count last logged, so a steady overflow logs once
    std::unique_ptr<Renderer::TextRasterizer> textRasterizer;
};

} // namespace Orvek::ECS
