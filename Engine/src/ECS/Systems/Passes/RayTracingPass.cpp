/*
 * Records a frame's ray tracing ahead of the main pass: it turns the gathered scene into
 * acceleration structures, traces either the path tracer or the separate effects, then resolves
 * and composites the effects' outputs. Start makes the shared set's layout, then the stages that
 * use it, then the set's resources; a compute stage that fails to start stays null and is skipped
 * later. Record hands the frame to RecordFrame, which drives the other steps in a fixed order
 * through m_Manager, m_Scene and m_Set. ShutdownRayTracing rewinds the pass so that Start can run
 * again.
 */
#include "ECS/Systems/Passes/RayTracingPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/Passes/LightReuseApply.h"
#include "ECS/Systems/Passes/RTFrameBarriers.h"
#include "ECS/Systems/Passes/RayTracedEffects.h"
#include "ECS/Systems/Passes/RayTracingResolve.h"
#include "ECS/Systems/Passes/ReflectionProbePass.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneGather.h"
#include "Logging/Logger.h"
#include "Renderer/AsyncComputeScheduler.h"
#include "Renderer/GPUProbeList.h"
#include "Renderer/RayTracing/AccelerationStructureManager.h"
#include "Renderer/RayTracing/AdaptiveRayBudget.h"
#include "Renderer/RayTracing/LightBVH.h"
#include "Renderer/RayTracing/PathTracer.h"
#include "Renderer/RayTracing/RTShadows.h"
#include "Renderer/RayTracing/RadianceCache.h"
#include "Renderer/RayTracing/ReSTIR.h"
#include "Renderer/RayTracing/SurfelRadianceCache.h"
#include "Renderer/ReflectionProbeSystem.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"

namespace Orvek::ECS {

namespace {

constexpr uint32_t kRayTracingWork = 1; ///< the async scheduler's work type of ray tracing
// Handed to WriteGpuTimestamp for both the begin and the end mark, so the pair must use the same
// number.
constexpr uint32_t kRayTracingTimer = 2;

/// A compute stage made and initialised, or null (its WARN logged) when it cannot start.
template <typename Stage>
std::unique_ptr<Stage> StartStage(Renderer::VulkanContext* context, uint32_t width, uint32_t height,
                                  VkDescriptorSetLayout layout, const char* failure)
{
    auto stage = std::make_unique<Stage>(context);
    // A stage that fails here is destroyed on return, so callers test the pointer alone and need
    // no flag for half-made stages.
    if (!stage->Initialize(width, height, layout)) {
        ORVEK_LOG_WARN(RENDER, "%s", failure);
        return nullptr;
    }
    return stage;
}

} // namespace

// All three conditions must hold. With a scheduler present and async ray tracing on but no compute
// buffer begun (true, true, false) the result is Graphics, so the frame is still traced, in its
// own command buffer.
RTQueue ChooseRTQueue(bool schedulerExists, bool asyncRayTracing, bool computeWorkBegun)
{
    return schedulerExists && asyncRayTracing && computeWorkBegun ? RTQueue::AsyncCompute : RTQueue::Graphics;
}

// Sums the absolute differences of the sixteen elements, so small changes add up: three elements
// that each shift by 0.0005 give 0.0015 and count as a move, while a single such shift does not.
bool CameraMovedBetween(const Math::Matrix4& previous, const Math::Matrix4& current)
{
    float motion = 0.0f;
    for (int i = 0; i < 16; ++i) {
        motion += std::fabs(current[i] - previous[i]);
    }
    return motion > 0.001f;
}

RayTracingPass::RayTracingPass(const Sources& sources) : m_Sources(sources) {}

// Defined here because destroying a unique_ptr needs the full type, and the header merely
// forward-declares types such as PathTracer. m_LightBVH and m_RayBudget are dropped separately, as
// ShutdownRayTracing leaves them alone.
RayTracingPass::~RayTracingPass()
{
    ShutdownRayTracing();
    m_LightBVH.reset();
    m_RayBudget.reset();
}

Renderer::VulkanContext* RayTracingPass::Context() const
{
    return m_Sources.renderer != nullptr ? m_Sources.renderer->context.get() : nullptr;
}

// Skips the frame when the camera, the scene resources or the gathered scene is missing. The
// counts returned are default ones whether or not anything was traced.
PassCounts RayTracingPass::Record(const ScenePassFrame& frame)
{
    // The traced passes read the depth the last frame stored, before this frame's main pass clears it.
    const SceneFrameResources* scene = frame.scene;
    if (frame.camera != nullptr && scene != nullptr && scene->gather != nullptr) {
        RecordFrame(frame.commandBuffer, frame.camera, *scene->gather, scene->asyncCompute);
    }
    return {};
}

void RayTracingPass::Start(const ScenePassSetup& setup)
{
    const bool enabled = setup.rayTracing;
    // Stored before the early returns, so a call on a started pass still flips the switch that
    // RecordFrame reads, without rebuilding anything.
    m_Enabled = enabled;
    if (m_Started) {
        return;
    }
    if (!enabled) {
        ORVEK_LOG_INFO(RENDER, "Ray tracing disabled by configuration");
        return;
    }
    Renderer::VulkanContext* context = Context();
    if (context == nullptr || !context->rtCapabilities.supported) {
        ORVEK_LOG_INFO(RENDER, "Ray tracing not supported on this device, RT features disabled");
        return;
    }
    ORVEK_LOG_INFO(RENDER, "Initializing ray tracing subsystems...");
    m_Set = std::make_unique<RTSharedSet>(context);
    // The layout comes first because StartTracedPasses hands it to the stages. Nothing else exists
    // yet, so dropping the set is all the clean-up a failure needs.
    if (!m_Set->CreateLayout()) {
        m_Set.reset();
        return;
    }
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    m_Width = swapchain != nullptr ? swapchain->extent.width : 0;
    m_Height = swapchain != nullptr ? swapchain->extent.height : 0;
    StartTracedPasses(context);
    if (!m_Set->CreateResources()) {
        // Without every placeholder the set could not be written: ray tracing ends here.
        WaitContextIdle(context);
        // m_Started stays false on this path, so a later Start call tries the whole start-up
        // again.
        ShutdownRayTracing();
        return;
    }
    // Set last, so the flag implies that m_Set and m_Manager exist; RecordFrame relies on this
    // when it uses m_Set unchecked.
    m_Started = true;
    ORVEK_LOG_INFO(RENDER,
                   "Ray tracing subsystems initialized (shadows=%s, reflections=%s, AO=%s, GI=%s, pathtracer=%s, "
                   "restir=%s, surfel_cache=%s)",
                   GetShadows() ? "yes" : "no", GetReflections() ? "yes" : "no", GetAmbientOcclusion() ? "yes" : "no",
                   GetGlobalIllumination() ? "yes" : "no", m_PathTracer ? "yes" : "no", m_ReSTIR ? "yes" : "no",
                   m_SurfelCache ? "yes" : "no");
}

// One failed compute stage does not stop the others. This is why the code after start-up tests
// m_PathTracer, m_ReSTIR and the two caches before using them.
void RayTracingPass::StartTracedPasses(Renderer::VulkanContext* context)
{
    m_Manager = std::make_unique<Renderer::AccelerationStructureManager>(context, m_Sources.release);
    m_Manager->Initialize();
    const VkDescriptorSetLayout layout = m_Set->GetLayout();
    m_Effects.Start({context, m_Width, m_Height, layout});
    m_PathTracer =
        StartStage<Renderer::PathTracer>(context, m_Width, m_Height, layout, "Path Tracer initialization failed");
    m_ReSTIR = StartStage<Renderer::ReSTIR>(context, m_Width, m_Height, layout, "ReSTIR initialization failed");
    m_RadianceCache =
        StartStage<Renderer::RadianceCache>(context, m_Width, m_Height, layout, "Radiance cache initialization failed");
    m_SurfelCache = StartStage<Renderer::SurfelRadianceCache>(context, m_Width, m_Height, layout,
                                                              "Surfel radiance cache initialization failed");
    m_Resolve = std::make_unique<RayTracingResolve>(context);
    m_Resolve->Initialize(m_Width, m_Height, layout);
}

// Resetting an empty pointer does nothing, so this serves Shutdown, the destructor and a failed
// Start alike. m_Set goes after the stages that were initialised with its layout. m_Enabled and
// m_Mode keep their values.
void RayTracingPass::ShutdownRayTracing()
{
    m_SurfelCache.reset();
    m_Resolve.reset();
    m_ReSTIR.reset();
    m_PathTracer.reset();
    // The manager is dropped from a callback, so the effect list decides at which point of its own
    // release that happens.
    m_Effects.Release([this] { m_Manager.reset(); });
    m_RadianceCache.reset();
    m_Set.reset();
    // The structures went with the manager.
    m_Scene.Forget();
    m_KnownReleases = 0;
    // The next start-up makes new output images, which need their first clear again, so the
    // one-time markers are rewound along with the objects they describe.
    m_OutputsTransitioned = false;
    m_ClearedDepth = VK_NULL_HANDLE;
    m_Started = false;
}

// The mode is kept even before start-up, but the other values go to the objects that exist at the
// time of the call. Values given before Start are not remembered here for the passes it makes.
void RayTracingPass::ApplySettings(const RayTracingSettings& settings, RayTracingMode rtMode, bool enabled)
{
    m_Mode = rtMode;
    m_Enabled = enabled;
    if (Renderer::RTShadows* shadows = m_Effects.Shadows()) {
        ApplyShadowSettings(settings, *shadows);
    }
    ApplyEffectSettings(settings, m_Effects.Passes());
    if (m_Resolve) {
        m_Resolve->ApplySettings(settings);
    }
    if (m_PathTracer) {
        const Renderer::VulkanContext* context = Context();
        ApplyPathTracerSettings(settings, *m_PathTracer,
                                context != nullptr ? context->rtCapabilities.maxRayRecursionDepth : 0);
    }
    ApplyLightReuseSettings(settings, m_ReSTIR.get(), m_RadianceCache.get(), m_SurfelCache.get());
}

// The manager finds the structure by a hash worked out from the record's geometry, so the record
// must still hold its addresses when this is called.
void RayTracingPass::OnGeometryRetired(const EntityGPUBuffers& record)
{
    if (!m_Manager) {
        return;
    }
    const auto [mergedVertex, mergedIndex] =
        m_Sources.entities != nullptr ? MergedGeometryAddresses(*m_Sources.entities) : std::pair<uint64_t, uint64_t>{};
    const RTGeometry geometry = GeometryOf(record, mergedVertex, mergedIndex);
    if (geometry.vertexAddress != 0 && geometry.indexAddress != 0) {
        m_Manager->RemoveBLAS(MeshHashOf(geometry));
    }
}

void RayTracingPass::ResetSceneState()
{
    if (m_Manager) {
        // The manager and m_Scene are emptied together: the scene keeps structure indices that the
        // manager handed out, and these would name dropped structures if one side alone forgot
        // them.
        m_Manager->InvalidateAll();
        m_Manager->ResetInstances();
    }
    m_Scene.Forget();
}

VkImageView RayTracingPass::DepthView() const
{
    const Renderer::VulkanSwapchain* swapchain =
        m_Sources.renderer != nullptr ? m_Sources.renderer->swapchain.get() : nullptr;
    return swapchain != nullptr ? swapchain->depthImageView : VK_NULL_HANDLE;
}

// Goes from the gathered entities to instances, materials, mesh structures and finally the top
// level. A false result makes RecordFrame return before any trace or composite is recorded.
bool RayTracingPass::PrepareRTFrame(VkCommandBuffer commandBuffer, uint32_t frame, const SceneGather& gather)
{
    if (!m_Manager || !m_Enabled) {
        return false;
    }
    // Cleared before the remaining checks can return, so a frame that gives up below leaves no
    // instances of an earlier frame in the manager.
    m_Manager->ResetInstances();
    m_Scene.Clear();
    EntityGPUBufferStore* store = m_Sources.entities;
    if (store == nullptr) {
        return false;
    }
    // An index the manager handed out before a release may name no structure now, or another mesh's.
    if (m_Manager->GetReleaseCount() != m_KnownReleases) {
        // With m_KnownReleases at 3 and the manager at 5, the kept indices are dropped and the
        // count becomes 5; if nothing is released before the next frame, the two match and the
        // indices stay. This has to come before Build, which could otherwise reuse a stale index.
        m_Scene.ForgetStructures();
        m_KnownReleases = m_Manager->GetReleaseCount();
    }
    const auto [mergedVertex, mergedIndex] = MergedGeometryAddresses(*store);
    if (!m_Scene.Build(gather, store->GetRecords(), mergedVertex, mergedIndex, store->GetGeometryGeneration(),
                       m_Sources.transforms)) {
        return false;
    }
    m_Scene.AddInstancesTo(*m_Manager);
    if (!m_Scene.Instances().empty()) {
        m_Set->UploadMaterials(frame, m_Scene);
    }
    // The mesh structures are recorded ahead of the top level, which refers to them and needs them
    // built first.
    m_Manager->FlushPendingBLASBuilds(commandBuffer);
    // An empty list builds nothing: the frame's older structure may name released geometry, so it is not traced.
    return m_Manager->BuildTLAS(commandBuffer, false, frame);
}

// Fills the whole set of one frame slot; the fields of a null stage keep the defaults of
// RTSetContents. RecordFrame calls this when the slot has not been written with the current depth
// view, so after the depth view changes each slot is rewritten when its turn comes.
void RayTracingPass::WriteRTDescriptors(uint32_t frame)
{
    RTSetContents contents;
    contents.topLevel = m_Manager->GetTLAS(frame);
    contents.depth = DepthView();
    contents.accumulation = m_PathTracer ? m_PathTracer->GetOutputView() : VK_NULL_HANDLE;
    m_Effects.FillSetContents(contents);
    if (m_ReSTIR) {
        contents.reservoirs = m_ReSTIR->GetCurrentBuffer();
        contents.previousReservoirs = m_ReSTIR->GetPreviousBuffer();
    }
    if (m_RadianceCache) {
        contents.radianceTiles = m_RadianceCache->GetTileBuffer();
        contents.radianceStaleMask = m_RadianceCache->GetStaleMaskBuffer();
        contents.radianceCache = m_RadianceCache->GetOutputView();
    }
    if (m_SurfelCache) {
        contents.surfels = m_SurfelCache->GetSurfelBuffer();
        contents.surfelCounter = m_SurfelCache->GetCounterBuffer();
        contents.surfelCache = m_SurfelCache->GetOutputView();
    }
    m_Set->Write(frame, contents);
}

// Gathers the images of the stages that exist, plus the placeholder, and clears them together.
// RecordFrame calls it once per start-up, as m_OutputsTransitioned is unset again by
// ShutdownRayTracing.
void RayTracingPass::TransitionRTOutputImages(VkCommandBuffer commandBuffer)
{
    std::vector<VkImage> images = m_Effects.OutputImages();
    if (m_PathTracer && m_PathTracer->GetOutputImage() != VK_NULL_HANDLE) {
        images.push_back(m_PathTracer->GetOutputImage());
    }
    if (m_RadianceCache) {
        images.push_back(m_RadianceCache->GetOutputImage());
    }
    if (m_SurfelCache) {
        images.push_back(m_SurfelCache->GetOutputImage());
    }
    images.push_back(m_Set->GetPlaceholderImage());
    // Cleared once, so no binding ever reads undefined contents.
    RecordRTOutputClears(commandBuffer, images);
    m_OutputsTransitioned = true;
    ORVEK_LOG_INFO(RENDER, "RT output images transitioned to GENERAL layout (%zu images)", images.size());
}

void RayTracingPass::BeginDepthRead(VkCommandBuffer commandBuffer)
{
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    if (swapchain != nullptr && swapchain->depthImage != VK_NULL_HANDLE) {
        // True for the first frame that sees this depth image. When the swapchain's image is
        // replaced by one with another handle, the test turns true again and the new image gets
        // its own first clear.
        const bool firstUse = m_ClearedDepth != swapchain->depthImage;
        m_ClearedDepth = swapchain->depthImage;
        RecordRTDepthReadBegin(commandBuffer, swapchain->depthImage, swapchain->depthFormat, firstUse);
    }
}

void RayTracingPass::EndDepthRead(VkCommandBuffer commandBuffer)
{
    // Tests the same conditions as BeginDepthRead, so the two stay paired and no end is recorded
    // where there was no begin.
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    if (swapchain != nullptr && swapchain->depthImage != VK_NULL_HANDLE) {
        RecordRTDepthReadEnd(commandBuffer, swapchain->depthImage, swapchain->depthFormat);
    }
}

void RayTracingPass::RecordFrame(VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera,
                                 const SceneGather& gather, Renderer::AsyncComputeScheduler* asyncCompute)
{
    // Reset first, so the early returns below leave the answer at false; it turns true at the end
    // of a frame that got a top-level structure.
    m_TracedLastFrame = false;
    if (!m_Started || !m_Enabled || commandBuffer == VK_NULL_HANDLE || camera == nullptr) {
        return;
    }
    // The traced passes read the single-sample depth, which a multisampled pass does not write.
    if (m_Sources.renderer->msaaSamples > 1) {
        return;
    }
    const uint32_t frame = m_Sources.renderer->GetCurrentFrame() % Renderer::kFramesInFlight;
    if (!PrepareRTFrame(commandBuffer, frame, gather)) {
        return;
    }
    if (!m_OutputsTransitioned) {
        TransitionRTOutputImages(commandBuffer);
    }
    if (!m_Set->IsWrittenWith(frame, DepthView())) {
        WriteRTDescriptors(frame);
    }

    VkCommandBuffer traced = commandBuffer;
    const bool async = asyncCompute != nullptr && asyncCompute->IsAsyncEnabled(kRayTracingWork);
    // A null buffer does not lose the frame: ChooseRTQueue then picks the graphics queue and the
    // traces go into the frame's own command buffer.
    VkCommandBuffer compute = async ? asyncCompute->BeginComputeWork(frame, kRayTracingWork) : VK_NULL_HANDLE;
    const RTQueue queue = ChooseRTQueue(asyncCompute != nullptr, async, compute != VK_NULL_HANDLE);
    if (queue == RTQueue::AsyncCompute) {
        traced = compute;
    }
    // The outputs are single while two frames may be in flight: this frame's traces wait for the last one's.
    VkMemoryBarrier previous{};
    previous.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    previous.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    // Writes are listed beside reads because this frame's shaders overwrite the shared outputs
    // too; with reads alone, a write following the last frame's write would lack a memory
    // dependency.
    previous.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(traced, kRTTraceStages, kRTTraceStages, 0, 1, &previous, 0, nullptr, 0, nullptr);
    BeginDepthRead(traced);
    // WriteGpuTimestamp takes no command buffer, so the marks are requested just when the traces
    // sit in the graphics buffer; otherwise they would bracket work recorded elsewhere.
    DispatchRTEffects(traced, frame, *camera, queue == RTQueue::Graphics);
    ResolveRTOutputs(traced, frame);
    EndDepthRead(traced);
    if (queue == RTQueue::AsyncCompute) {
        asyncCompute->SubmitComputeWork(frame, true, true);
        // Makes the graphics submission wait for the traced outputs. The wait names the compute
        // and fragment stages, so earlier stages such as vertex work need not be held back.
        m_Sources.renderer->AddWaitSemaphore(asyncCompute->GetComputeFinishedSemaphore(frame),
                                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                                                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }
    // On the graphics queue in either case, before the main pass begins.
    CompositeRTOutputs(commandBuffer, frame);
    m_TracedLastFrame = true;
}

void RayTracingPass::DispatchRTEffects(VkCommandBuffer commandBuffer, uint32_t frame, Renderer::RenderCamera& camera,
                                       bool graphicsQueue)
{
    // This method is public, so it checks for itself that the slot has a structure and a written
    // set.
    if (!m_Manager || !m_Set || !m_Manager->HasTLAS(frame) || !m_Set->IsWritten(frame)) {
        return;
    }
    if (graphicsQueue) {
        m_Sources.renderer->WriteGpuTimestamp(kRayTracingTimer, false);
    }
    // Projection times view takes world space to clip space, so the inverse lets a shader turn a
    // pixel and its depth back into a world position.
    const Math::Matrix4 viewProj = camera.GetProjectionMatrix() * camera.GetViewMatrix();
    Renderer::RTFrameParams params;
    params.invViewProj = viewProj.Inverse();
    const Math::Vector3 position = camera.GetPosition();
    params.cameraPosition[0] = position.x;
    params.cameraPosition[1] = position.y;
    params.cameraPosition[2] = position.z;

    // Results gathered from the old viewpoint no longer fit after a move, so they are thrown away.
    // The comparison is with the last dispatched frame, whose matrix is replaced below whether or
    // not the camera moved.
    if (CameraMovedBetween(m_CameraTestViewProj, viewProj)) {
        if (m_PathTracer) {
            m_PathTracer->ResetAccumulation();
            // With the count at 40, a move sets it to 0 and the increment below makes it 1.
            // Without a path tracer the count runs on through camera moves.
            m_FrameCount = 0;
        }
        if (m_RadianceCache) {
            m_RadianceCache->InvalidateAll();
        }
        if (m_SurfelCache) {
            m_SurfelCache->InvalidateAll();
        }
    }
    m_CameraTestViewProj = viewProj;

    // The first directional light in the list serves as the sun; further ones still reach the
    // frame block through the scene's light list. With none, the sun fields keep the defaults of
    // RTFrameParams.
    for (const Renderer::RTLight& light : m_Scene.Lights()) {
        if (light.type == static_cast<int32_t>(Renderer::RTLightType::Directional)) {
            std::memcpy(params.sunDirection, light.direction, sizeof(params.sunDirection));
            params.sunIntensity = light.intensity;
            break;
        }
    }
    ++m_FrameCount;
    params.frameCount = m_FrameCount;
    const bool pathTracing = m_Mode == RayTracingMode::PathTracer && m_PathTracer;
    // The path tracer settles this frame's sample before the count reaches the block its shader averages with.
    if (pathTracing) {
        m_PathTracer->PrepareSample(params);
    }
    WriteRTLightData(frame, params);
    // Written on each dispatched frame, since WriteRTDescriptors runs just when the set is out of
    // date with the depth view. It must precede the dispatches: without update-after-bind flags,
    // updating a set already bound in a command buffer invalidates that buffer.
    m_Set->WriteTopLevel(frame, m_Manager->GetTLAS(frame));
    if (pathTracing) {
        m_PathTracer->Dispatch(commandBuffer, m_Set->GetSet(frame), params);
    } else {
        DispatchEffectMode(commandBuffer, frame, params);
    }
    if (graphicsQueue) {
        m_Sources.renderer->WriteGpuTimestamp(kRayTracingTimer, true);
    }
}

void RayTracingPass::DispatchEffectMode(VkCommandBuffer commandBuffer, uint32_t frame,
                                        const Renderer::RTFrameParams& params)
{
    const VkDescriptorSet set = m_Set->GetSet(frame);
    Renderer::VulkanBuffer* sdf = m_Set->GetProbeBuffer(frame);
    // Packing is skipped when the buffer is missing or cannot be mapped. The number of probes is
    // set separately, in WriteRTLightData.
    if (void* mapped = sdf != nullptr ? sdf->Map() : nullptr) {
        Renderer::ReflectionProbeSystem::WriteGPUProbeBuffer(ProbeList(), static_cast<uint8_t*>(mapped));
    }
    // The reservoirs are chosen before any effect reads them.
    if (m_ReSTIR && m_ReSTIR->enabled) {
        m_ReSTIR->Dispatch(commandBuffer, set, m_FrameCount, m_Scene.TotalLightCount(), 0);
    }
    // The caches read none of the effects' outputs.
    m_Effects.Dispatch(commandBuffer, set, params, [&] {
        // The effect list runs this callback as part of its own dispatch. The update is recorded
        // before the read, so the read can use this frame's values.
        if (m_RadianceCache && m_RadianceCache->enabled) {
            m_RadianceCache->DispatchUpdate(commandBuffer, set, m_FrameCount);
            m_RadianceCache->DispatchRead(commandBuffer, set, m_FrameCount);
        }
        if (m_SurfelCache && m_SurfelCache->enabled) {
            // Placement, update and lookup build on one another: surfels must exist before they
            // are updated, and the lookup comes last to use the updated ones.
            m_SurfelCache->DispatchPlacement(commandBuffer, set, params.cameraPosition, m_FrameCount);
            m_SurfelCache->DispatchUpdate(commandBuffer, set, params.cameraPosition, m_FrameCount);
            m_SurfelCache->DispatchLookup(commandBuffer, set, m_FrameCount);
        }
    });
}

void RayTracingPass::ResolveRTOutputs(VkCommandBuffer commandBuffer, uint32_t frame)
{
    // Path tracer mode has no separate effect outputs to denoise, so it leaves here, as does a
    // frame whose structure or set is not ready.
    if (!m_Resolve || m_Mode == RayTracingMode::PathTracer || !m_Manager->HasTLAS(frame) || !m_Set->IsWritten(frame)) {
        return;
    }
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    const bool depth = swapchain != nullptr && swapchain->depthImage != VK_NULL_HANDLE;
    // One test governs both the velocity image and its view: without the image, both are passed as
    // null.
    const bool motion = swapchain != nullptr && swapchain->velocityImage != VK_NULL_HANDLE;
    m_Resolve->ResolveFrame(commandBuffer, m_Effects.Outputs(), m_Set->GetPlaceholderView(),
                            depth ? DepthView() : VK_NULL_HANDLE, motion ? swapchain->velocityImage : VK_NULL_HANDLE,
                            motion ? swapchain->velocityImageView : VK_NULL_HANDLE);
}

void RayTracingPass::CompositeRTOutputs(VkCommandBuffer commandBuffer, uint32_t frame)
{
    // The same conditions as in ResolveRTOutputs, so a frame whose outputs were not resolved is
    // not composited either.
    if (!m_Resolve || m_Mode == RayTracingMode::PathTracer || !m_Manager->HasTLAS(frame) || !m_Set->IsWritten(frame)) {
        return;
    }
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    // Takes the swapchain's current extent, not m_Width and m_Height, which hold the sizes from
    // start-up.
    m_Resolve->CompositeRTOutputs(commandBuffer, m_Effects.Outputs(), m_Set->GetSet(frame),
                                  swapchain != nullptr ? swapchain->extent.width : 0,
                                  swapchain != nullptr ? swapchain->extent.height : 0);
}

// The packing in DispatchEffectMode and the count in WriteRTLightData both ask here, so the
// records and their number come from the same source.
const Renderer::GPUProbeList* RayTracingPass::ProbeList() const
{
    // Without the probe system there is no list to pack.
    if (m_Sources.probes == nullptr || m_Sources.probes->GetProbeSystem() == nullptr) {
        return nullptr;
    }
    return m_Sources.probes->GetGPUProbes();
}

void RayTracingPass::WriteRTLightData(uint32_t frame, const Renderer::RTFrameParams& params)
{
    Renderer::LightData data;
    std::memcpy(data.lightDir, params.sunDirection, sizeof(params.sunDirection));
    // The fourth component carries the intensity beside the direction, so it is set after the
    // copy.
    data.lightDir[3] = params.sunIntensity;
    data.invViewProj = params.invViewProj;
    const Renderer::VulkanSwapchain* swapchain = m_Sources.renderer->swapchain.get();
    data.screenSize[0] = swapchain != nullptr ? static_cast<float>(swapchain->extent.width) : 0.0f;
    data.screenSize[1] = swapchain != nullptr ? static_cast<float>(swapchain->extent.height) : 0.0f;
    data.frameCount = params.frameCount;
    WriteTracerLightData(m_Effects.Shadows(), m_PathTracer.get(), data);
    // LightCount takes the light kind as a number: 0 for directional, 1 for point and 2 for spot.
    data.directionalLightCount = m_Scene.LightCount(0);
    data.pointLightCount = m_Scene.LightCount(1);
    data.spotLightCount = m_Scene.LightCount(2);
    std::memcpy(data.cameraPos, params.cameraPosition, sizeof(params.cameraPosition));
    const Renderer::GPUProbeList* probes = ProbeList();
    // Clamped to the limit of the GPU list: with a limit of N, a list of N + 3 records counts as
    // N, and an empty or missing list counts as 0.
    const auto probeCount = static_cast<uint32_t>(
        probes != nullptr ? std::min<size_t>(probes->records.size(), Renderer::kMaxGPUProbeEntries) : 0);
    WriteEffectLightData(m_Effects.Passes(), probeCount, data);
    // Copied once the helpers above have run, so GetLastLightData returns the same block that is
    // handed to WriteFrameBlock.
    m_LastLightData = data;
    m_Set->WriteFrameBlock(frame, data, m_Scene.Lights());
}

} // namespace Orvek::ECS
