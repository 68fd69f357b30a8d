#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.h>

#include "ECS/Entity.h"
#include "ECS/System.h"
#include "ECS/Systems/RenderModes.h"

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

namespace Orvek {
class LinearAllocator;
}

namespace Orvek::ECS {

class World;
class SceneFrameRenderer;
struct EntityGPUBuffers;
class EntityGPUBufferStore;
class SceneTextureCache;
struct MeshComponent;
struct TransformComponent;
struct MaterialComponent;
struct MaterialSlotsComponent;
struct AnimatorComponent;
struct TextComponent;
struct ArtStyleComponent;
struct Sprite2DComponent;
struct WaterVolumeComponent;
struct Water3DComponent;
template <typename T>
class ComponentPool;

/// One split-screen view: the camera entity and its rectangle in fractions of the swapchain (top left origin).
struct ViewportRecord {
    Entity cameraEntity = kNullEntity;
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
};

/// The system that owns every GPU object of the scene renderer and draws the World through the Vulkan
/// back-end. Construct, set the camera and switches, Initialize, then the World's updates draw; Shutdown
/// before the World destroys it.
class RenderSystem : public ISystem {
public:
    /// Neither pointer is owned; renderer must be a VulkanRenderer (or null: nothing is drawn).
    RenderSystem(World* world, Renderer::IRenderBackend* renderer);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    void Update(float dt) override;
    void OnComponentAdded(Entity entity) override;
    void OnComponentRemoved(Entity entity) override;

    /// Builds every GPU object once; without the main shaders it stays uninitialised.
    void Initialize();
    /// Draws the scene from camera into target, whose pass the caller has begun in the frame's command
    /// buffer, with off-screen slot 0..3. Call SetOffscreenRenderPass with the target's pass first.
    void RenderToTarget(Renderer::RenderTarget* target, Renderer::RenderCamera* camera, uint32_t slot);
    /// The render pass off-screen targets use (all RenderTargets share one layout): builds the off-screen
    /// pipelines on it once. Null drops them.
    void SetOffscreenRenderPass(VkRenderPass renderPass);

    /// Releases the GPU objects after the device is idle; nothing unless initialised.
    void Shutdown();

    float GetShadowStrength() const;
    Renderer::VulkanRenderer* GetVulkanRenderer() const { return vulkanRenderer; }
    /// Fills the component-pool cache from the World (all null without one).
    void RefreshComponentPools();

    /// Builds (again) the entity's buffers; null without a drawable, well-formed mesh or on failure.
    EntityGPUBuffers* SetupEntityBuffers(Entity entity);
    bool IsMergedGeometryCandidate(Entity entity) const;
    /// The cached texture of path; null for an empty, failed or unloadable path (never retried).
    std::shared_ptr<Renderer::Texture> GetOrLoadTexture(const std::string& path);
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

    void CreatePipeline();
    void CreateLinePipeline();
    void CreateOutlinePipeline();
    void CreateWireframeOverlayPipeline();
    /// The main, line and outline pipelines on offscreenRenderPass with one sample and one colour attachment.
    void CreateOffscreenPipelines();
    void CreateUniformBuffers();
    void CreateDescriptorSets();
    void CreateDefaultMesh();
    /// Rebuilds the pipelines and descriptor sets (after the device is idle when deviceIdle is false).
    void RecreateEffectPipelinesForRenderPass(bool deviceIdle);
    void UpdateTextureDescriptor(Renderer::Texture* texture);
    void UpdateNormalMapDescriptor(Renderer::Texture* texture);

    /// The directory holding the compiled scene shaders, found from the working directory.
    static std::string FindCompiledShaderDirectory();
    /// Material record size rounded to the storage-offset alignment (16 when the device reports 0).
    static uint32_t MaterialStrideFor(uint64_t minStorageOffsetAlignment);

    // Component-pool cache, refreshed every frame.
    ComponentPool<TransformComponent>* transformPool = nullptr;
    ComponentPool<MeshComponent>* meshPool = nullptr;
    ComponentPool<MaterialComponent>* materialPool = nullptr;
    ComponentPool<MaterialSlotsComponent>* materialSlotsPool = nullptr;
    ComponentPool<AnimatorComponent>* animatorPool = nullptr;
    ComponentPool<TextComponent>* textPool = nullptr;
    ComponentPool<ArtStyleComponent>* artStylePool = nullptr;
    ComponentPool<Sprite2DComponent>* sprite2DPool = nullptr;
    ComponentPool<WaterVolumeComponent>* waterVolumePool = nullptr;
    ComponentPool<Water3DComponent>* water3DPool = nullptr;

    World* world;
    Renderer::IRenderBackend* renderer;
    Renderer::VulkanRenderer* vulkanRenderer;
    Renderer::RenderCamera* camera = nullptr; ///< not owned
    Entity defaultMeshEntity = kNullEntity;

    std::unique_ptr<Renderer::VulkanPipeline> pipeline;
    std::unique_ptr<Renderer::VulkanPipeline> offscreenPipeline;
    int32_t boundPipelineVariant = -1;
    VkRenderPass offscreenRenderPass = VK_NULL_HANDLE;
    std::unique_ptr<Renderer::VulkanShader> vertexShader;
    std::unique_ptr<Renderer::VulkanShader> fragmentShader;
    std::unique_ptr<Renderer::VulkanShader> shadowVertexShader;
    std::unique_ptr<Renderer::VulkanPipeline> linePipeline;
    std::unique_ptr<Renderer::VulkanPipeline> offscreenLinePipeline;
    std::unique_ptr<Renderer::VulkanPipeline> outlinePipeline;
    std::unique_ptr<Renderer::VulkanPipeline> offscreenOutlinePipeline;
    std::unique_ptr<Renderer::VulkanShader> outlineVertexShader;
    std::unique_ptr<Renderer::VulkanShader> outlineFragmentShader;
    std::unique_ptr<Renderer::VulkanPipeline> wireframeOverlayPipeline;
    std::unique_ptr<Renderer::VulkanBuffer> shadowDataBuffer;
    bool shadowsEnabled = true;
    bool skipBatchingAndClusteredLights = false;
    bool backfaceCulling = false;
    bool wireframe = false;

    std::unique_ptr<Renderer::Texture> defaultWhiteTexture;
    std::unique_ptr<Renderer::VulkanBuffer> defaultBoneBuffer;
    std::unique_ptr<Renderer::VulkanBuffer> defaultMorphBuffer;

    bool sceneCompositionDirty = true;
    bool shadowCastersDirty = true;
    bool lightEntitiesDirty = true;
    std::unique_ptr<Renderer::GPUCullingSystem> gpuCulling;
    std::vector<Renderer::CullObject> cullObjects;
    std::unordered_map<uint64_t, uint32_t> cullObjectIndex;
    bool gpuCullingEnabled = true;
    std::unique_ptr<Renderer::AsyncComputeScheduler> asyncCompute;
    std::unique_ptr<Renderer::ThreadPool> threadPool; ///< render workers while initialised
    std::unique_ptr<Renderer::CommandBufferPool> commandBufferPool;

    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> uniformBuffers;
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> lightingBuffers;
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> materialBuffers;
    std::vector<VkDescriptorSet> descriptorSets;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    uint32_t materialStride = 0;
    uint32_t materialCapacity = 0;
    bool materialSsboBuiltThisFrame = false;
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> offscreenUniformBuffers;
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>> offscreenLightingBuffers;
    std::vector<VkDescriptorSet> offscreenDescriptorSets;
    std::vector<VkDescriptorSet>* activeDescriptorSets = nullptr;
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>>* activeUniformBuffers = nullptr;
    std::vector<std::unique_ptr<Renderer::VulkanBuffer>>* activeLightingBuffers = nullptr;
    bool renderingOffscreenViewport = false;
    uint32_t offscreenViewportIndex = 0;
    /// Index into the active sets and buffers: the frame's, or the off-screen slot of the frame while an extra
    /// view or a target is recorded.
    uint32_t ActiveSetIndex() const;
    /// Extra split-screen views, replaced by the player before each frame; empty draws the single view.
    std::vector<ViewportRecord> offscreenViewports;
    AntiAliasingMode aaMode = AntiAliasingMode::Fxaa; ///< Temporal jitters the camera; the MSAA modes set the samples
    /// The next Update applies aaMode's sample count to the renderer first.
    bool msaaChangePending = false;
    /// Gives the renderer aaMode's sample count (one sample, logged, when refused), rebuilds the pipelines for
    /// the new pass and drops every entity's buffers so the next frame makes them again.
    void ApplyPendingMSAAChange();
    bool materialsDirty = true;
    Entity playerEntity = kNullEntity;
    std::unique_ptr<LinearAllocator> frameAllocator;
    bool initialized = false;
    // Settings changed through setters take effect at the next Update (pipelines, shadow map, sky).
    void SetBackfaceCulling(bool enabled);
    void SetWireframe(bool enabled);
    void SetShadowDistance(float distance);
    /// Clamped to 512..4096; nothing without a shadow map or when it equals the current resolution.
    void SetShadowResolution(uint32_t resolution);
    void SetShadowSoftness(float softness);
    void SetShadowStrength(float strength);
    void SetUpscalerQuality(uint32_t quality);
    /// 0 none, 1 FSR 2, 2 DLSS, 3 XeSS; a type that cannot run leaves type 0.
    void SetUpscalerType(uint32_t type);
    PendingRecreation pendingRecreation = PendingRecreation::None;
    uint32_t pendingShadowResolution = 0;
    float shadowDistance = 100.0f;
    bool cascadeProgressiveUpdate = false;
    uint32_t cascadeFarUpdateInterval = 2;
    uint32_t upscalerType = 0;
    uint32_t upscalerQuality = 2;
    float upscalerSharpness = 0.0f;
    bool rtEnabled = false;
    uint32_t rtMode = 0;
    uint32_t rtDenoiserType = 0;
    /// Records the main pass each frame; made by Initialize, released by Shutdown.
    std::unique_ptr<SceneFrameRenderer> frameRenderer;
    bool rayTracingEnabled = false;
    std::unique_ptr<Renderer::BindlessResourceManager> bindless;

    /// GPU objects of entities waiting for the frames in flight that may still read them.
    std::unique_ptr<Renderer::DeferredReleaseQueue> releaseQueue;
    /// The mesh entities' GPU geometry (own buffers or merged-buffer ranges), by entity index.
    std::unique_ptr<EntityGPUBufferStore> entityStore;
    /// The scene's file and text textures with their bindless slots.
    std::unique_ptr<SceneTextureCache> textureCache;

    static constexpr uint32_t kFramesInFlight = 2;
    static constexpr uint32_t kOffscreenViewports = 4;
    static constexpr uint64_t kUniformBufferSize = 208;
    static constexpr uint64_t kLightingBufferSize = 5776;
    static constexpr uint64_t kShadowDataSize = 1872;
    static constexpr uint32_t kMaterialRecordSize = 112;

private:
    Renderer::VulkanContext* Context() const;
    void WaitDeviceIdle() const;
    /// One descriptor write of the per-frame binding table into set.
    void WriteDescriptorSet(VkDescriptorSet set, uint32_t frame, int32_t offscreenSlot);
    std::unique_ptr<Renderer::VulkanShader> LoadSceneShader(const char* fileName) const;
    bool loggedHierarchyDepth = false;
};

} // namespace Orvek::ECS
