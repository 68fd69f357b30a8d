/*
 * Owns clustered light assignment, the DDGI probes and the volumetric fog, and records their GPU
 * work for a frame. Start creates them, and one that fails to initialize is dropped while the
 * others carry on, so the rest of the code tests each pointer. The first Record overload collects
 * frame data from the scene and passes it to the second, which assigns lights, then voxelizes for
 * the probes, then updates the fog. The fog holds a plain pointer to the clustered system, which
 * sets the order of creation and teardown.
 */
#include "ECS/Systems/Passes/ComputeLightingPass.h"

#include "ECS/Systems/Passes/ComputeLightingRecords.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTransforms.h"
#include "Logging/Logger.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

ComputeLightingPass::~ComputeLightingPass()
{
    // Detaches the fog from the clustered system and destroys the latter; the probes and fog
    // outlive Shutdown and go here.
    Shutdown();
    m_DDGI.reset();
    m_Fog.reset();
}

Renderer::DDGIConfig ComputeLightingPass::DefaultDDGIConfig()
{
    Renderer::DDGIConfig config;
    config.enabled = false;
    return config;
}

Renderer::VolumetricFogConfig ComputeLightingPass::DefaultFogConfig()
{
    Renderer::VolumetricFogConfig config;
    config.enabled = false;
    return config;
}

// Only stores the configs. Start passes them on, so a call after Start does not change systems
// already made.
void ComputeLightingPass::SetConfigs(const Renderer::DDGIConfig& ddgi, const Renderer::VolumetricFogConfig& fog)
{
    m_DDGIConfig = ddgi;
    m_FogConfig = fog;
}

void ComputeLightingPass::Start(const ScenePassSetup& setup)
{
    // A null context does not count as a start, so a later call can still succeed. Once past this
    // point m_Started is set, and a system that failed is not tried again.
    if (m_Started || setup.context == nullptr) {
        return;
    }
    m_Started = true;
    // Without a renderer the clustered system is initialized with a size of 0 by 0.
    const uint32_t width = setup.renderer != nullptr ? setup.renderer->GetSwapchainWidth() : 0;
    const uint32_t height = setup.renderer != nullptr ? setup.renderer->GetSwapchainHeight() : 0;

    m_Clustered = std::make_unique<Renderer::ClusteredLightingSystem>(setup.context);
    if (!m_Clustered->Initialize(width, height)) {
        ORVEK_LOG_WARN(RENDER, "Clustered lighting init failed — falling back to brute-force");
        m_Clustered.reset();
    }
    m_DDGI = std::make_unique<Renderer::DDGIProbeSystem>(setup.context);
    if (!m_DDGI->Initialize(m_DDGIConfig)) {
        ORVEK_LOG_WARN(RENDER, "DDGI init failed — software GI disabled");
        m_DDGI.reset();
    }
    m_Fog = std::make_unique<Renderer::VolumetricFogSystem>(setup.context);
    // Has to follow the clustered setup above, so that the fog gets null and not a dangling
    // pointer when that failed.
    m_Fog->SetClusteredLighting(m_Clustered.get());
    if (!m_Fog->Initialize(m_FogConfig)) {
        ORVEK_LOG_WARN(RENDER, "VolumetricFog init failed — volumetric effects disabled");
        m_Fog.reset();
    }
}

void ComputeLightingPass::Shutdown()
{
    // The fog must let go of the clustered system before it is destroyed below, as the fog itself
    // lives on.
    if (m_Fog) {
        m_Fog->SetClusteredLighting(nullptr);
    }
    if (m_Clustered) {
        m_Clustered->Shutdown();
        m_Clustered.reset();
    }
}

VkBuffer ComputeLightingPass::LightGridBuffer(uint32_t frame) const
{
    // A missing clustered system and a missing buffer both end as VK_NULL_HANDLE, so callers have
    // one case to test.
    const Renderer::VulkanBuffer* buffer = m_Clustered ? m_Clustered->GetLightGridBuffer(frame) : nullptr;
    return buffer != nullptr ? buffer->GetBuffer() : VK_NULL_HANDLE;
}

VkBuffer ComputeLightingPass::LightIndexBuffer(uint32_t frame) const
{
    const Renderer::VulkanBuffer* buffer = m_Clustered ? m_Clustered->GetLightIndexBuffer(frame) : nullptr;
    return buffer != nullptr ? buffer->GetBuffer() : VK_NULL_HANDLE;
}

uint32_t ComputeLightingPass::GetDispatchCount() const
{
    return (m_Clustered ? m_Clustered->GetDispatchCount() : 0) + (m_DDGI ? m_DDGI->GetDispatchCount() : 0) +
           (m_Fog ? m_Fog->GetDispatchCount() : 0);
}

void ComputeLightingPass::AdvanceFogClock(float dt)
{
    // Time stands still while the fog is off: after 10 seconds disabled, the clock resumes from
    // the value it had.
    if (m_Fog && m_Fog->IsInitialized() && m_Fog->IsEnabled()) {
        m_FogClock += dt;
    }
}

PassCounts ComputeLightingPass::Record(const ScenePassFrame& frame)
{
    const SceneFrameResources* scene = frame.scene;
    if (scene == nullptr || scene->renderer == nullptr) {
        return {};
    }
    ComputeLightingFrame lighting;
    lighting.commandBuffer = frame.commandBuffer;
    lighting.gather = scene->gather;
    // Without a gather the lights stay at their default, and the overload below then returns
    // without recording.
    if (scene->gather != nullptr) {
        lighting.lights = scene->gather->Lights();
    }
    lighting.camera = frame.camera;
    lighting.frame = scene->renderer->GetCurrentFrame();
    lighting.frameSerial = scene->renderer->GetFrameSerial();
    lighting.width = scene->renderer->GetSwapchainWidth();
    lighting.height = scene->renderer->GetSwapchainHeight();
    lighting.skipClusteredLights = scene->skipClusteredLights;
    SceneTransforms* transforms = scene->transforms;
    // Captures the pointer by value; the transforms must stay alive through the Record call below,
    // where the function is used.
    lighting.worldMatrix = [transforms](Entity entity) { return transforms->WorldMatrix(entity); };
    Record(lighting);
    // The counts stay at their defaults; dispatches are reported through GetDispatchCount.
    return {};
}

void ComputeLightingPass::Record(const ComputeLightingFrame& frame)
{
    if (frame.commandBuffer == VK_NULL_HANDLE || frame.camera == nullptr || frame.gather == nullptr) {
        return;
    }
    Renderer::RenderCamera& camera = *frame.camera;
    const Math::Matrix4 view = camera.GetViewMatrix();
    const Math::Matrix4 projection = camera.GetProjectionMatrix();
    // Recorded ahead of the fog, which was given this system in Start.
    if (m_Clustered && !frame.skipClusteredLights) {
        BuildClusterLights(frame.lights, m_Lights);
        m_Clustered->AssignLights(frame.commandBuffer, frame.frame, m_Lights.data(),
                                  static_cast<uint32_t>(m_Lights.size()), view, projection, camera.GetNearPlane(),
                                  camera.GetFarPlane());
    }

    const bool ddgi = m_DDGI && m_DDGI->IsEnabled() && m_DDGI->IsInitialized();
    const bool fog = m_Fog && m_Fog->IsEnabled() && m_Fog->IsInitialized();
    // Spares the sun search and the matrix inversion when neither effect runs.
    if (!ddgi && !fog) {
        return;
    }
    const SunLight sun = FindSun(frame.lights);
    // The view applies first, then the projection; the inverse leads from clip space back to the
    // world.
    const Math::Matrix4 viewProjection = projection * view;
    const Math::Matrix4 inverseViewProjection = viewProjection.Inverse();
    if (ddgi) {
        Renderer::DDGIFrame probes;
        probes.frameSerial = frame.frameSerial;
        probes.frame = frame.frame;
        // Triangles are gathered only on frames when voxelizing is due. On the others the list is
        // left unset, yet Voxelize is still called with the sun, camera and size.
        if (m_DDGI->IsVoxelizeDue(frame.frameSerial)) {
            // Used when the caller supplied no worldMatrix: every entity then gets a
            // default-constructed matrix.
            const std::function<Math::Matrix4(Entity)> local = [](Entity) { return Math::Matrix4{}; };
            const bool cut = GatherVoxelTriangles(*frame.gather, frame.worldMatrix ? frame.worldMatrix : local,
                                                  m_Triangles, Renderer::kDDGIMaxTriangles);
            if (cut && !m_WarnedTriangleCap) {
                ORVEK_LOG_WARN(RENDER, "DDGI: scene has more than %u triangles, only the first are voxelized",
                               Renderer::kDDGIMaxTriangles);
            }
            // Follows the latest gather, so the warning comes once per run of oversized scenes:
            // cut, cut, fits, cut logs on the first and the fourth.
            m_WarnedTriangleCap = cut;
            // Points at the member list, which has to stay unchanged until Voxelize below has used
            // it.
            probes.triangles = &m_Triangles;
        }
        probes.sunDirection = sun.direction;
        probes.sunColor = sun.color;
        probes.sunIntensity = sun.intensity;
        probes.inverseViewProjection = inverseViewProjection;
        probes.width = frame.width;
        probes.height = frame.height;
        probes.depthView = frame.depthView;
        probes.normalView = frame.normalView;
        m_DDGI->Voxelize(frame.commandBuffer, probes);
    }
    if (fog) {
        Renderer::VolumetricFogFrame volume;
        volume.frame = frame.frame;
        volume.time = m_FogClock;
        volume.inverseViewProjection = inverseViewProjection;
        volume.viewProjection = viewProjection;
        volume.view = view;
        volume.cameraPosition = camera.GetPosition();
        volume.nearPlane = camera.GetNearPlane();
        volume.farPlane = camera.GetFarPlane();
        volume.width = frame.width;
        volume.height = frame.height;
        volume.sunDirection = sun.direction;
        volume.sunColor = sun.color;
        volume.sunIntensity = sun.intensity;
        m_Fog->Update(frame.commandBuffer, volume);
        // Swapped only after Update has been recorded, and only on frames when the fog ran, so the
        // volumes change roles once per update.
        m_Fog->SwapVolumes();
    }
}

} // namespace Orvek::ECS
