#include "ECS/Systems/Passes/ShadowPass.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/BoneArena.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/PassRecording.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/Systems/ShaderHotReload.h"
#include "Logging/Logger.h"
#include "Math/Quaternion.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/ShadowMap.h"
#include "Renderer/ThreadPool.h"
#include "Renderer/Vulkan/CommandBufferPool.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::ECS {

namespace {
/// Flag word bit the shadow vertex shader skins by.
constexpr int32_t kSkinnedFlag = 1 << 3;
/// A camera jump farther than this renders every cascade, progressive or not.
constexpr float kCameraJump = 5.0f;

} // namespace

ShadowPass::ShadowPass() = default;

ShadowPass::~ShadowPass() { Shutdown(); }

void ShadowPass::Initialize(const ScenePassSetup& setup)
{
    Shutdown();
    m_Context = setup.context;
    m_VertexShader = LoadPassShader(setup, "shadow.vert");
    if (!m_VertexShader) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to load shadow vertex shader");
    }
    if (setup.context == nullptr || !m_VertexShader || setup.mainPipeline == nullptr) {
        return;
    }
    // The main set's shadow binding needs a depth array even when the map has to go: a lit one-layer stand-in.
    m_Placeholder = std::make_unique<Renderer::ShadowMap>(setup.context);
    Renderer::ShadowMapConfig placeholder;
    placeholder.resolution = Renderer::ShadowMap::kMinResolution;
    placeholder.cascadeCount = 1;
    if (!m_Placeholder->Initialize(placeholder)) {
        m_Placeholder.reset();
    }
    m_Map = std::make_unique<Renderer::ShadowMap>(setup.context);
    Renderer::ShadowMapConfig config;
    config.resolution = kStartResolution;
    config.shadowDistance = m_ShadowDistance;
    // Nothing samples the cascades before a Record has found the light they belong to, and that Record draws or
    // clears each of them: a game without a casting sun never pays for clearing them. A map built again while a
    // light is known may be sampled before the next Record, so it starts lit.
    config.start = m_LightSlot < 0 ? Renderer::ShadowDepthStart::Undefined : Renderer::ShadowDepthStart::Cleared;
    if (!m_Map->Initialize(config)) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to initialize shadow map, shadows disabled");
        m_Map.reset();
        return;
    }
    if (!BuildPipeline(setup)) {
        m_Map.reset();
    }
}

void ShadowPass::RebuildPipelines(const ScenePassSetup& setup) { BuildPipeline(setup); }

bool ShadowPass::BuildPipeline(const ScenePassSetup& setup)
{
    InvalidateCascades();
    m_Pipeline.reset();
    if (!m_Map || !m_VertexShader || setup.mainPipeline == nullptr) {
        return false;
    }
    Renderer::PipelineConfig pipeline;
    pipeline.renderPass = m_Map->GetRenderPass();
    pipeline.cullMode = VK_CULL_MODE_NONE;
    pipeline.hasColorAttachments = false;
    pipeline.colorAttachmentCount = 0;
    // Slope-scaled bias keeps lit faces at grazing angles from shadowing themselves.
    pipeline.depthBiasEnable = true;
    pipeline.depthBiasConstantFactor = 1.25f;
    pipeline.depthBiasSlopeFactor = 1.75f;
    m_Pipeline = BuildOnMainLayout(setup, pipeline, m_VertexShader.get(), nullptr, "Failed to create shadow pipeline");
    return m_Pipeline != nullptr;
}

void ShadowPass::ReleasePipelines()
{
    InvalidateCascades();
    m_Pipeline.reset();
}

VkDescriptorImageInfo ShadowPass::SampledImage() const
{
    if (m_Map && m_Map->IsInitialized()) {
        return m_Map->GetDescriptorInfo();
    }
    return m_Placeholder ? m_Placeholder->GetDescriptorInfo() : VkDescriptorImageInfo{};
}

void ShadowPass::Shutdown()
{
    m_Pipeline.reset();
    m_Map.reset();
    m_Placeholder.reset();
    m_Draws.clear();
    InvalidateCascades();
    m_ReloadedVertex.reset();
    m_VertexShader.reset();
    m_Threads = nullptr;
    m_CommandPools = nullptr;
}

PendingRecreation ShadowPass::ReloadShaders(const ShaderHotReload& sources)
{
    if (sources.GetDirectory().empty() || m_Context == nullptr || !m_Map || !m_Pipeline) {
        return PendingRecreation::None;
    }
    switch (CompileShaderSource(m_Context, sources, "shadow.vert", VK_SHADER_STAGE_VERTEX_BIT, m_ReloadedVertex)) {
    case ShaderSourceResult::Unreadable:
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: failed to read shadow.vert");
        return PendingRecreation::None;
    case ShaderSourceResult::Broken:
        ORVEK_LOG_ERROR(RENDER, "Shader hot-reload: shadow.vert compilation failed");
        return PendingRecreation::None;
    case ShaderSourceResult::Compiled: break;
    }
    return PendingRecreation::Pipelines;
}

bool ShadowPass::ApplyReloadedShaders()
{
    if (!m_ReloadedVertex) {
        return false;
    }
    m_VertexShader = std::move(m_ReloadedVertex);
    return true;
}

void ShadowPass::SetShadowDistance(float distance)
{
    m_ShadowDistance = distance;
    if (m_Map) {
        m_Map->SetShadowDistance(distance);
    }
}

void ShadowPass::Start(const ScenePassSetup& setup) { SetWorkers(setup.workers, setup.commandPools); }

void ShadowPass::SetWorkers(Renderer::ThreadPool* threads, Renderer::CommandBufferPool* commandPools)
{
    m_Threads = threads;
    m_CommandPools = commandPools;
    InvalidateCascades();
}

void ShadowPass::InvalidateCascades()
{
    for (std::vector<uint32_t>& key : m_CascadeKeys) {
        key.clear();
    }
    for (std::vector<CascadeCaster>& casters : m_CascadeCasters) {
        casters.clear();
    }
}

const Renderer::ShadowMap* ShadowPass::GetShadowMap() const { return m_Map.get(); }
Renderer::ShadowMap* ShadowPass::GetShadowMap() { return m_Map.get(); }

bool ShadowPass::SetResolution(uint32_t resolution)
{
    // The rebuilt map starts cleared, whatever size it ends at.
    InvalidateCascades();
    if (!m_Map) {
        return false;
    }
    if (m_Map->SetResolution(resolution)) {
        return true;
    }
    if (!m_Map->IsInitialized()) {
        m_Pipeline.reset();
        m_Map.reset();
        return false;
    }
    return true; // rebuilt at the old size
}

void ShadowPass::SetProgressiveUpdate(bool enabled, uint32_t farInterval)
{
    m_Progressive = enabled;
    m_FarInterval = std::max(farInterval, 1u);
}

bool ShadowPass::FindLight(const RenderFrameContext& view, Math::Vector3& direction)
{
    direction = kDefaultLightDirection.Normalized();
    m_LightSlot = -1;
    int32_t slot = 0;
    for (const GatheredLight& gathered : view.scene->gather->Lights()) {
        if (TypeOf(gathered.light) != LightType::Directional) {
            continue;
        }
        if (gathered.light.castShadows) {
            if (gathered.placed) {
                direction = gathered.rotation.Rotate({0.0f, 0.0f, -1.0f}).Normalized();
            }
            // The lighting record holds the first four directional lights in this same order.
            m_LightSlot = slot < static_cast<int32_t>(Renderer::kMaxDirectionalLights) ? slot : -1;
            break;
        }
        ++slot;
    }
    return m_LightSlot >= 0;
}

void ShadowPass::GatherCasterDraws(const RenderFrameContext& view, std::span<const Entity> casters,
                                   const BoneSetSource* bones, std::vector<CasterDraw>& draws)
{
    draws.clear();
    const MeshPass* meshPass = view.scene->FindPass<MeshPass>();
    // Made here on the main thread: the workers that may record the draws only bind it.
    const Renderer::VulkanPipeline* main = meshPass != nullptr ? meshPass->GetPipeline() : nullptr;
    for (const Entity entity : casters) {
        EntityGPUBuffers* record = view.scene->entities->Find(entity);
        if (record == nullptr || !record->valid) {
            record = view.scene->entities->Setup(entity);
            if (record == nullptr) {
                continue;
            }
        }
        CasterDraw draw;
        draw.entity = entity;
        draw.record = record;
        draw.world = view.scene->transforms->WorldMatrix(entity);
        if (bones != nullptr) {
            draw.boneOffset = (*bones)(entity, view.frameIndex);
        }
        if (draw.boneOffset != kNoBones && view.scene->bones != nullptr && main != nullptr) {
            draw.boneSet = view.scene->bones->SetFor(view.ActiveSet(), main->GetDescriptorSetLayout(), draw.boneOffset);
        }
        draws.push_back(draw);
    }
}

void ShadowPass::RecordCasterDraws(VkCommandBuffer commandBuffer, VkDescriptorSet frameSet,
                                   const Renderer::VulkanPipeline& pipeline,
                                   const Renderer::MergedGeometryBuffer* merged, const Math::Matrix4& light,
                                   std::span<const CasterDraw> draws)
{
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.GetPipeline());
    // Each skinned caster binds the copy of the frame's set that shows its bones; the others the set itself.
    VkDescriptorSet bound = VK_NULL_HANDLE;
    auto bind = [&](VkDescriptorSet set) {
        if (set != bound && set != VK_NULL_HANDLE) {
            BindMainSet(commandBuffer, pipeline.GetLayout(), set, 0);
            bound = set;
        }
    };
    bind(frameSet);
    GeometryBinder geometry(merged);
    for (const CasterDraw& draw : draws) {
        Renderer::PushConstants push{};
        push.baseColor[0] = push.baseColor[1] = push.baseColor[2] = 0.0f;
        push.roughness = 0.0f;
        push.opacity = 0.0f;
        push.alphaCutoff = 0.0f;
        push.model = light * draw.world;
        if (draw.boneOffset != kNoBones) {
            bind(draw.boneSet != VK_NULL_HANDLE ? draw.boneSet : frameSet);
            push.flags = kSkinnedFlag;
        } else {
            bind(frameSet);
        }
        vkCmdPushConstants(commandBuffer, pipeline.GetLayout(), Renderer::VulkanPipeline::kPushConstantStages, 0,
                           sizeof(push), &push);
        if (geometry.Bind(commandBuffer, *draw.record)) {
            geometry.DrawWhole(commandBuffer, *draw.record);
        }
    }
}

void ShadowPass::GatherCasters(const RenderFrameContext& view)
{
    // GPU records, world matrices and bone sets are made here on the main thread: the recording (maybe on the
    // workers) only reads this list.
    GatherCasterDraws(view, view.scene->gather->ShadowCasters(), m_BoneSets ? &m_BoneSets : nullptr, m_Draws);
}

void ShadowPass::RecordDraws(VkCommandBuffer commandBuffer, VkDescriptorSet frameSet, const Math::Matrix4& light,
                             uint32_t begin, uint32_t end) const
{
    RecordCasterDraws(commandBuffer, frameSet, *m_Pipeline, m_Merged, light,
                      std::span<const CasterDraw>(m_Draws).subspan(begin, end - begin));
}

void ShadowPass::Record(const RenderFrameContext& view)
{
    if (!m_Map || !m_Map->IsInitialized() || !m_Pipeline || view.commandBuffer == VK_NULL_HANDLE ||
        view.scene == nullptr || view.scene->renderer == nullptr || view.scene->gather == nullptr ||
        view.scene->entities == nullptr || view.scene->transforms == nullptr) {
        return;
    }
    Math::Vector3 direction;
    // Without a directional light that casts, nothing would receive the cascades: nothing is drawn.
    if (!FindLight(view, direction)) {
        return;
    }
    ++m_FrameCounter;
    bool moved = false;
    if (view.camera != nullptr) {
        const Math::Vector3 position = view.camera->GetPosition();
        moved = (position - m_LastCameraPosition).Length() > kCameraJump;
        m_LastCameraPosition = position;
        // A camera with bad planes leaves the last matrices in place.
        m_Map->UpdateCascades(view.camera->GetViewMatrix(), view.camera->GetProjectionMatrix(),
                              view.camera->GetNearPlane(), view.camera->GetFarPlane(), direction);
    }
    GatherCasters(view);
    m_Merged = view.scene->entities->GetMergedGeometry();
    const uint32_t casters = static_cast<uint32_t>(m_Draws.size());
    m_LastCasters = casters;
    BuildSceneKey(view);
    std::vector<uint32_t> due;
    std::array<VkRect2D, 4> dueAreas{};
    std::array<std::vector<VkRect2D>, 4> dueRects;
    std::vector<const VkRect2D*> areas;
    std::vector<uint32_t> key;
    std::vector<CascadeCaster> reaching;
    uint32_t partial = 0;
    for (uint32_t i = 0; i < m_Map->GetCascadeCount() && i < m_CascadeKeys.size(); ++i) {
        if (!CascadeDueThisFrame(i, m_FrameCounter, m_FarInterval, m_Progressive, moved)) {
            continue;
        }
        // A cascade drawn from the same light matrix and casters would get the same depth again.
        if (CascadeIsCurrent(i, key, reaching)) {
            continue;
        }
        // Depth keeps the nearest caster at each texel whatever the drawing order, so only the texels of the
        // casters that changed need drawing again, from every caster.
        const CascadeDraw draw = ChangedArea(i, key, reaching, dueAreas[due.size()], dueRects[due.size()]);
        m_CascadeKeys[i].swap(key);
        m_CascadeCasters[i].swap(reaching);
        if (draw == CascadeDraw::None) {
            continue;
        }
        areas.push_back(draw == CascadeDraw::Area ? &dueAreas[due.size()] : nullptr);
        partial += draw == CascadeDraw::Area ? 1u : 0u;
        due.push_back(i);
    }
    m_LastRenderedCascades = static_cast<uint32_t>(due.size());
    m_LastPartialCascades = partial;
    const bool parallel = casters >= kParallelCasterCount && uint64_t{casters} * due.size() >= kParallelDrawCount &&
                          m_Threads != nullptr && m_CommandPools != nullptr && m_Threads->GetWorkerCount() > 0;
    m_LastParallel = parallel;
    if (parallel) {
        RecordParallel(view, due, areas);
    } else {
        for (size_t k = 0; k < due.size(); ++k) {
            const uint32_t i = due[k];
            if (areas[k] == nullptr) {
                m_Map->BeginCascade(view.commandBuffer, i, VK_SUBPASS_CONTENTS_INLINE);
                RecordDraws(view.commandBuffer, view.ActiveSet(), m_Map->GetLightSpaceMatrix(i), 0, casters);
            } else {
                // Each changed rectangle is cleared and drawn on its own, so the texels between them are not.
                m_Map->BeginCascade(view.commandBuffer, i, VK_SUBPASS_CONTENTS_INLINE, areas[k], false);
                for (const VkRect2D& rect : dueRects[k]) {
                    m_Map->ClearCascadeArea(view.commandBuffer, rect);
                    RecordDraws(view.commandBuffer, view.ActiveSet(), m_Map->GetLightSpaceMatrix(i), 0, casters);
                }
            }
            m_Map->EndCascade(view.commandBuffer);
            // The main pass samples this cascade with the matrix its depth was made with, even on frames that skip it.
            m_Map->MarkCascadeRendered(i);
        }
    }
    // A cascade not due yet is sampled as well (with the matrix it was last drawn with): lit until it is drawn.
    m_Map->ClearUndrawnCascades(view.commandBuffer);
}

PassCounts ShadowPass::Record(const ScenePassFrame& frame)
{
    if (frame.view == nullptr || GetShadowMap() == nullptr) {
        return {};
    }
    Renderer::VulkanRenderer* renderer = frame.scene != nullptr ? frame.scene->renderer : nullptr;
    if (frame.timed && renderer != nullptr) {
        renderer->WriteGpuTimestamp(kShadowTimer, false);
    }
    Record(*frame.view);
    if (frame.timed && renderer != nullptr) {
        renderer->WriteGpuTimestamp(kShadowTimer, true);
    }
    return {};
}

} // namespace Orvek::ECS
