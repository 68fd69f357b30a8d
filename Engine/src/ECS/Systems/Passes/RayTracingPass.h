#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/Passes/ScenePass.h"
#include "ECS/Systems/RayTracingSettings.h"
#include "Math/Matrix4.h"
#include "Renderer/RayTracing/RTFrameData.h"
#include "Renderer/Vulkan/FramesInFlight.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {
class AccelerationStructureManager;
class AsyncComputeScheduler;
class DeferredReleaseQueue;
class AdaptiveRayBudget;
class LightBVH;
class PathTracer;
class RadianceCache;
class ReSTIR;
class RenderCamera;
class RTAmbientOcclusion;
class RTCaustics;
class RTGlobalIllumination;
class RTReflections;
class RTShadows;
class RTTranslucency;
class SurfelRadianceCache;
class VulkanBuffer;
class VulkanContext;
class VulkanRenderer;
struct GPUProbeList;
struct MaterialSSBO;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class RayTracingResolve;
class ReflectionProbePass;
struct RTEffectOutputs;
class World;
class EntityGPUBufferStore;
class SceneTransforms;
struct EntityGPUBuffers;
struct MaterialComponent;
struct RTEffectPasses;

/// Where one mesh's triangles are on the GPU, by device address; both addresses 0 when unknown.
struct RTGeometry {
    uint64_t vertexAddress = 0;
    uint32_t vertexCount = 0;
    uint64_t indexAddress = 0;
    uint32_t indexCount = 0;
};
/// The geometry of a record: its own buffers, else its range in the merged buffers (addresses 0 for none).
RTGeometry GeometryOf(const EntityGPUBuffers& record, uint64_t mergedVertexAddress, uint64_t mergedIndexAddress);
/// The key of a geometry: vertex address XOR the index address with its halves swapped.
uint64_t MeshHashOf(const RTGeometry& geometry);

/// Entries a traced material buffer holds for minimum: the current capacity while it is enough, else the larger
/// of minimum and twice the capacity (4096 for a first buffer).
uint32_t RTMaterialCapacityFor(uint32_t capacity, uint32_t minimum);
/// The traced material record of an entity: its material's main-pass record, or for none white, roughness 0.5.
Renderer::MaterialSSBO MakeRTMaterialRecord(const MaterialComponent* material);
Renderer::RTSimplifiedMaterial MakeSimplifiedMaterial(const Renderer::MaterialSSBO& record);
/// The lights of world as light-buffer records: directional, then point, then spot lights, at most kMaxRTLights.
std::vector<Renderer::RTLight> GatherRTLights(World& world, uint32_t counts[3]);

/// Where a frame's traced work is recorded.
enum class RTQueue : uint8_t { Graphics, AsyncCompute };
/// The compute queue only when a scheduler runs ray tracing there and began the frame's compute work.
RTQueue ChooseRTQueue(bool schedulerExists, bool asyncRayTracing, bool computeWorkBegun);

/// The render system's ray tracing: the switch, the shared 27-binding set (one per frame in flight), the
/// placeholders that keep every binding valid, the light and material buffers, the acceleration structures, the
/// traced passes and each frame's traced work before the main pass. Started once by the render system's
/// start-up when its switch is on and the device can ray trace; nothing of it exists otherwise.
class RayTracingPass : public IScenePass {
public:
    /// What the pass reads of the render system; nothing is owned.
    struct Sources {
        World* world = nullptr;
        Renderer::VulkanRenderer* renderer = nullptr;
        EntityGPUBufferStore* entities = nullptr;
        SceneTransforms* transforms = nullptr;
        Renderer::DeferredReleaseQueue* release = nullptr;
        const ReflectionProbePass* probes = nullptr; ///< whose probe list the traced passes read
    };

    explicit RayTracingPass(const Sources& sources);
    ~RayTracingPass() override;

    void Shutdown() override { ShutdownRayTracing(); }
    ScenePassStage Stage() const override { return ScenePassStage::Compute; }
    /// The frame's traced work (RecordFrame) from the frame's camera.
    PassCounts Record(const ScenePassFrame& frame) override;

    /// The start-up: with enabled off or a device that cannot ray trace it logs why and makes nothing.
    void Start(const ScenePassSetup& setup) override;
    /// Releases everything it made; the device is idle.
    void ShutdownRayTracing();
    /// The scene's values into the passes that exist; rtMode 1 traces the path tracer alone.
    void ApplySettings(const RayTracingSettings& settings, uint32_t rtMode, bool enabled);
    /// Drops the structure built from a record's geometry before the record is emptied: its addresses may be
    /// handed to another mesh.
    void OnGeometryRetired(const EntityGPUBuffers& record);
    /// Forgets every structure and instance (the scene's GPU state was reset).
    void ResetSceneState();

    /// The frame's traced work, into the frame's graphics command buffer before the main pass (some of it into
    /// the async compute buffer when asyncCompute runs ray tracing).
    void RecordFrame(VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera,
                     Renderer::AsyncComputeScheduler* asyncCompute);

    /// Rebuilds the frame's instance list and materials and records the structures' builds; true when the
    /// frame's top-level structure was built. Part of RecordFrame.
    bool PrepareRTFrame(VkCommandBuffer commandBuffer, uint32_t frame);
    /// Writes the frame's block and records the enabled passes' traces, once frame's structure and set exist;
    /// graphicsQueue also brackets them with the GPU timestamps. Part of RecordFrame.
    void DispatchRTEffects(VkCommandBuffer commandBuffer, uint32_t frame, Renderer::RenderCamera& camera,
                           bool graphicsQueue);

    bool IsStarted() const { return m_Started; }
    Renderer::AccelerationStructureManager* GetManager() const { return m_Manager.get(); }
    Renderer::RTShadows* GetShadows() const { return m_Shadows.get(); }
    Renderer::RTReflections* GetReflections() const { return m_Reflections.get(); }
    Renderer::RTAmbientOcclusion* GetAmbientOcclusion() const { return m_AmbientOcclusion.get(); }
    Renderer::RTGlobalIllumination* GetGlobalIllumination() const { return m_GlobalIllumination.get(); }
    Renderer::RTTranslucency* GetTranslucency() const { return m_Translucency.get(); }
    Renderer::RTCaustics* GetCaustics() const { return m_Caustics.get(); }
    Renderer::PathTracer* GetPathTracer() const { return m_PathTracer.get(); }
    Renderer::ReSTIR* GetReSTIR() const { return m_ReSTIR.get(); }
    Renderer::RadianceCache* GetRadianceCache() const { return m_RadianceCache.get(); }
    Renderer::SurfelRadianceCache* GetSurfelCache() const { return m_SurfelCache.get(); }
    /// The temporal reuse, denoisers and compositor; null before start-up.
    RayTracingResolve* GetResolve() const { return m_Resolve.get(); }
    VkDescriptorSetLayout GetSetLayout() const { return m_SetLayout.Get(); }
    /// The shared set of a frame in flight; null before start-up.
    VkDescriptorSet GetSet(uint32_t frame) const { return frame < m_Frames.size() ? m_Frames[frame].set : nullptr; }
    /// Whether frame's set holds all 27 bindings.
    bool IsSetWritten(uint32_t frame) const { return frame < m_Frames.size() && m_Frames[frame].written; }
    /// The block the last traced frame wrote.
    const Renderer::LightData& GetLastLightData() const { return m_LastLightData; }
    uint32_t GetFrameCount() const { return m_FrameCount; }
    uint32_t GetMaterialCapacity(uint32_t frame) const
    {
        return frame < m_Frames.size() ? m_Frames[frame].materialCapacity : 0;
    }
    /// The frame's light buffer (binding 13).
    const Renderer::VulkanBuffer* GetLightBuffer(uint32_t frame) const
    {
        return frame < m_Frames.size() ? m_Frames[frame].light.get() : nullptr;
    }
    bool TracedLastFrame() const { return m_TracedLastFrame; }
    uint32_t GetMode() const { return m_Mode; }

    /// 0 to 26, and 27 for the light hierarchy the reservoir passes declare.
    static constexpr uint32_t kBindingCount = 28;
    static constexpr uint64_t kNEEBufferSize = uint64_t{Renderer::kMaxRTLights} * sizeof(Renderer::RTLight);
    static constexpr uint64_t kSDFBufferSize = 16 + 256 * 48;
    static constexpr uint64_t kDummyBufferSize = 256;
    static constexpr uint32_t kInitialMaterialEntries = 4096;

private:
    /// Everything one frame in flight writes: a frame never changes what the one before it still reads.
    struct FrameSlot {
        VkDescriptorSet set = VK_NULL_HANDLE;
        std::unique_ptr<Renderer::VulkanBuffer> light;
        std::unique_ptr<Renderer::VulkanBuffer> nee;
        std::unique_ptr<Renderer::VulkanBuffer> sdf;
        std::unique_ptr<Renderer::VulkanBuffer> material;
        std::unique_ptr<Renderer::VulkanBuffer> simplified;
        uint32_t materialCapacity = 0;
        uint32_t simplifiedCapacity = 0;
        bool written = false;
        VkImageView depthView = VK_NULL_HANDLE; ///< the depth the set was written with
    };

    Renderer::VulkanContext* Context() const;
    RTEffectPasses EffectPasses() const;
    bool CreateSet();
    bool CreateRTDummyResources();
    void ReleaseRTDummyResources();
    bool EnsureRTMaterialBuffer(FrameSlot& slot, uint32_t minimum);
    bool EnsureRTSimplifiedMaterialBuffer(FrameSlot& slot, uint32_t minimum);
    void UpdateRTMaterials(FrameSlot& slot);
    void WriteRTDescriptors(FrameSlot& slot, uint32_t frame);
    void WriteBinding0(const FrameSlot& slot, uint32_t frame) const;
    void TransitionRTOutputImages(VkCommandBuffer commandBuffer);
    void WriteRTLightData(FrameSlot& slot, const Renderer::RTFrameParams& params);
    /// The probe list the traced passes read; null without a probe system.
    const Renderer::GPUProbeList* ProbeList() const;
    /// Temporal reuse and denoising of the effects' outputs (effect mode only), after DispatchRTEffects.
    void ResolveRTOutputs(VkCommandBuffer commandBuffer, uint32_t frame);
    RTEffectOutputs EffectOutputs() const;
    void CompositeRTOutputs(VkCommandBuffer commandBuffer, uint32_t frame);
    /// The depth the frame's traced work reads: cleared to 1 once per depth image, then moved to read-only.
    void BeginDepthRead(VkCommandBuffer commandBuffer);
    void EndDepthRead(VkCommandBuffer commandBuffer);
    VkImageView DepthView() const;

    Sources m_Sources;
    bool m_Started = false;
    bool m_Enabled = false;
    uint32_t m_Mode = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;

    Renderer::VulkanOwned<VkDescriptorSetLayout> m_SetLayout;
    Renderer::VulkanOwned<VkDescriptorPool> m_Pool;
    std::array<FrameSlot, Renderer::kFramesInFlight> m_Frames;

    std::unique_ptr<Renderer::AccelerationStructureManager> m_Manager;
    std::unique_ptr<Renderer::RTShadows> m_Shadows;
    std::unique_ptr<Renderer::RTReflections> m_Reflections;
    std::unique_ptr<Renderer::RTAmbientOcclusion> m_AmbientOcclusion;
    std::unique_ptr<Renderer::RTGlobalIllumination> m_GlobalIllumination;
    std::unique_ptr<Renderer::RTTranslucency> m_Translucency;
    std::unique_ptr<Renderer::RTCaustics> m_Caustics;
    std::unique_ptr<Renderer::PathTracer> m_PathTracer;
    std::unique_ptr<Renderer::ReSTIR> m_ReSTIR;
    std::unique_ptr<Renderer::RadianceCache> m_RadianceCache;
    std::unique_ptr<Renderer::SurfelRadianceCache> m_SurfelCache;
    // Nothing makes these yet; they go with the pass.
    std::unique_ptr<Renderer::LightBVH> m_LightBVH;
    std::unique_ptr<Renderer::AdaptiveRayBudget> m_RayBudget;
    std::unique_ptr<RayTracingResolve> m_Resolve;

    Renderer::VulkanImage m_DummyImage;
    Renderer::VulkanSampler m_DummySampler;
    std::unique_ptr<Renderer::VulkanBuffer> m_DummyBuffer;
    bool m_OutputsTransitioned = false;
    VkImage m_ClearedDepth = VK_NULL_HANDLE; ///< the depth image cleared once

    struct Eligible {
        Entity entity;
        RTGeometry geometry;
    };
    std::vector<Eligible> m_Eligible; ///< this frame's traced meshes
    std::vector<Renderer::RTLight> m_Lights;
    uint32_t m_LightCounts[3] = {0, 0, 0};
    Renderer::LightData m_LastLightData;
    Math::Matrix4 m_CameraTestViewProj; ///< the camera-motion test's own previous matrix
    uint32_t m_FrameCount = 0;
    bool m_TracedLastFrame = false;
};

} // namespace Orvek::ECS
