#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "ECS/Systems/Passes/RTEffectList.h"
#include "ECS/Systems/Passes/RTSharedSet.h"
#include "ECS/Systems/Passes/RTTracedScene.h"
#include "ECS/Systems/Passes/ScenePass.h"
#include "ECS/Systems/RayTracingSettings.h"
#include "ECS/Systems/RenderModes.h"
#include "Math/Matrix4.h"
#include "Renderer/RayTracing/RTFrameData.h"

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
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class RayTracingResolve;
class ReflectionProbePass;
class EntityGPUBufferStore;
class SceneTransforms;
struct EntityGPUBuffers;

/// Where a frame's traced work is recorded.
enum class RTQueue : uint8_t { Graphics, AsyncCompute };
/// The compute queue only when a scheduler runs ray tracing there and began the frame's compute work.
RTQueue ChooseRTQueue(bool schedulerExists, bool asyncRayTracing, bool computeWorkBegun);
/// Whether the camera moved between two frames' view-projection matrices: their elements differ by more than
/// 0.001 in sum. A move restarts the path tracer's average and refreshes the radiance caches.
bool CameraMovedBetween(const Math::Matrix4& previous, const Math::Matrix4& current);

/// The render system's ray tracing: the switch, the shared set (RTSharedSet), the traced scene (RTTracedScene),
/// the acceleration structures, the traced effects (RTEffectList), the path tracer, light reuse and radiance
/// caches, and each frame's traced work before the main pass. Started once by the render system's
/// start-up when its switch is on and the device can ray trace; nothing of it exists otherwise.
class RayTracingPass : public IScenePass {
public:
    /// What the pass reads of the render system; nothing is owned.
    struct Sources {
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
    /// The scene's values into the passes that exist; the path tracer's mode traces it alone.
    void ApplySettings(const RayTracingSettings& settings, RayTracingMode rtMode, bool enabled);
    /// Drops the structure built from a record's geometry before the record is emptied: its addresses may be
    /// handed to another mesh.
    void OnGeometryRetired(const EntityGPUBuffers& record);
    /// Forgets every structure and instance (the scene's GPU state was reset).
    void ResetSceneState();

    /// The frame's traced work, into the frame's graphics command buffer before the main pass (some of it into
    /// the async compute buffer when asyncCompute runs ray tracing).
    void RecordFrame(VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera, const SceneGather& gather,
                     Renderer::AsyncComputeScheduler* asyncCompute);

    /// Rebuilds the frame's instance list and materials and records the structures' builds; true when the
    /// frame's top-level structure was built. Part of RecordFrame.
    bool PrepareRTFrame(VkCommandBuffer commandBuffer, uint32_t frame, const SceneGather& gather);
    /// Writes the frame's block and records the enabled passes' traces, once frame's structure and set exist;
    /// graphicsQueue also brackets them with the GPU timestamps. Part of RecordFrame.
    void DispatchRTEffects(VkCommandBuffer commandBuffer, uint32_t frame, Renderer::RenderCamera& camera,
                           bool graphicsQueue);

    bool IsStarted() const { return m_Started; }
    Renderer::AccelerationStructureManager* GetManager() const { return m_Manager.get(); }
    Renderer::RTShadows* GetShadows() const { return m_Effects.Shadows(); }
    Renderer::RTReflections* GetReflections() const { return m_Effects.Passes().reflections; }
    Renderer::RTAmbientOcclusion* GetAmbientOcclusion() const { return m_Effects.Passes().ambientOcclusion; }
    Renderer::RTGlobalIllumination* GetGlobalIllumination() const { return m_Effects.Passes().globalIllumination; }
    Renderer::RTTranslucency* GetTranslucency() const { return m_Effects.Passes().translucency; }
    Renderer::RTCaustics* GetCaustics() const { return m_Effects.Passes().caustics; }
    Renderer::PathTracer* GetPathTracer() const { return m_PathTracer.get(); }
    Renderer::ReSTIR* GetReSTIR() const { return m_ReSTIR.get(); }
    Renderer::RadianceCache* GetRadianceCache() const { return m_RadianceCache.get(); }
    Renderer::SurfelRadianceCache* GetSurfelCache() const { return m_SurfelCache.get(); }
    /// The temporal reuse, denoisers and compositor; null before start-up.
    RayTracingResolve* GetResolve() const { return m_Resolve.get(); }
    VkDescriptorSetLayout GetSetLayout() const { return m_Set ? m_Set->GetLayout() : VK_NULL_HANDLE; }
    /// The shared set of a frame in flight; null before start-up.
    VkDescriptorSet GetSet(uint32_t frame) const { return m_Set ? m_Set->GetSet(frame) : VK_NULL_HANDLE; }
    /// Whether frame's set holds all its bindings.
    bool IsSetWritten(uint32_t frame) const { return m_Set && m_Set->IsWritten(frame); }
    /// The block the last traced frame wrote.
    const Renderer::LightData& GetLastLightData() const { return m_LastLightData; }
    uint32_t GetFrameCount() const { return m_FrameCount; }
    uint32_t GetMaterialCapacity(uint32_t frame) const { return m_Set ? m_Set->GetMaterialCapacity(frame) : 0; }
    /// The frame's light buffer (binding 13).
    const Renderer::VulkanBuffer* GetLightBuffer(uint32_t frame) const
    {
        return m_Set ? m_Set->GetLightBuffer(frame) : nullptr;
    }
    /// The frame's material records by entity index (binding 9), mapped; null before start-up.
    Renderer::VulkanBuffer* GetMaterialBuffer(uint32_t frame) const
    {
        return m_Set ? m_Set->GetMaterialBuffer(frame) : nullptr;
    }
    bool TracedLastFrame() const { return m_TracedLastFrame; }
    RayTracingMode GetMode() const { return m_Mode; }

    /// 0 to 26, and 27 for the light hierarchy the reservoir passes declare.
    static constexpr uint32_t kBindingCount = 28;
    static constexpr uint64_t kNEEBufferSize = RTSharedSet::kNEEBufferSize;
    static constexpr uint64_t kSDFBufferSize = RTSharedSet::kSDFBufferSize;
    static constexpr uint64_t kDummyBufferSize = RTSharedSet::kDummyBufferSize;
    static constexpr uint32_t kInitialMaterialEntries = RTSharedSet::kInitialMaterialEntries;

private:
    Renderer::VulkanContext* Context() const;
    void StartTracedPasses(Renderer::VulkanContext* context);
    void WriteRTDescriptors(uint32_t frame);
    void TransitionRTOutputImages(VkCommandBuffer commandBuffer);
    void WriteRTLightData(uint32_t frame, const Renderer::RTFrameParams& params);
    /// The compute work before and after the traced effects: light choice, then the radiance caches.
    void DispatchEffectMode(VkCommandBuffer commandBuffer, uint32_t frame, const Renderer::RTFrameParams& params);
    /// The probe list the traced passes read; null without a probe system.
    const Renderer::GPUProbeList* ProbeList() const;
    /// Temporal reuse and denoising of the effects' outputs (effect mode only), after DispatchRTEffects.
    void ResolveRTOutputs(VkCommandBuffer commandBuffer, uint32_t frame);
    void CompositeRTOutputs(VkCommandBuffer commandBuffer, uint32_t frame);
    /// The depth the frame's traced work reads: cleared to 1 once per depth image, then moved to read-only.
    void BeginDepthRead(VkCommandBuffer commandBuffer);
    void EndDepthRead(VkCommandBuffer commandBuffer);
    VkImageView DepthView() const;

    Sources m_Sources;
    bool m_Started = false;
    bool m_Enabled = false;
    RayTracingMode m_Mode = RayTracingMode::Effects;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;

    std::unique_ptr<RTSharedSet> m_Set;
    std::unique_ptr<Renderer::AccelerationStructureManager> m_Manager;
    RTEffectList m_Effects;
    std::unique_ptr<Renderer::PathTracer> m_PathTracer;
    std::unique_ptr<Renderer::ReSTIR> m_ReSTIR;
    std::unique_ptr<Renderer::RadianceCache> m_RadianceCache;
    std::unique_ptr<Renderer::SurfelRadianceCache> m_SurfelCache;
    // Nothing makes these yet; they go with the pass.
    std::unique_ptr<Renderer::LightBVH> m_LightBVH;
    std::unique_ptr<Renderer::AdaptiveRayBudget> m_RayBudget;
    std::unique_ptr<RayTracingResolve> m_Resolve;

    bool m_OutputsTransitioned = false;
    VkImage m_ClearedDepth = VK_NULL_HANDLE; ///< the depth image cleared once

    RTTracedScene m_Scene;        ///< this frame's traced meshes and lights
    uint64_t m_KnownReleases = 0; ///< the manager's release count the scene's structures were kept under
    Renderer::LightData m_LastLightData;
    Math::Matrix4 m_CameraTestViewProj; ///< the camera-motion test's own previous matrix
    uint32_t m_FrameCount = 0;
    bool m_TracedLastFrame = false;
};

} // namespace Orvek::ECS
