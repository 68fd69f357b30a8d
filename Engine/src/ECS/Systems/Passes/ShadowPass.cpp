#include "ECS/Systems/Passes/ShadowPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <initializer_list>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/BoneArena.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/Passes/PassRecording.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/SceneComponentPools.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Math/Quaternion.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/ShadowMap.h"
#include "Renderer/ThreadPool.h"
#include "Renderer/Vulkan/CommandBufferPool.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

namespace {
/// Flag word bit the shadow vertex shader skins by.
constexpr int32_t kSkinnedFlag = 1 << 3;
/// A camera jump farther than this renders every cascade, progressive or not.
constexpr float kCameraJump = 5.0f;

void AppendWords(std::vector<uint32_t>& key, const void* data, size_t bytes)
{
    const size_t at = key.size();
    key.resize(at + (bytes + 3) / 4, 0u);
    std::memcpy(key.data() + at, data, bytes);
}

template <typename T>
void AppendValue(std::vector<uint32_t>& key, const T& value)
{
    AppendWords(key, &value, sizeof(value));
}
} // namespace

std::vector<ShadowChunk> ShadowChunks(uint32_t casters, uint32_t workers)
{
    std::vector<ShadowChunk> chunks;
    if (workers == 0 || casters == 0) {
        return chunks;
    }
    const uint32_t chunk = (casters + workers - 1) / workers;
    for (uint32_t w = 0; w < workers; ++w) {
        const uint32_t begin = w * chunk;
        const uint32_t end = std::min(casters, begin + chunk);
        if (begin >= end) {
            break;
        }
        chunks.push_back({begin, end});
    }
    return chunks;
}

bool CascadeDueThisFrame(uint32_t index, uint32_t frameCounter, uint32_t interval, bool progressive, bool moved)
{
    if (!progressive || moved || index < 2) {
        return true;
    }
    const uint32_t every = std::max(interval, 1u);
    return (frameCounter + index - 1) % every == 0;
}

void FillCascadeShadows(const ShadowPass& pass, const Renderer::RenderCamera* camera, Renderer::LightingUBO& lighting)
{
    const Renderer::ShadowMap* map = pass.GetShadowMap();
    if (map == nullptr || !map->IsInitialized()) {
        return;
    }
    float distance = map->GetShadowDistance();
    if (camera != nullptr && camera->GetFarPlane() > 0.0f) {
        distance = std::min(distance, camera->GetFarPlane());
    }
    if (pass.GetShadowedLightSlot() < 0) {
        return;
    }
    // Which directional light of the record the cascades belong to, plus one.
    lighting.shadowEnabled = pass.GetShadowedLightSlot() + 1;
    lighting.shadowStrength = map->GetStrength();
    lighting.shadowSoftness = map->GetSoftness();
    lighting.shadowMaxDistance = distance;
    float* splits[4] = {&lighting.cascadeSplits.x, &lighting.cascadeSplits.y, &lighting.cascadeSplits.z,
                        &lighting.cascadeSplits.w};
    for (uint32_t i = 0; i < Renderer::ShadowMap::kMaxCascades; ++i) {
        // A cascade past the count never matches: its split is 0.
        *splits[i] = i < map->GetCascadeCount() ? map->GetCascadeSplit(i) : 0.0f;
        lighting.cascadeViewProj[i] = map->GetRenderedLightSpaceMatrix(i);
    }
}

ShadowPass::ShadowPass() = default;

ShadowPass::~ShadowPass() { Shutdown(); }

bool ShadowPass::Initialize(const ScenePassSetup& setup, uint32_t resolution, float shadowDistance)
{
    Shutdown();
    if (setup.context == nullptr || setup.shadowVertexShader == nullptr || setup.mainPipeline == nullptr) {
        return false;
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
    config.resolution = resolution;
    config.shadowDistance = shadowDistance;
    if (!m_Map->Initialize(config)) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to initialize shadow map, shadows disabled");
        m_Map.reset();
        return false;
    }
    if (!RebuildPipeline(setup)) {
        m_Map.reset();
        return false;
    }
    return true;
}

bool ShadowPass::RebuildPipeline(const ScenePassSetup& setup)
{
    InvalidateCascades();
    m_Pipeline.reset();
    if (!m_Map || setup.shadowVertexShader == nullptr || setup.mainPipeline == nullptr) {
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
    m_Pipeline =
        BuildOnMainLayout(setup, pipeline, setup.shadowVertexShader, nullptr, "Failed to create shadow pipeline");
    return m_Pipeline != nullptr;
}

void ShadowPass::ReleasePipeline()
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
    m_Casters.clear();
    m_CastersDirty = true;
    InvalidateCascades();
}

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
    World& world = *view.scene->world;
    direction = kDefaultLightDirection.Normalized();
    m_LightSlot = -1;
    int32_t slot = 0;
    for (const Entity entity : world.GetEntitiesWith<LightComponent>()) {
        const LightComponent* light = world.GetComponent<LightComponent>(entity);
        if (light == nullptr || TypeOf(*light) != LightType::Directional) {
            continue;
        }
        if (light->castShadows) {
            if (const TransformComponent* transform = world.GetComponent<TransformComponent>(entity)) {
                direction = transform->rotation.Rotate({0.0f, 0.0f, -1.0f}).Normalized();
            }
            // The lighting record holds the first four directional lights in this same order.
            m_LightSlot = slot < static_cast<int32_t>(Renderer::kMaxDirectionalLights) ? slot : -1;
            break;
        }
        ++slot;
    }
    return m_LightSlot >= 0;
}

void ShadowPass::CollectCasterEntities(const RenderFrameContext& view, std::vector<Entity>& casters)
{
    const SceneComponentPools& pools = *view.scene->pools;
    casters.clear();
    if (pools.meshPool == nullptr || pools.transformPool == nullptr) {
        return;
    }
    World& world = *view.scene->world;
    auto* tilemaps = world.FindPool<TilemapComponent>();
    for (const Entity entity : world.GetEntitiesWith<MeshComponent>()) {
        if (!pools.transformPool->Has(entity) || (pools.sprite2DPool != nullptr && pools.sprite2DPool->Has(entity)) ||
            (tilemaps != nullptr && tilemaps->Has(entity))) {
            continue;
        }
        casters.push_back(entity);
    }
}

void ShadowPass::GatherCasterDraws(const RenderFrameContext& view, const std::vector<Entity>& casters,
                                   const BoneSetSource* bones, std::vector<CasterDraw>& draws)
{
    const SceneComponentPools& pools = *view.scene->pools;
    draws.clear();
    for (const Entity entity : casters) {
        const TransformComponent* transform = pools.transformPool->Get(entity);
        const MeshComponent* mesh = pools.meshPool->Get(entity);
        if (transform == nullptr || !transform->visible || mesh == nullptr || mesh->vertices.empty() ||
            mesh->indices.empty()) {
            continue;
        }
        const MaterialComponent* material = pools.materialPool != nullptr ? pools.materialPool->Get(entity) : nullptr;
        if (material != nullptr && !material->castShadows) {
            continue;
        }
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
        draws.push_back(draw);
    }
}

void ShadowPass::RecordCasterDraws(VkCommandBuffer commandBuffer, VkDescriptorSet frameSet,
                                   const Renderer::VulkanPipeline& pipeline,
                                   const Renderer::MergedGeometryBuffer* merged, const Math::Matrix4& light,
                                   std::span<const CasterDraw> draws)
{
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.GetPipeline());
    // The bones binding is dynamic: each skinned caster binds the frame's set at its bones' offset.
    uint32_t boundOffset = kNoBones;
    auto bind = [&](uint32_t offset) {
        if (offset != boundOffset && frameSet != VK_NULL_HANDLE) {
            BindMainSet(commandBuffer, pipeline.GetLayout(), frameSet, offset);
            boundOffset = offset;
        }
    };
    bind(0);
    GeometryBinder geometry(merged);
    for (const CasterDraw& draw : draws) {
        Renderer::PushConstants push{};
        push.baseColor[0] = push.baseColor[1] = push.baseColor[2] = 0.0f;
        push.roughness = 0.0f;
        push.opacity = 0.0f;
        push.alphaCutoff = 0.0f;
        push.model = light * draw.world;
        if (draw.boneOffset != kNoBones) {
            bind(draw.boneOffset);
            push.flags = kSkinnedFlag;
        } else {
            bind(0);
        }
        vkCmdPushConstants(commandBuffer, pipeline.GetLayout(), Renderer::VulkanPipeline::kPushConstantStages, 0,
                           sizeof(push), &push);
        if (geometry.Bind(commandBuffer, *draw.record)) {
            geometry.DrawWhole(commandBuffer, *draw.record, 0);
        }
    }
}

void ShadowPass::GatherCasters(const RenderFrameContext& view)
{
    if (m_CastersDirty) {
        CollectCasterEntities(view, m_Casters);
        m_CastersDirty = false;
    }
    // GPU records, world matrices and bone sets are made here on the main thread: the recording (maybe on the
    // workers) only reads this list.
    GatherCasterDraws(view, m_Casters, m_BoneSets ? &m_BoneSets : nullptr, m_Draws);
}

void ShadowPass::BuildSceneKey(const RenderFrameContext& view)
{
    m_SceneKey.clear();
    AppendValue(m_SceneKey, view.scene->entities->GetGeometryGeneration());
    AppendValue(m_SceneKey, m_Pipeline->GetPipeline());
    AppendValue(m_SceneKey, m_Map->GetResolution());
    AppendValue(m_SceneKey, m_Merged);
    m_DrawKeys.clear();
    m_DrawKeyEnds.clear();
    m_DrawExtents.clear();
    auto* animators = view.scene->world->FindPool<AnimatorComponent>();
    for (const CasterDraw& draw : m_Draws) {
        AppendValue(m_DrawKeys, draw.record);
        AppendWords(m_DrawKeys, draw.world.Data(), sizeof(float) * 16);
        const std::vector<Math::Matrix4>* bones = nullptr;
        size_t count = 0;
        if (draw.boneOffset != kNoBones) {
            // A skinned caster's depth follows its pose: the matrices its bones offset holds this frame.
            const AnimatorComponent* animator = animators != nullptr ? animators->Get(draw.entity) : nullptr;
            bones = animator != nullptr ? &animator->player.pose.skinMatrices : nullptr;
            count = bones != nullptr ? std::min<size_t>(bones->size(), BoneArena::kWindowMatrices) : 0;
        }
        AppendValue(m_DrawKeys, static_cast<uint32_t>(draw.boneOffset == kNoBones ? 0 : count + 1));
        if (count > 0) {
            AppendWords(m_DrawKeys, bones->data(), sizeof(Math::Matrix4) * count);
        }
        m_DrawKeyEnds.push_back(m_DrawKeys.size());
        DrawExtent& extent = m_DrawExtents.emplace_back();
        // A skinned draw whose matrices are missing reads what the arena holds there: no box for it.
        extent.bounded =
            (draw.boneOffset == kNoBones || bones != nullptr) &&
            CasterWorldBox(draw.record->extent, draw.world, draw.boneOffset == kNoBones ? nullptr : bones->data(),
                           count, extent.min, extent.max);
    }
}

bool ShadowPass::CascadeIsCurrent(uint32_t cascade, std::vector<uint32_t>& key,
                                  std::vector<CascadeCaster>& casters) const
{
    key.clear();
    casters.clear();
    const Math::Matrix4 light = m_Map->GetLightSpaceMatrix(cascade);
    AppendWords(key, light.Data(), sizeof(float) * 16);
    key.insert(key.end(), m_SceneKey.begin(), m_SceneKey.end());
    // A caster wholly beside the cascade's map makes none of its depth: its changes leave the cascade as it is.
    size_t begin = 0;
    for (size_t i = 0; i < m_DrawExtents.size(); ++i) {
        const DrawExtent& extent = m_DrawExtents[i];
        CascadeCaster caster;
        caster.bounded = extent.bounded && BoxLightViewBounds(extent.min, extent.max, light, caster.lo, caster.hi);
        if (!caster.bounded || LightViewBoundsReachMap(caster.lo, caster.hi)) {
            caster.entity = m_Draws[i].entity;
            caster.wordsBegin = key.size();
            key.insert(key.end(), m_DrawKeys.begin() + static_cast<std::ptrdiff_t>(begin),
                       m_DrawKeys.begin() + static_cast<std::ptrdiff_t>(m_DrawKeyEnds[i]));
            caster.wordsEnd = key.size();
            casters.push_back(caster);
        }
        begin = m_DrawKeyEnds[i];
    }
    return cascade < m_CascadeKeys.size() && key == m_CascadeKeys[cascade];
}

ShadowPass::CascadeDraw ShadowPass::ChangedArea(uint32_t cascade, const std::vector<uint32_t>& key,
                                                const std::vector<CascadeCaster>& casters, VkRect2D& area,
                                                std::vector<VkRect2D>& rects) const
{
    rects.clear();
    const std::vector<uint32_t>& oldKey = m_CascadeKeys[cascade];
    const std::vector<CascadeCaster>& oldCasters = m_CascadeCasters[cascade];
    // Light matrix and scene key come first in both keys: when they differ, every texel may.
    const size_t prefix = 16 + m_SceneKey.size();
    if (oldKey.size() < prefix || key.size() < prefix ||
        !std::equal(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(prefix), oldKey.begin())) {
        return CascadeDraw::Whole;
    }
    // Clip space to texels (the viewport is the whole map, y down as x), two texels wider on every side for the
    // rounding of the corners; the fragments of a triangle lie inside its corners' box.
    const int32_t resolution = static_cast<int32_t>(m_Map->GetResolution());
    auto texel = [&](float clip, int32_t offset) {
        const float at = std::floor((std::clamp(clip, -2.0f, 2.0f) * 0.5f + 0.5f) * static_cast<float>(resolution));
        return std::clamp(static_cast<int32_t>(at) + offset, 0, resolution);
    };
    struct Box {
        int32_t x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    bool unbounded = false;
    // One box per changed caster, over where it was and where it is.
    auto add = [&](const CascadeCaster* before, const CascadeCaster* now) {
        float lo[2] = {1e30f, 1e30f};
        float hi[2] = {-1e30f, -1e30f};
        for (const CascadeCaster* caster : {before, now}) {
            if (caster == nullptr) {
                continue;
            }
            unbounded = unbounded || !caster->bounded;
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], caster->lo[k]);
                hi[k] = std::max(hi[k], caster->hi[k]);
            }
        }
        const Box box{texel(lo[0], -2), texel(lo[1], -2), texel(hi[0], 3), texel(hi[1], 3)};
        if (box.x1 > box.x0 && box.y1 > box.y0) {
            boxes.push_back(box);
        }
    };
    // The same entity has one draw in each list.
    std::vector<bool> matched(oldCasters.size(), false);
    for (const CascadeCaster& caster : casters) {
        auto old = std::find_if(oldCasters.begin(), oldCasters.end(),
                                [&](const CascadeCaster& o) { return o.entity == caster.entity; });
        if (old == oldCasters.end()) {
            add(nullptr, &caster);
            continue;
        }
        matched[static_cast<size_t>(old - oldCasters.begin())] = true;
        if (!std::equal(key.begin() + static_cast<std::ptrdiff_t>(caster.wordsBegin),
                        key.begin() + static_cast<std::ptrdiff_t>(caster.wordsEnd),
                        oldKey.begin() + static_cast<std::ptrdiff_t>(old->wordsBegin),
                        oldKey.begin() + static_cast<std::ptrdiff_t>(old->wordsEnd))) {
            add(&*old, &caster);
        }
    }
    for (size_t i = 0; i < oldCasters.size(); ++i) {
        if (!matched[i]) {
            add(&oldCasters[i], nullptr);
        }
    }
    if (unbounded) {
        return CascadeDraw::Whole;
    }
    if (boxes.empty()) {
        // The same casters in another order: depth keeps the nearest, whatever the order.
        return CascadeDraw::None;
    }
    // Overlapping boxes become their box, so no texel is drawn twice; too many become one.
    auto overlap = [](const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; };
    auto join = [](Box& into, const Box& b) {
        into = {std::min(into.x0, b.x0), std::min(into.y0, b.y0), std::max(into.x1, b.x1), std::max(into.y1, b.y1)};
    };
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                if (overlap(boxes[i], boxes[j]) || boxes.size() > kMaxCascadeRects) {
                    join(boxes[i], boxes[j]);
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    Box bounds = boxes.front();
    for (const Box& box : boxes) {
        join(bounds, box);
        rects.push_back(
            {{box.x0, box.y0}, {static_cast<uint32_t>(box.x1 - box.x0), static_cast<uint32_t>(box.y1 - box.y0)}});
    }
    area = {{bounds.x0, bounds.y0},
            {static_cast<uint32_t>(bounds.x1 - bounds.x0), static_cast<uint32_t>(bounds.y1 - bounds.y0)}};
    if (boxes.size() == 1 && bounds.x1 - bounds.x0 == resolution && bounds.y1 - bounds.y0 == resolution) {
        return CascadeDraw::Whole;
    }
    return CascadeDraw::Area;
}

void ShadowPass::RecordDraws(VkCommandBuffer commandBuffer, VkDescriptorSet frameSet, const Math::Matrix4& light,
                             uint32_t begin, uint32_t end) const
{
    RecordCasterDraws(commandBuffer, frameSet, *m_Pipeline, m_Merged, light,
                      std::span<const CasterDraw>(m_Draws).subspan(begin, end - begin));
}

void ShadowPass::RecordParallel(const RenderFrameContext& view, const std::vector<uint32_t>& cascades,
                                const std::vector<const VkRect2D*>& areas)
{
    const uint64_t serial = view.scene->renderer->GetFrameSerial();
    const uint32_t workers = static_cast<uint32_t>(m_Threads->GetWorkerCount());
    const std::vector<ShadowChunk> chunks = ShadowChunks(static_cast<uint32_t>(m_Draws.size()), workers);
    const VkDescriptorSet frameSet = view.ActiveSet();
    const uint32_t frame = view.frameIndex;
    const uint32_t resolution = m_Map->GetResolution();
    m_PoolResetSerials.resize(workers, ~0ull);
    std::vector<Math::Matrix4> lights;
    std::vector<VkCommandBufferInheritanceInfo> inheritance(cascades.size());
    for (size_t k = 0; k < cascades.size(); ++k) {
        lights.push_back(m_Map->GetLightSpaceMatrix(cascades[k]));
        inheritance[k].sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO;
        inheritance[k].renderPass = m_Map->GetRenderPass();
        inheritance[k].subpass = 0;
        inheritance[k].framebuffer = m_Map->GetCascadeFramebuffer(cascades[k]);
    }
    // buffers[k * chunks + w]: chunk w of due cascade k. One round of tasks records every cascade, so the
    // workers meet the main thread once a frame rather than once a cascade.
    std::vector<VkCommandBuffer> buffers(cascades.size() * chunks.size(), VK_NULL_HANDLE);
    std::vector<std::future<void>> futures;
    futures.reserve(chunks.size());
    for (uint32_t w = 0; w < chunks.size(); ++w) {
        futures.push_back(m_Threads->Submit([&, w] {
            // The pool is the running worker's own: its commands are freed by the thread that allocated them,
            // from its own heap, never while another thread allocates there. The frame's fence has been
            // waited, so the pool's buffers from its last use of this frame are free.
            const int32_t worker = Renderer::ThreadPool::CurrentWorkerIndex();
            if (worker < 0 || static_cast<uint32_t>(worker) >= workers) {
                return;
            }
            const uint32_t slot = static_cast<uint32_t>(worker);
            if (m_PoolResetSerials[slot] != serial) {
                m_CommandPools->ResetThreadFrame(slot, frame);
                m_PoolResetSerials[slot] = serial;
            }
            const VkViewport viewport{0.0f, 0.0f, static_cast<float>(resolution), static_cast<float>(resolution),
                                      0.0f, 1.0f};
            const VkRect2D whole{{0, 0}, {resolution, resolution}};
            for (size_t k = 0; k < cascades.size(); ++k) {
                const VkRect2D& scissor = areas[k] != nullptr ? *areas[k] : whole;
                const VkCommandBuffer commandBuffer = m_CommandPools->Allocate(slot, frame);
                if (commandBuffer == VK_NULL_HANDLE) {
                    return;
                }
                VkCommandBufferBeginInfo begin{};
                begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
                begin.flags =
                    VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT | VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
                begin.pInheritanceInfo = &inheritance[k];
                if (vkBeginCommandBuffer(commandBuffer, &begin) != VK_SUCCESS) {
                    return;
                }
                vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
                vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
                RecordDraws(commandBuffer, frameSet, lights[k], chunks[w].begin, chunks[w].end);
                if (vkEndCommandBuffer(commandBuffer) == VK_SUCCESS) {
                    buffers[k * chunks.size() + w] = commandBuffer;
                }
            }
        }));
    }
    for (std::future<void>& future : futures) {
        future.wait();
    }
    std::vector<VkCommandBuffer> recorded;
    for (size_t k = 0; k < cascades.size(); ++k) {
        recorded.clear();
        for (size_t w = 0; w < chunks.size(); ++w) {
            if (buffers[k * chunks.size() + w] != VK_NULL_HANDLE) {
                recorded.push_back(buffers[k * chunks.size() + w]);
            }
        }
        // A chunk that could not be recorded leaves its casters out: the cascade is drawn again next time.
        if (recorded.size() != chunks.size()) {
            m_CascadeKeys[cascades[k]].clear();
        }
        m_Map->BeginCascade(view.commandBuffer, cascades[k], VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS, areas[k]);
        if (!recorded.empty()) {
            vkCmdExecuteCommands(view.commandBuffer, static_cast<uint32_t>(recorded.size()), recorded.data());
        }
        m_Map->EndCascade(view.commandBuffer);
        // The main pass samples this cascade with the matrix its depth was made with, even on frames that skip it.
        m_Map->MarkCascadeRendered(cascades[k]);
    }
}

void ShadowPass::Record(const RenderFrameContext& view)
{
    if (!m_Map || !m_Map->IsInitialized() || !m_Pipeline || view.commandBuffer == VK_NULL_HANDLE ||
        view.scene == nullptr || view.scene->renderer == nullptr || view.scene->world == nullptr ||
        view.scene->pools == nullptr || view.scene->entities == nullptr || view.scene->transforms == nullptr) {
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
    const bool parallel = casters >= kParallelCasterCount && m_Threads != nullptr && m_CommandPools != nullptr &&
                          m_Threads->GetWorkerCount() > 0;
    m_LastCasters = casters;
    m_LastParallel = parallel;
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
    if (parallel) {
        RecordParallel(view, due, areas);
        return;
    }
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

} // namespace Orvek::ECS
