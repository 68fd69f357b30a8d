#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <vulkan/vulkan.h>

#include "ECS/Entity.h"
#include "ECS/System.h"
#include "ECS/Systems/Passes/ScenePass.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/Passes/SplitScreenViews.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/RenderModes.h"
#include "ECS/Systems/RenderSystemSettings.h"
#include "ECS/Systems/SceneComposition.h"
#include "Renderer/IProbeBakeHost.h"
#include "Renderer/Vulkan/FramesInFlight.h"

namespace Orvek::Math {
struct Matrix4;
}

namespace Orvek::Renderer {
class AsyncComputeScheduler;
struct CullObject;
class DeferredReleaseQueue;
class ThreadPool;
class BindlessResourceManager;
class CommandBufferPool;
class GPUCullingSystem;
class IRenderBackend;
class MergedGeometryBuffer;
class OITManager;
class RenderCamera;
class RenderTarget;
class Texture;
class VulkanBuffer;
class VulkanContext;
class VulkanPipeline;
class VulkanRenderer;
} // namespace Orvek::Renderer

namespace Orvek::Effects {
class GPUParticleSystem;
}

namespace Orvek::Simulation {
class FluidSystem;
class WeatherSystem;
class WindSystem;
} // namespace Orvek::Simulation

namespace Orvek {
class IContentReader;
class LinearAllocator;
} // namespace Orvek

namespace Orvek::Scene {
struct SkyboxSettings;
} // namespace Orvek::Scene

namespace Orvek::ECS {

class World;
class BoneArena;
struct MeshComponent;
class SceneFrameRenderer;
struct EntityGPUBuffers;
class EntityGPUBufferStore;
class SceneTextureCache;
class SceneGather;
class SceneTransforms;
class ShaderHotReload;
class MeshPass;
class OutlinePass;
class SpritePass;
class EffectsPass;
class ShadowPass;
class LocalShadowPass;
class SkyPass;
class WireframeOverlayPass;
class GPUDrivenPass;
struct SceneFrameResources;

/// The system that owns every GPU object of the scene renderer and draws the World through the Vulkan
/// back-end. Construct, set the camera and switches, Initialize, then the World's updates draw; Shutdown
/// before the World destroys it.
///
/// Each render feature is a pass in one ordered list (IScenePass: it owns its shaders and GPU state, is built and
/// started at its start-up place and released in reverse, and records in its stage, in the list's order, from the
/// frame's ScenePassFrame); the frame renderer decides what each view draws. A new feature is a new pass and one line
/// in the list, not more members of this class.
class RenderSystem : public ISystem, public Renderer::IProbeBakeHost {
public:
    /// Neither pointer is owned; renderer must be a VulkanRenderer (or null: nothing is drawn).
    RenderSystem(World* world, Renderer::IRenderBackend* renderer);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    /// AdvanceTime(dt), then RecordFrame: the whole frame for a caller that drives the system alone.
    void Update(float dt) override;
    /// The system's steps that take time: the shader and texture watchers' polls, the look-at turns and the
    /// GPU particles' step (handed to the next recorded frame). Nothing else of the system changes with time.
    void AdvanceTime(float dt);
    /// Applies pending changes (reloads, rebuilds, uploads, meshes, poses and IK), then records the frame when
    /// the renderer has one in progress; takes no time of its own.
    void RecordFrame();
    /// Builds the entity's buffers and marks the scene, materials and lights for recounting.
    void OnComponentAdded(Entity entity) override;
    /// Retires the entity's buffers and text texture.
    void OnComponentRemoved(Entity entity) override;

    /// Builds every GPU object once; without the main shaders it stays uninitialised.
    void Initialize();
    /// Draws the scene from camera into target, whose pass the caller has begun in the frame's command
    /// buffer, with off-screen slot 0..3. Call SetOffscreenRenderPass with the target's pass first.
    void RenderToTarget(Renderer::RenderTarget* target, Renderer::RenderCamera* camera, uint32_t slot) override;
    /// The render pass off-screen targets use (all RenderTargets share one layout): builds the off-screen
    /// pipelines on it once. Null drops them.
    void SetOffscreenRenderPass(VkRenderPass renderPass) override;
    /// The pass the off-screen pipelines are built on; null when none are built.
    VkRenderPass GetOffscreenRenderPass() const override { return offscreenRenderPass; }
    /// Renders the shadow maps from camera into the frame's command buffer, with no render pass open (before a
    /// target's pass begins); nothing while shadows are off.
    void RenderShadowPassForCamera(Renderer::RenderCamera* camera) override;
    /// The renderer the system draws with; null without one.
    Renderer::VulkanRenderer* GetVulkanRenderer() const override { return vulkanRenderer; }
    /// The scene's sky; its cube map is built by the next Update (faces read through the content reader).
    void SetSkyboxSettings(const Scene::SkyboxSettings& settings);
    /// The fluid simulation whose volumes are drawn (not owned; it must outlive the drawing); null draws none.
    void SetFluidParticleSource(const Simulation::FluidSystem* fluids);
    /// The weather whose particles the main view draws as rain or snow (not owned); null draws none.
    void SetWeatherParticleSource(const Simulation::WeatherSystem* weather, bool rain);
    /// The wind the swaying shaders read each frame (not owned; it must outlive the drawing); null is no wind.
    void SetWindSource(const Simulation::WindSystem* wind) { m_Wind = wind; }

    /// Releases the GPU objects after the device is idle; nothing unless initialised.
    void Shutdown();

    /// The camera of the main view (not owned); the built-in one when none is set before Initialize.
    void SetCamera(Renderer::RenderCamera* camera) { this->camera = camera; }
    Renderer::RenderCamera* GetCamera() const { return camera; }
    /// Extra split-screen views, replaced by the player before each frame; empty draws the single view.
    void SetSplitScreenViewports(std::vector<ViewportRecord> viewports);
    /// The player skips indirect batches and clustered lights.
    void SetSkipBatchingAndClusteredLights(bool skip) { skipBatchingAndClusteredLights = skip; }
    /// Ray tracing requested (off in the player); the same switch as the settings' rtEnabled. Only a system that
    /// starts with it on can trace.
    void SetRayTracingEnabled(bool enabled) { rayTracingEnabled = m_Settings.rtEnabled = enabled; }

    /// Takes settings as a whole. What a changed field needs beyond the value waits for the next Update: the
    /// pipelines (wireframe, culling), the shadow map's resolution, the main pass's sample count (an MSAA mode
    /// whose count differs). An upscaler that cannot run leaves None (logged); the far-cascade interval is
    /// clamped to 2..8.
    void ApplySettings(const RenderSystemSettings& settings);
    /// The settings in effect.
    const RenderSystemSettings& GetSettings() const { return m_Settings; }
    /// True while an MSAA change waits for the next Update.
    bool IsMsaaChangePending() const { return msaaChangePending; }
    bool IsInitialized() const { return initialized; }

    /// The pass of type T in the pass list; null when there is none.
    template <typename T>
    T* FindPass() const
    {
        return FindScenePass<T>(m_Passes);
    }
    /// Adds pass at the end of the list: it is recorded in its stage after the passes before it, and built and
    /// started at place after the passes there before it. Only before Initialize; false (the pass dropped) after.
    bool AddPass(std::unique_ptr<IScenePass> pass, ScenePassStartPlace place = ScenePassStartPlace::Last);
    /// The passes in the order they are built and started.
    std::vector<IScenePass*> StartOrder() const;

    /// What the passes record this frame with (the component pools refreshed first): the pass list, the main
    /// sets and buffers, the entity store, texture cache and transforms.
    SceneFrameResources FrameResources();
    /// Where the scene's texture and font files are read from (not owned; null reads none). Set before Initialize.
    void SetContentReader(const IContentReader* content);
    /// The cached texture of path; null for an empty, failed or unloadable path (never retried).
    std::shared_ptr<Renderer::Texture> GetOrLoadTexture(const std::string& path);
    /// Gives every water volume without a surface mesh its grid, material and buffers (a volume of no size
    /// gets none). Called by RecordFrame; safe without a renderer.
    void EnsureWaterMeshes();
    /// Gives every 3D water sheet without a mesh its wave grid, material and buffers; a sheet of no (or no
    /// numeric) size gets none, and a grid past the cell cap is refused with one warning per entity.
    /// Called by RecordFrame; safe without a renderer.
    void EnsureWater3DMeshes();
    /// Rebuilds the meshes of the terrains, 2D terrains, sprites and tilemaps whose dirty flag is raised and gives
    /// changed jelly and water meshes new buffers. Called by RecordFrame.
    void SynchroniseMeshes();
    /// Reloads a cached texture whose file changed; its old image goes once no frame in flight can use it.
    void OnTextureFileChanged(const std::string& path);
    static constexpr uint32_t kMaxHierarchyDepth = 64;

    /// Whether the shadow switch changed since the shadow pass last rebuilt for it.
    bool ShadowSettingsChanged() const { return m_ShadowSettingsChanged; }
    /// Draw calls the last update recorded.
    uint32_t GetDrawCallCount() const;
    /// The rebuild the settings or a shader reload requested; the next Update carries it out once the device
    /// is idle.
    PendingRecreation GetPendingRecreation() const { return m_PendingRecreation; }
    /// Watching the shader sources: set before Initialize; off neither sets them up nor polls.
    void SetShaderHotReloadEnabled(bool enabled) { shaderHotReloadEnabled = enabled; }
    /// The shader source watcher (polled by AdvanceTime every few seconds of dt; tests poll it directly). A change
    /// of a pass's source has the pass compile it again; the next frame swaps the new shaders in.
    ShaderHotReload& GetShaderHotReload() { return *m_ShaderHotReload; }

    /// The objects the system owns, for the code that inspects them. The main pass's recorder; null until
    /// Initialize.
    SceneFrameRenderer* GetFrameRenderer() const { return frameRenderer.get(); }
    const Renderer::DeferredReleaseQueue& GetReleaseQueue() const { return *releaseQueue; }
    /// The bindless texture table; null when unavailable.
    const Renderer::BindlessResourceManager* GetBindless() const { return bindless.get(); }
    /// GPU frustum culling; null when unavailable.
    const Renderer::GPUCullingSystem* GetGpuCulling() const { return gpuCulling.get(); }
    const Renderer::ThreadPool& GetThreadPool() const { return *threadPool; }
    /// The sphere the start-up adds.
    Entity GetDefaultMeshEntity() const { return defaultMeshEntity; }
    /// The per-frame main sets while they are the active ones (null after Shutdown), and the pool of the main
    /// and off-screen sets.
    const std::vector<VkDescriptorSet>* GetActiveDescriptorSets() const { return activeDescriptorSets; }
    VkDescriptorPool GetDescriptorPool() const { return descriptorPool; }

    static constexpr uint32_t kOffscreenViewports = 4;
    static constexpr uint64_t kUniformBufferSize = 208;
    static constexpr uint64_t kLightingBufferSize = 5776;
    static constexpr uint64_t kShadowDataSize = 1872;
    static constexpr uint32_t kMaterialRecordSize = 112; ///< records lie MaterialRecordStride apart
    static constexpr uint32_t kInitialMaterialCapacity = 256;

    // The accessibility colour-vision choices, as the player hands them on.
    uint32_t colorblindMode = 0;     ///< filter 0 (off) to 7
    float colorblindStrength = 1.0f; ///< filter strength
    float brightness = 0.0f;         ///< added to the picture
    float contrast = 1.0f;           ///< contrast factor

private:
    Renderer::VulkanContext* Context() const;
    void WaitDeviceIdle() const;
    /// One descriptor write of the per-frame binding table into set.
    void WriteDescriptorSet(VkDescriptorSet set, uint32_t frame, int32_t offscreenSlot);
    /// What the passes build their pipelines from and start with.
    ScenePassSetup PassSetup() const;
    /// The reverse of the start order, as they are released.
    std::vector<IScenePass*> ReleaseOrder() const;
    /// The passes of the places first to last, in the start order, each on the main pass and the targets'
    /// pass; false (the passes after it left unbuilt) when the mesh pass has no main pipeline, which every other
    /// scene pipeline builds on.
    bool BuildPasses(ScenePassStartPlace first, ScenePassStartPlace last);
    /// Rebuilds the pipelines and descriptor sets (after the device is idle when deviceIdle is false).
    void RecreateEffectPipelinesForRenderPass(bool deviceIdle);
    /// Gives the renderer aaMode's sample count (one sample, logged, when refused), rebuilds the pipelines for
    /// the new pass and drops every entity's buffers so the next frame makes them again.
    void ApplyPendingMSAAChange();
    /// Hands a record's buffers and merged ranges to the release queue and empties the record; the way to drop
    /// an entity's geometry on mesh or text changes and level-of-detail swaps.
    void RetireEntityBuffers(EntityGPUBuffers& record);
    /// Keeps a texture alive until the frames in flight that may sample it have finished.
    void RetireTexture(std::shared_ptr<Renderer::Texture> texture);
    /// Gives the entity mesh (added, or assigned with its old buffers retired).
    void ReplaceEntityMesh(Entity entity, MeshComponent&& mesh);
    /// New buffers for the water meshes whose vertices their simulation rewrote (bounds-dirty) since the last
    /// upload, so the waves and ripples are seen.
    void UploadMovingWaterMeshes();
    /// The per-frame and off-screen camera, lighting and material buffers.
    void CreateUniformBuffers();
    /// The per-frame and off-screen main sets, written with the buffers and fallbacks.
    void CreateDescriptorSets();
    /// Adds the start-up sphere entity.
    void CreateDefaultMesh();
    /// Builds (again) the entity's buffers; null without a drawable, well-formed mesh or on failure.
    EntityGPUBuffers* SetupEntityBuffers(Entity entity);
    /// The entity's world matrix through its parents, cached in its transform while not dirty. A chain
    /// deeper than kMaxHierarchyDepth (or a cycle) stops there and is logged once.
    Math::Matrix4 ComputeWorldMatrix(Entity entity);
    /// Gives the shadow pass and map the settings' distance, strength and softness, and schedules a resolution
    /// that differs from the map's.
    void ApplyShadowMapSettings();
    /// Rebuilds the shadow map at pendingShadowResolution; a map that cannot be rebuilt switches shadows off.
    void ApplyPendingShadowResolution();
    /// Carries out m_PendingRecreation after the device is idle, then clears it.
    void ProcessPendingRecreation();
    /// Watches every pass's shader sources, when enabled: a change has the passes that name it reload.
    void SetupShaderWatchers();
    /// The passes swap in their reloaded shaders; then kind's pipelines are rebuilt and each swap is logged.
    void ApplyReloadedShaders(PendingRecreation kind);
    /// A rebuild request; the larger of two pending requests holds.
    void RequestRecreation(PendingRecreation kind);
    /// Recounts the scene's composition when components changed since the last count.
    void ClassifySceneComposition();
    /// Reads what the passes use of the World into m_Gather, on the main thread before a recording.
    void GatherScene();

    World* world;                             ///< the World drawn (not owned)
    Renderer::IRenderBackend* renderer;       ///< the back-end; without it nothing is drawn
    Renderer::VulkanRenderer* vulkanRenderer; ///< the same back-end as a Vulkan renderer, or null
    Renderer::RenderCamera* camera = nullptr; ///< not owned
    Entity defaultMeshEntity = kNullEntity;   ///< the sphere the start-up adds

    /// The render features in the order they record (see the constructor).
    ScenePassList m_Passes;
    /// The same passes in the order they are built and started, each with its place.
    std::vector<std::pair<IScenePass*, ScenePassStartPlace>> m_StartOrder;
    std::unique_ptr<SplitScreenViews> m_SplitScreen;                        ///< extra views; none draws the single view
    VkRenderPass offscreenRenderPass = VK_NULL_HANDLE;                      ///< the targets' pass (owned by them)
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> shadowDataBuffers; ///< per frame in flight
    RenderSystemSettings m_Settings;                                        ///< the settings in effect
    bool skipBatchingAndClusteredLights = false; ///< the player skips indirect batches and clustered lights

    std::unique_ptr<Renderer::Texture> defaultWhiteTexture;    ///< 1 x 1 white: the fallback of every image binding
    std::unique_ptr<Renderer::VulkanBuffer> defaultBoneBuffer; ///< identity bones bound for meshes without their own
    std::unique_ptr<BoneArena> m_BoneArena; ///< the skinned entities' bones, one copy per frame in flight
    std::unique_ptr<Renderer::VulkanBuffer> defaultMorphBuffer; ///< empty morph data bound for meshes without their own

    bool sceneCompositionDirty = true;                              ///< raised by component changes
    SceneComposition m_Composition;                                 ///< what the scene holds; decides its mode
    bool shadowCastersDirty = true;                                 ///< raised by component changes
    bool lightEntitiesDirty = true;                                 ///< raised by component changes
    std::unique_ptr<Renderer::GPUCullingSystem> gpuCulling;         ///< GPU frustum culling; null when unavailable
    bool gpuCullingEnabled = true;                                  ///< GPU culling is tried at start-up
    std::unique_ptr<Renderer::AsyncComputeScheduler> asyncCompute;  ///< compute-queue scheduler; null without one
    std::unique_ptr<Renderer::ThreadPool> threadPool;               ///< render workers while initialised
    std::unique_ptr<Renderer::CommandBufferPool> commandBufferPool; ///< command pools of the render workers

    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> uniformBuffers;  ///< camera records, per frame in flight
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> lightingBuffers; ///< lighting records, per frame in flight
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> materialBuffers; ///< material records, per frame in flight
    std::vector<VkDescriptorSet> descriptorSets;                          ///< main sets, per frame in flight
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;                     ///< pool of the main and off-screen sets
    bool materialSsboBuiltThisFrame = false;                              ///< cleared by every Update
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>>
        offscreenUniformBuffers; ///< camera records per off-screen slot and frame
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>>
        offscreenLightingBuffers; ///< lighting records per off-screen slot and frame
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>>
        offscreenShadowDataBuffers;                       ///< local shadow records per off-screen slot and frame
    std::vector<VkDescriptorSet> offscreenDescriptorSets; ///< main sets per off-screen slot and frame
    std::vector<VkDescriptorSet>* activeDescriptorSets =
        nullptr;                                     ///< the per-frame sets; views read theirs from their frame context
    bool msaaChangePending = false;                  ///< the next Update applies the settings' sample count first
    bool materialsDirty = true;                      ///< the material records are rebuilt at the next build
    Entity playerEntity = kNullEntity;               ///< entity whose position the lighting record carries
    const Simulation::WindSystem* m_Wind = nullptr;  ///< null writes no wind
    std::vector<Entity> m_RefusedWater3D;            ///< sheets already warned about as too large
    std::unique_ptr<LinearAllocator> frameAllocator; ///< per-frame scratch memory, reset by Update
    bool initialized = false;                        ///< Initialize succeeded and Shutdown has not run
    uint32_t pendingShadowResolution = 0;            ///< shadow-map resolution to apply; 0 none
    /// Records the main pass each frame; made by Initialize, released by Shutdown.
    std::unique_ptr<SceneFrameRenderer> frameRenderer;
    bool rayTracingEnabled = false;                              ///< ray tracing requested (off in the player)
    std::unique_ptr<Renderer::BindlessResourceManager> bindless; ///< bindless texture table; null when unavailable

    /// GPU objects of entities waiting for the frames in flight that may still read them.
    std::unique_ptr<Renderer::DeferredReleaseQueue> releaseQueue;
    /// The mesh entities' GPU geometry (own buffers or merged-buffer ranges), by entity index.
    std::unique_ptr<EntityGPUBufferStore> entityStore;
    /// The scene's file and text textures with their bindless slots.
    std::unique_ptr<SceneTextureCache> textureCache;
    /// World matrices through the parent chains.
    std::unique_ptr<SceneTransforms> m_Transforms;
    /// What the passes read of the World, gathered before each recording.
    std::unique_ptr<SceneGather> m_Gather;
    MaterialWriteNotes m_MaterialWrites; ///< what the pools noted, until the material build looks

    PendingRecreation m_PendingRecreation = PendingRecreation::None;
    std::unique_ptr<ShaderHotReload> m_ShaderHotReload; ///< the watched shader sources
    bool shaderHotReloadEnabled = true;                 ///< watchers set up and polled
    uint64_t m_RecordedFrameSerial = ~0ull; ///< renderer frame a target or shadow pass was last recorded into
    bool m_ShadowSettingsChanged = false;
};

} // namespace Orvek::ECS
