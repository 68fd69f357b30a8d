#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.h>

#include "ECS/Entity.h"
#include "ECS/System.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/Passes/SplitScreenViews.h"
#include "ECS/Systems/RenderModes.h"
#include "ECS/Systems/SceneComponentPools.h"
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
class RenderCamera;
class RenderTarget;
class Texture;
class VulkanBuffer;
class VulkanContext;
class VulkanPipeline;
class VulkanRenderer;
class VulkanShader;
} // namespace Orvek::Renderer

namespace Orvek::Effects {
class GPUParticleSystem;
}

namespace Orvek::Simulation {
class FluidSystem;
class WeatherSystem;
} // namespace Orvek::Simulation

namespace Orvek {
class IContentReader;
class LinearAllocator;
} // namespace Orvek

namespace Orvek::Scene {
struct RenderSettings;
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
/// Each render feature is a pass object that owns its GPU state (Initialize, Record, Shutdown) and records
/// from the view's RenderFrameContext; the frame renderer decides what each view draws. A new feature is a
/// new pass, owned here and called from the frame renderer, not more members of this class.
class RenderSystem : public ISystem {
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
    void RenderToTarget(Renderer::RenderTarget* target, Renderer::RenderCamera* camera, uint32_t slot);
    /// The render pass off-screen targets use (all RenderTargets share one layout): builds the off-screen
    /// pipelines on it once. Null drops them.
    void SetOffscreenRenderPass(VkRenderPass renderPass);
    /// Renders the shadow maps from camera into the frame's command buffer, with no render pass open (before a
    /// target's pass begins); nothing while shadows are off.
    void RenderShadowPassForCamera(Renderer::RenderCamera* camera);
    /// The scene's sky; its cube map is built by the next Update (faces read through the content reader).
    void SetSkyboxSettings(const Scene::SkyboxSettings& settings);
    /// The fluid simulation whose volumes are drawn (not owned; it must outlive the drawing); null draws none.
    void SetFluidParticleSource(const Simulation::FluidSystem* fluids);
    /// The weather whose particles the main view draws as rain or snow (not owned); null draws none.
    void SetWeatherParticleSource(const Simulation::WeatherSystem* weather, bool rain);

    /// Releases the GPU objects after the device is idle; nothing unless initialised.
    void Shutdown();

    /// The camera of the main view (not owned); the built-in one when none is set before Initialize.
    void SetCamera(Renderer::RenderCamera* camera) { this->camera = camera; }
    Renderer::RenderCamera* GetCamera() const { return camera; }
    /// Extra split-screen views, replaced by the player before each frame; empty draws the single view.
    void SetSplitScreenViewports(std::vector<ViewportRecord> viewports);
    const SplitScreenViews& GetSplitScreenViews() const { return *m_SplitScreen; }
    /// The player skips indirect batches and clustered lights.
    void SetSkipBatchingAndClusteredLights(bool skip) { skipBatchingAndClusteredLights = skip; }
    bool IsSkippingBatching() const { return skipBatchingAndClusteredLights; }
    /// Ray tracing requested (off in the player).
    void SetRayTracingEnabled(bool enabled) { rayTracingEnabled = enabled; }
    /// Temporal jitters the camera; an MSAA mode whose sample count differs is applied by the next Update.
    void SetAntiAliasingMode(AntiAliasingMode mode);
    AntiAliasingMode GetAntiAliasingMode() const { return aaMode; }
    /// True while an MSAA change waits for the next Update.
    bool IsMsaaChangePending() const { return msaaChangePending; }
    bool IsInitialized() const { return initialized; }

    /// The shadow map's strength; 1 without a shadow map.
    float GetShadowStrength() const;
    /// The Vulkan back-end, or null.
    Renderer::VulkanRenderer* GetVulkanRenderer() const { return vulkanRenderer; }
    /// Fills the component-pool cache from the World (all null without one).
    void RefreshComponentPools();
    /// The component pools as the last refresh found them.
    const SceneComponentPools& GetComponentPools() const { return m_Pools; }

    /// Builds (again) the entity's buffers; null without a drawable, well-formed mesh or on failure.
    EntityGPUBuffers* SetupEntityBuffers(Entity entity);
    /// True when the entity's mesh may live in the merged geometry buffer.
    bool IsMergedGeometryCandidate(Entity entity) const;
    /// Where the scene's texture and font files are read from (not owned; null reads none). Set before Initialize.
    void SetContentReader(const IContentReader* content);
    /// The cached texture of path; null for an empty, failed or unloadable path (never retried).
    std::shared_ptr<Renderer::Texture> GetOrLoadTexture(const std::string& path);
    /// Gives every water volume without a surface mesh its grid, material and buffers (a volume of no size
    /// gets none). Called by RecordFrame; safe without a renderer.
    void EnsureWaterMeshes();
    /// Rebuilds the meshes of the terrains, 2D terrains, sprites and tilemaps whose dirty flag is raised and gives
    /// changed jelly meshes new buffers. Called by RecordFrame.
    void SynchroniseMeshes();
    /// Hands a record's buffers and merged ranges to the release queue and empties the record; the way to drop
    /// an entity's geometry on mesh or text changes and level-of-detail swaps.
    void RetireEntityBuffers(EntityGPUBuffers& record);
    /// The bindless slot of texture, registered on first use; the white texture's slot for null or a full
    /// table. RetireTexture gives the slot back once no frame in flight can read it.
    uint32_t GetBindlessTextureIndex(Renderer::Texture* texture);
    /// Keeps a texture alive until the frames in flight that may sample it have finished.
    void RetireTexture(std::shared_ptr<Renderer::Texture> texture);
    /// Reloads a cached texture whose file changed; its old image goes once no frame in flight can use it.
    void OnTextureFileChanged(const std::string& path);
    /// The entity's world matrix through its parents, cached in its transform while not dirty. A chain
    /// deeper than kMaxHierarchyDepth (or a cycle) stops there and is logged once.
    Math::Matrix4 ComputeWorldMatrix(Entity entity);
    static constexpr uint32_t kMaxHierarchyDepth = 64;

    /// Rebuilds the pipelines and descriptor sets (after the device is idle when deviceIdle is false).
    void RecreateEffectPipelinesForRenderPass(bool deviceIdle);
    /// Writes texture into the base colour (normal map) binding of the set in use.
    void UpdateTextureDescriptor(Renderer::Texture* texture);
    void UpdateNormalMapDescriptor(Renderer::Texture* texture);

    /// The directory holding the compiled scene shaders, found from the working directory.
    static std::string FindCompiledShaderDirectory();

    /// Index into the active sets and buffers: the frame's, or the off-screen slot of the frame while an extra
    /// view or a target is recorded.
    uint32_t ActiveSetIndex() const;
    /// Gives the renderer aaMode's sample count (one sample, logged, when refused), rebuilds the pipelines for
    /// the new pass and drops every entity's buffers so the next frame makes them again.
    void ApplyPendingMSAAChange();
    // Settings changed through setters take effect at the next Update (pipelines, shadow map, sky).
    void SetBackfaceCulling(bool enabled);
    void SetWireframe(bool enabled);
    bool IsWireframe() const { return wireframe; }
    void SetShadowDistance(float distance);
    float GetShadowDistance() const { return shadowDistance; }
    /// Clamped to 512..4096; nothing without a shadow map or when it equals the current resolution.
    void SetShadowResolution(uint32_t resolution);
    void SetShadowSoftness(float softness);
    void SetShadowStrength(float strength);
    /// Switches the shadow passes on or off; a change stays marked for the shadow pass to rebuild on.
    void SetShadowsEnabled(bool enabled);
    bool AreShadowsEnabled() const { return shadowsEnabled; }
    /// Whether the shadow switch changed since the shadow pass last rebuilt for it.
    bool ShadowSettingsChanged() const { return m_ShadowSettingsChanged; }
    uint32_t GetCascadeFarUpdateInterval() const { return cascadeFarUpdateInterval; }
    /// Draw calls the last update recorded.
    uint32_t GetDrawCallCount() const;
    void SetUpscalerQuality(uint32_t quality);
    /// 0 none, 1 FSR 2, 2 DLSS, 3 XeSS; a type that cannot run leaves type 0.
    void SetUpscalerType(uint32_t type);
    uint32_t GetUpscalerType() const { return upscalerType; }
    /// The rebuild the setters requested; the next Update carries it out once the device is idle.
    PendingRecreation GetPendingRecreation() const { return m_PendingRecreation; }
    /// Watching the shader sources: set before Initialize; off neither sets them up nor polls.
    void SetShaderHotReloadEnabled(bool enabled) { shaderHotReloadEnabled = enabled; }
    /// The shader source watcher (polled by AdvanceTime every few seconds of dt; tests poll it directly).
    ShaderHotReload& GetShaderHotReload() { return *m_ShaderHotReload; }
    /// Compiles the main sources in use (the bindless fragment variant with the bindless table) and leaves
    /// them for the next Update to swap in; a missing or broken source keeps the running shaders (logged).
    void ReloadMainShaders();
    /// Compiles shadow.vert and leaves it for the next Update to rebuild every shadow pipeline with.
    void ReloadShadowShaders();
    /// Compiles the sky's two sources and leaves them for the next Update to rebuild the sky's pipelines with.
    void ReloadSkyboxShaders();

    /// The passes and objects the system owns, for the code that inspects them.
    const MeshPass& GetMeshPass() const { return *m_MeshPass; }
    const OutlinePass& GetOutlinePass() const { return *m_OutlinePass; }
    /// The sprite pass; null when its renderer could not start.
    SpritePass* GetSpritePass() const { return m_SpritePass.get(); }
    EffectsPass* GetEffectsPass() const { return m_EffectsPass.get(); }
    const WireframeOverlayPass& GetWireframeOverlayPass() const { return *m_OverlayPass; }
    const ShadowPass& GetShadowPass() const { return *m_ShadowPass; }
    /// The directional shadow pass, for the code that feeds it (bone sets) and for tests.
    ShadowPass& GetShadowPass() { return *m_ShadowPass; }
    /// The point and spot lights' shadow maps and passes.
    const LocalShadowPass& GetLocalShadowPass() const { return *m_LocalShadowPass; }
    const SkyPass& GetSkyPass() const { return *m_SkyPass; }
    /// The main pass's recorder; null until Initialize.
    SceneFrameRenderer* GetFrameRenderer() const { return frameRenderer.get(); }
    const EntityGPUBufferStore& GetEntityStore() const { return *entityStore; }
    const SceneTextureCache& GetTextureCache() const { return *textureCache; }
    const Renderer::DeferredReleaseQueue& GetReleaseQueue() const { return *releaseQueue; }
    /// The bindless texture table; null when unavailable.
    const Renderer::BindlessResourceManager* GetBindless() const { return bindless.get(); }
    /// GPU frustum culling; null when unavailable.
    const Renderer::GPUCullingSystem* GetGpuCulling() const { return gpuCulling.get(); }
    /// The GPU-simulated particle pool; null when it could not start.
    Effects::GPUParticleSystem* GetGpuParticles() const { return gpuParticles.get(); }
    /// The main view's GPU-driven draws (idle while batching is skipped or culling is unavailable).
    const GPUDrivenPass& GetGpuDrivenPass() const { return *m_GpuDrivenPass; }
    GPUDrivenPass& GetGpuDrivenPass() { return *m_GpuDrivenPass; }
    const Renderer::ThreadPool& GetThreadPool() const { return *threadPool; }
    /// The sphere the start-up adds.
    Entity GetDefaultMeshEntity() const { return defaultMeshEntity; }
    /// The main sets, per frame in flight and per off-screen slot and frame, and the pool they come from.
    const std::vector<VkDescriptorSet>& GetFrameDescriptorSets() const { return descriptorSets; }
    const std::vector<VkDescriptorSet>& GetOffscreenDescriptorSets() const { return offscreenDescriptorSets; }
    const std::vector<VkDescriptorSet>* GetActiveDescriptorSets() const { return activeDescriptorSets; }
    VkDescriptorPool GetDescriptorPool() const { return descriptorPool; }
    /// The camera, lighting and material buffers per frame in flight (and per off-screen slot and frame).
    const std::vector<std::unique_ptr<Renderer::VulkanBuffer>>& GetUniformBuffers() const { return uniformBuffers; }
    const std::vector<std::unique_ptr<Renderer::VulkanBuffer>>& GetMaterialBuffers() const { return materialBuffers; }
    const std::vector<std::unique_ptr<Renderer::VulkanBuffer>>& GetOffscreenLightingBuffers() const
    {
        return offscreenLightingBuffers;
    }

    static constexpr uint32_t kFramesInFlight = Renderer::kFramesInFlight;
    static constexpr uint32_t kOffscreenViewports = 4;
    static constexpr uint64_t kUniformBufferSize = 208;
    static constexpr uint64_t kLightingBufferSize = 5776;
    static constexpr uint64_t kShadowDataSize = 1872;
    static constexpr uint32_t kMaterialRecordSize = 112; ///< also the distance between records
    static constexpr uint32_t kInitialMaterialCapacity = 256;
    static constexpr uint32_t kShadowResolution = 2048; ///< the cascaded map's start-up size

    // The accessibility colour-vision choices, as the player hands them on.
    uint32_t colorblindMode = 0;     ///< filter 0 (off) to 7
    float colorblindStrength = 1.0f; ///< filter strength
    float brightness = 0.0f;         ///< added to the picture
    float contrast = 1.0f;           ///< contrast factor

private:
    // A scene's render settings are applied field by field, as the settings name them.
    friend struct Scene::RenderSettings;

    Renderer::VulkanContext* Context() const;
    void WaitDeviceIdle() const;
    /// One descriptor write of the per-frame binding table into set.
    void WriteDescriptorSet(VkDescriptorSet set, uint32_t frame, int32_t offscreenSlot);
    std::unique_ptr<Renderer::VulkanShader> LoadSceneShader(const char* fileName) const;
    /// What the passes build their pipelines from.
    ScenePassSetup PassSetup() const;
    /// The mesh, outline and overlay passes on the main pass, then the main sets.
    bool CreatePasses();
    /// The sprite pass on the main pipeline's set layout (and the targets' pass when there is one).
    void CreateSpritePass();
    /// Gives the entity mesh (added, or assigned with its old buffers retired).
    void ReplaceEntityMesh(Entity entity, MeshComponent&& mesh);
    void CreateEffectsPass();
    void ReloadEffectShaders();
    /// The per-frame and off-screen camera, lighting and material buffers.
    void CreateUniformBuffers();
    /// The per-frame and off-screen main sets, written with the buffers and fallbacks.
    void CreateDescriptorSets();
    /// Adds the start-up sphere entity.
    void CreateDefaultMesh();
    /// The objects this frame records with (pools refreshed first).
    SceneFrameResources FrameResources();
    /// Rebuilds the shadow map at pendingShadowResolution; a map that cannot be rebuilt switches shadows off.
    void ApplyPendingShadowResolution();
    /// Carries out m_PendingRecreation after the device is idle, then clears it.
    void ProcessPendingRecreation();
    /// Finds the shader sources and watches them, when enabled.
    void SetupShaderWatchers();
    /// Moves the reloaded main shaders in and rebuilds the pipelines with them.
    void ApplyReloadedMainShaders();
    /// Moves the reloaded shadow vertex shader in and rebuilds the pipelines with it.
    void ApplyReloadedShadowShader();
    /// Moves the reloaded sky shaders in and rebuilds the sky's pipelines with them.
    void ApplyReloadedSkyShaders();
    void DropReloadedShaders();

    SceneComponentPools m_Pools; ///< refreshed every frame

    World* world;                             ///< the World drawn (not owned)
    Renderer::IRenderBackend* renderer;       ///< the back-end; without it nothing is drawn
    Renderer::VulkanRenderer* vulkanRenderer; ///< the same back-end as a Vulkan renderer, or null
    Renderer::RenderCamera* camera = nullptr; ///< not owned
    Entity defaultMeshEntity = kNullEntity;   ///< the sphere the start-up adds

    std::unique_ptr<MeshPass> m_MeshPass;                 ///< main mesh and line pipelines, per-draw texture sets
    std::unique_ptr<OutlinePass> m_OutlinePass;           ///< geometry outlines
    std::unique_ptr<EffectsPass> m_EffectsPass;           ///< grass and particles after the sprites; null without both
    std::unique_ptr<SpritePass> m_SpritePass;             ///< sprites after the meshes; null without its renderer
    std::unique_ptr<WireframeOverlayPass> m_OverlayPass;  ///< wire lines over meshes that ask for them
    std::unique_ptr<ShadowPass> m_ShadowPass;             ///< the directional light's cascades
    std::unique_ptr<LocalShadowPass> m_LocalShadowPass;   ///< point and spot lights' maps
    std::unique_ptr<SkyPass> m_SkyPass;                   ///< the scene's sky behind each view
    std::unique_ptr<SplitScreenViews> m_SplitScreen;      ///< extra views; none draws the single view
    VkRenderPass offscreenRenderPass = VK_NULL_HANDLE;    ///< the targets' pass (owned by them)
    std::unique_ptr<Renderer::VulkanShader> vertexShader; ///< main vertex shader
    std::unique_ptr<Renderer::VulkanShader>
        fragmentShader; ///< main fragment shader (bindless variant with the bindless table)
    std::unique_ptr<Renderer::VulkanShader> shadowVertexShader;  ///< shadow vertex shader; null when missing
    std::unique_ptr<Renderer::VulkanShader> outlineVertexShader; ///< outline vertex shader; null when missing
    std::unique_ptr<Renderer::VulkanShader> skyVertexShader;     ///< sky shaders; null when missing
    std::unique_ptr<Renderer::VulkanShader> skyFragmentShader;
    std::unique_ptr<Renderer::VulkanShader> outlineFragmentShader;          ///< outline and wireframe fragment shader
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> shadowDataBuffers; ///< per frame in flight
    bool shadowsEnabled = true;                                             ///< shadow passes on
    bool skipBatchingAndClusteredLights = false; ///< the player skips indirect batches and clustered lights
    bool backfaceCulling = false;                ///< pipeline state, changed through SetBackfaceCulling
    bool wireframe = false;                      ///< pipeline state, changed through SetWireframe

    std::unique_ptr<Renderer::Texture> defaultWhiteTexture;    ///< 1 x 1 white: the fallback of every image binding
    std::unique_ptr<Renderer::VulkanBuffer> defaultBoneBuffer; ///< identity bones bound for meshes without their own
    std::unique_ptr<BoneArena> m_BoneArena; ///< the skinned entities' bones, one copy per frame in flight
    std::unique_ptr<Renderer::VulkanBuffer> defaultMorphBuffer; ///< empty morph data bound for meshes without their own

    bool sceneCompositionDirty = true;                              ///< raised by component changes
    bool shadowCastersDirty = true;                                 ///< raised by component changes
    bool lightEntitiesDirty = true;                                 ///< raised by component changes
    std::unique_ptr<Renderer::GPUCullingSystem> gpuCulling;         ///< GPU frustum culling; null when unavailable
    std::unique_ptr<GPUDrivenPass> m_GpuDrivenPass;                 ///< culling objects, batches and indirect draws
    bool gpuCullingEnabled = true;                                  ///< GPU culling is tried at start-up
    std::unique_ptr<Renderer::AsyncComputeScheduler> asyncCompute;  ///< compute-queue scheduler; null without one
    std::unique_ptr<Effects::GPUParticleSystem> gpuParticles;       ///< simulated before the main pass; null on failure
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
        nullptr; ///< the per-frame sets; views read theirs from their frame context
    bool renderingOffscreenViewport =
        false;                           ///< with offscreenViewportIndex, picks the set UpdateTextureDescriptor writes
    uint32_t offscreenViewportIndex = 0; ///< off-screen slot for ActiveSetIndex
    AntiAliasingMode aaMode = AntiAliasingMode::Fxaa; ///< Temporal jitters the camera; the MSAA modes set the samples
    bool msaaChangePending = false;                   ///< the next Update applies aaMode's sample count first
    bool materialsDirty = true;                       ///< the material records are rebuilt at the next build
    Entity playerEntity = kNullEntity;                ///< entity whose position the lighting record carries
    std::unique_ptr<LinearAllocator> frameAllocator;  ///< per-frame scratch memory, reset by Update
    bool initialized = false;                         ///< Initialize succeeded and Shutdown has not run
    uint32_t pendingShadowResolution = 0;             ///< shadow-map resolution to apply; 0 none
    float shadowDistance = 100.0f;                    ///< far end of the shadow cascades
    bool cascadeProgressiveUpdate = false;            ///< far cascades update on alternate frames
    uint32_t cascadeFarUpdateInterval = 2;            ///< frames between far-cascade updates (2..8)
    uint32_t upscalerType = 0;                        ///< active temporal upscaler; 0 none
    uint32_t upscalerQuality = 2;                     ///< upscaler quality level 0..3
    float upscalerSharpness = 0.0f;                   ///< upscaler sharpening
    bool rtEnabled = false;                           ///< scene's ray-tracing switch
    uint32_t rtMode = 0;                              ///< scene's ray-tracing mode
    uint32_t rtDenoiserType = 0;                      ///< scene's denoiser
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

    PendingRecreation m_PendingRecreation = PendingRecreation::None;
    std::unique_ptr<ShaderHotReload> m_ShaderHotReload;              ///< the watched shader sources
    bool shaderHotReloadEnabled = true;                              ///< watchers set up and polled
    std::unique_ptr<Renderer::VulkanShader> reloadedVertexShader;    ///< compiled by a reload, waiting
    std::unique_ptr<Renderer::VulkanShader> reloadedFragmentShader;  ///< compiled by a reload, waiting
    std::unique_ptr<Renderer::VulkanShader> reloadedSkyVertexShader; ///< the sky's, waiting for kind 3
    std::unique_ptr<Renderer::VulkanShader> reloadedSkyFragmentShader;
    uint64_t m_RecordedFrameSerial = ~0ull; ///< renderer frame a target or shadow pass was last recorded into
    float m_ParticleStep = 0.0f;            ///< time the GPU particles have not been stepped by yet
    bool m_ShadowSettingsChanged = false;
    // What the effects pass draws from, handed to it again whenever it is re-created.
    const Simulation::FluidSystem* m_FluidSource = nullptr;
    const Simulation::WeatherSystem* m_WeatherSource = nullptr;
    bool m_WeatherRain = false;
};

} // namespace Orvek::ECS
