#include "ECS/Systems/Passes/GPUDrivenPass.h"

#include <algorithm>
#include <limits>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/PassRecording.h"
#include "ECS/Systems/SceneComponentPools.h"
#include "ECS/Systems/SceneDraw/DrawSortKey.h"
#include "ECS/Systems/SceneDraw/ObjectDataRecord.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Renderer/GPUDriven/DeviceGeneratedCommands.h"
#include "Renderer/GPUDriven/GPUCullingSystem.h"
#include "Renderer/GPUDriven/IndirectDrawBatcher.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

namespace {

constexpr uint32_t kNoObject = 0xFFFFFFFFu;
constexpr VkShaderStageFlags kPushStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
constexpr uint32_t kCommandStride = Renderer::IndirectDrawBatcher::kCommandStride;

/// The push block that switches the main vertex shader to its object records.
Renderer::PushConstants IndirectModePush()
{
    Renderer::PushConstants push;
    push.model = Math::Matrix4::Identity();
    for (float& value : push.baseColor) {
        value = 0.0f;
    }
    push.roughness = 0.0f;
    push.opacity = 0.0f;
    push.alphaCutoff = 0.0f;
    push.parallaxScale = -1.0f;
    return push;
}

bool HasTexture(const MaterialComponent& material)
{
    // The height map alone leaves the mesh untextured: the culled draw binds no textures.
    return material.loadedBaseColorTexture != nullptr || material.loadedNormalTexture != nullptr ||
           material.loadedMetallicRoughnessTexture != nullptr || material.loadedEmissiveTexture != nullptr ||
           material.loadedMatcapTexture != nullptr;
}

void UpdateBounds(MeshComponent& mesh)
{
    if (!mesh.boundsDirty) {
        return;
    }
    Math::Vector3 lo{1e30f, 1e30f, 1e30f};
    Math::Vector3 hi{-1e30f, -1e30f, -1e30f};
    for (const Vertex& vertex : mesh.vertices) {
        lo = {std::min(lo.x, vertex.position.x), std::min(lo.y, vertex.position.y), std::min(lo.z, vertex.position.z)};
        hi = {std::max(hi.x, vertex.position.x), std::max(hi.y, vertex.position.y), std::max(hi.z, vertex.position.z)};
    }
    if (lo.x > hi.x) {
        lo = {-0.5f, -0.5f, -0.5f};
        hi = {0.5f, 0.5f, 0.5f};
    }
    mesh.boundsMin = lo;
    mesh.boundsMax = hi;
    mesh.boundsDirty = false;
}

} // namespace

GPUDrivenPass::GPUDrivenPass() = default;

GPUDrivenPass::~GPUDrivenPass() { Shutdown(); }

void GPUDrivenPass::Initialize(Renderer::VulkanContext* context, Renderer::GPUCullingSystem* culling)
{
    Shutdown();
    m_Culling = culling;
    m_DrawIndirectCount = context != nullptr && context->supportsDrawIndirectCount;
    if (culling == nullptr) {
        return;
    }
    m_Batcher = std::make_unique<Renderer::IndirectDrawBatcher>();
    if (!m_Batcher->Initialize(context, culling->maxObjects)) {
        ORVEK_LOG_WARN(RENDER, "IndirectDrawBatcher init failed, textured entities use per-entity draws");
        m_Batcher.reset();
    } else {
        ORVEK_LOG_INFO(RENDER, "Texture-grouped indirect draw batching enabled");
    }
    if (context->supportsDeviceGeneratedCommandsEXT || context->supportsDeviceGeneratedCommandsNV) {
        m_Dgc = std::make_unique<Renderer::DeviceGeneratedCommands>();
        if (m_Dgc->Initialize(context, culling->maxObjects)) {
            ORVEK_LOG_INFO(RENDER, "Device Generated Commands initialized (disabled by default, toggle in editor)");
        } else {
            ORVEK_LOG_INFO(RENDER, "DGC not available on this device, using multi-draw indirect");
            m_Dgc.reset();
        }
    }
}

void GPUDrivenPass::Shutdown()
{
    if (m_Batcher) {
        m_Batcher->Shutdown();
        m_Batcher.reset();
    }
    if (m_Dgc) {
        m_Dgc->Shutdown();
        m_Dgc.reset();
    }
    m_Culling = nullptr;
    ClearFrame();
    m_PreviousModels.clear();
}

void GPUDrivenPass::ClearFrame()
{
    m_CullObjects.clear();
    m_ObjectData.clear();
    m_ObjectEntities.clear();
    std::fill(m_CullObjectIndex.begin(), m_CullObjectIndex.end(), kNoObject);
    std::fill(m_GpuDrawn.begin(), m_GpuDrawn.end(), uint8_t{0});
    m_BatchesBuilt = false;
    m_DgcThisFrame = false;
    m_BatchedObjects = 0;
    m_CulledCandidates = 0;
    if (m_Batcher) {
        m_Batcher->Clear();
    }
}

uint32_t GPUDrivenPass::ObjectIndexOf(Entity entity) const
{
    const uint32_t index = EntityIndex(entity);
    if (index >= m_CullObjectIndex.size()) {
        return kNoObject;
    }
    const uint32_t object = m_CullObjectIndex[index];
    return object < m_ObjectEntities.size() && m_ObjectEntities[object] == entity ? object : kNoObject;
}

bool GPUDrivenPass::IsGpuDrawn(Entity entity) const
{
    const uint32_t index = EntityIndex(entity);
    return index < m_GpuDrawn.size() && m_GpuDrawn[index] != 0 && ObjectIndexOf(entity) != kNoObject;
}

bool GPUDrivenPass::IsCulledAway(Entity entity) const
{
    const uint32_t object = ObjectIndexOf(entity);
    const std::vector<uint32_t>* flags = m_Culling != nullptr ? &m_Culling->visibilityFlags : nullptr;
    return object != kNoObject && flags != nullptr && object < flags->size() && (*flags)[object] == 0;
}

void GPUDrivenPass::BuildObjects(const SceneFrameResources& frame, bool globalFlatShading,
                                 const MaterialIndexOf& materialIndexOf)
{
    const SceneComponentPools& pools = *frame.pools;
    auto* tilemaps = frame.world->FindPool<TilemapComponent>();
    const std::vector<Entity>& meshes = pools.meshPool->GetEntities();
    const size_t capacity = m_Culling->maxObjects;
    m_CullObjects.reserve(std::min(meshes.size(), capacity));
    m_ObjectData.reserve(std::min(meshes.size(), capacity));
    const bool merged = frame.entities->GetMergedGeometry() != nullptr;
    for (const Entity entity : meshes) {
        // Past the culling system's capacity the rest draw per entity.
        if (m_CullObjects.size() >= capacity) {
            break;
        }
        TransformComponent* transform = pools.transformPool->Get(entity);
        MeshComponent* mesh = pools.meshPool->Get(entity);
        if (transform == nullptr || !transform->visible || mesh == nullptr || mesh->vertices.empty() ||
            mesh->indices.empty() || (pools.sprite2DPool != nullptr && pools.sprite2DPool->Has(entity)) ||
            (tilemaps != nullptr && tilemaps->Has(entity))) {
            continue;
        }
        UpdateBounds(*mesh);
        const uint32_t object = static_cast<uint32_t>(m_CullObjects.size());
        const uint32_t index = EntityIndex(entity);
        if (index >= m_CullObjectIndex.size()) {
            const size_t grown = std::max<size_t>(static_cast<size_t>(index) + 1, m_CullObjectIndex.size() * 2);
            m_CullObjectIndex.resize(grown, kNoObject);
            m_GpuDrawn.resize(grown, 0);
            m_PreviousModels.resize(grown);
        }

        Renderer::CullObject& cull = m_CullObjects.emplace_back();
        cull.boundsMin[0] = mesh->boundsMin.x;
        cull.boundsMin[1] = mesh->boundsMin.y;
        cull.boundsMin[2] = mesh->boundsMin.z;
        cull.boundsMax[0] = mesh->boundsMax.x;
        cull.boundsMax[1] = mesh->boundsMax.y;
        cull.boundsMax[2] = mesh->boundsMax.z;
        cull.model = frame.transforms->WorldMatrix(entity);
        cull.entityIndex = index;
        cull.indexCount = static_cast<uint32_t>(mesh->indices.size());

        MaterialComponent* material = pools.materialPool != nullptr ? pools.materialPool->Get(entity) : nullptr;
        const EntityGPUBuffers* record = merged ? frame.entities->Find(entity) : nullptr;
        if (record != nullptr && record->valid && record->mergedRange.valid) {
            cull.firstIndex = record->mergedRange.firstIndex;
            cull.vertexOffset = static_cast<int32_t>(record->mergedRange.vertexOffset);
            if (material != nullptr && HasTexture(*material)) {
                // Only a draw the batcher took is drawn by it: one dropped past its capacity stays per entity.
                if (m_Batcher) {
                    const uint64_t key = (Renderer::ComputeDrawSortKey(*material, 0.0f) >> 16) & 0xFFFFFFFFFFull;
                    if (m_Batcher->AddDraw(index, key, cull.indexCount, cull.firstIndex, cull.vertexOffset, object)) {
                        m_GpuDrawn[index] = 1;
                        ++m_BatchedObjects;
                    }
                }
            } else {
                cull.gpuDraw = 1;
                m_GpuDrawn[index] = 1;
                ++m_CulledCandidates;
            }
        }
        m_CullObjectIndex[index] = object;
        m_ObjectEntities.push_back(entity);

        PreviousModel& previous = m_PreviousModels[index];
        const bool known = previous.entity == entity;
        Renderer::ObjectData& data = m_ObjectData.emplace_back(Renderer::MakeObjectData(
            material, cull.model, known ? &previous.model : nullptr, transform->teleported, globalFlatShading));
        transform->teleported = false;
        data.materialIndex = materialIndexOf ? materialIndexOf(entity) : 0u;
        previous.entity = entity;
        previous.model = cull.model;
    }
}

void GPUDrivenPass::Prepare(const SceneFrameResources& frame, VkCommandBuffer commandBuffer,
                            Renderer::RenderCamera* camera, bool globalFlatShading,
                            const MaterialIndexOf& materialIndexOf)
{
    ClearFrame();
    // Without a culling pipeline the count is never written: nothing may be marked as drawn here.
    if (m_Culling == nullptr || !m_Culling->HasPipeline() || !m_DrawIndirectCount || frame.world == nullptr ||
        frame.pools == nullptr || frame.pools->meshPool == nullptr || frame.pools->transformPool == nullptr ||
        frame.entities == nullptr || frame.transforms == nullptr || commandBuffer == VK_NULL_HANDLE ||
        camera == nullptr) {
        return;
    }
    m_Culling->SetFrameSlot(frame.renderer != nullptr ? frame.renderer->GetCurrentFrame() : 0);
    BuildObjects(frame, globalFlatShading, materialIndexOf);
    if (m_CullObjects.empty()) {
        return;
    }
    if (m_Batcher && m_Batcher->BuildBatches()) {
        m_BatchesBuilt = m_Batcher->UploadCommands();
    }
    m_Culling->UploadObjectData(m_ObjectData.data(), m_ObjectData.size() * sizeof(Renderer::ObjectData));
    m_Culling->SubmitObjects(m_CullObjects);
    VkBuffer draws = VK_NULL_HANDLE;
    uint32_t maxDraws = 0;
    m_Culling->ExecuteCulling(camera->GetViewMatrix(), camera->GetProjectionMatrix(), commandBuffer, draws, maxDraws);
    const Renderer::VulkanPipeline* pipeline = frame.meshPass != nullptr ? frame.meshPass->GetPipeline() : nullptr;
    if (m_Dgc && m_Dgc->IsEnabled() && pipeline != nullptr &&
        m_Dgc->CreateCommandsLayout(pipeline->GetLayout(), pipeline->GetPipeline()) && m_Dgc->IsReady()) {
        const uint32_t slot = m_Culling->GetFrameSlot();
        m_Dgc->GenerateCommands(commandBuffer, slot, m_Culling->GetObjectBuffer(), m_Culling->GetObjectDataBuffer(),
                                m_Culling->GetVisibilityBuffer(), m_Culling->objectCount);
        m_Dgc->Preprocess(commandBuffer, slot);
        m_DgcThisFrame = true;
    }
}

uint32_t GPUDrivenPass::Record(const RenderFrameContext& view, MeshPass& meshPass)
{
    if (!IsActive() || view.offscreen || view.scene == nullptr || view.scene->entities == nullptr ||
        view.commandBuffer == VK_NULL_HANDLE) {
        return 0;
    }
    const Renderer::MergedGeometryBuffer* merged = view.scene->entities->GetMergedGeometry();
    const Renderer::VulkanPipeline* pipeline = meshPass.PipelineFor(view);
    if (merged == nullptr || pipeline == nullptr) {
        return 0;
    }
    const VkCommandBuffer commandBuffer = view.commandBuffer;
    const VkPipelineLayout layout = pipeline->GetLayout();
    BindScenePipeline(view, *pipeline);
    vkCmdSetViewport(commandBuffer, 0, 1, &view.viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &view.scissor);
    merged->Bind(commandBuffer);
    const Renderer::PushConstants push = IndirectModePush();
    vkCmdPushConstants(commandBuffer, layout, kPushStages, 0, sizeof(push), &push);

    uint32_t draws = 0;
    const VkBuffer commands = m_Culling->GetIndirectDrawBuffer();
    const VkBuffer count = m_Culling->GetDrawCountBuffer();
    if (m_DgcThisFrame && pipeline == meshPass.GetPipeline()) {
        m_Dgc->Execute(commandBuffer, m_Culling->GetFrameSlot());
        ++draws;
    } else if (commands != VK_NULL_HANDLE && count != VK_NULL_HANDLE && m_CulledCandidates > 0) {
        // Recorded only when some object may draw: lavapipe drew none of the later batches after an empty one.
        vkCmdDrawIndexedIndirectCount(commandBuffer, commands, 0, count, 0, m_Culling->maxObjects, kCommandStride);
        ++draws;
    }
    if (!m_BatchesBuilt || !m_Batcher) {
        return draws;
    }
    const SceneComponentPools& pools = *view.scene->pools;
    PassCounts counts{};
    VkDescriptorSet bound = view.ActiveSet();
    for (const Renderer::IndirectDrawBatch& batch : m_Batcher->GetBatches()) {
        // The first command's instance is the object whose material the batch shares.
        const uint32_t object = m_Batcher->GetCommands()[batch.firstCommand].firstInstance;
        const Entity entity = object < m_ObjectEntities.size() ? m_ObjectEntities[object] : kNullEntity;
        if (const MaterialComponent* material =
                pools.materialPool != nullptr ? pools.materialPool->Get(entity) : nullptr) {
            const MeshDraw::TextureSet textures = {
                material->loadedBaseColorTexture, material->loadedHeightTexture,
                material->loadedNormalTexture,    material->loadedMetallicRoughnessTexture,
                material->loadedEmissiveTexture,  material->loadedMatcapTexture};
            const VkDescriptorSet set = meshPass.TextureSetFor(view, textures, counts);
            if (set != VK_NULL_HANDLE && set != bound) {
                BindMainSet(commandBuffer, layout, set, 0);
                bound = set;
            }
        }
        // One command a call: lavapipe's multi-draw gave every draw after the first the first's instance.
        for (uint32_t c = 0; c < batch.commandCount; ++c) {
            vkCmdDrawIndexedIndirect(commandBuffer, m_Batcher->GetIndirectBuffer(),
                                     static_cast<VkDeviceSize>(batch.firstCommand + c) * kCommandStride, 1,
                                     kCommandStride);
        }
        ++draws;
    }
    return draws;
}

} // namespace Orvek::ECS
