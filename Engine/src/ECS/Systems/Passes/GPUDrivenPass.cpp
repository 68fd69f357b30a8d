#include "ECS/Systems/Passes/GPUDrivenPass.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/Passes/MeshPass.h"
#include "ECS/Systems/Passes/PassRecording.h"
#include "ECS/Systems/Passes/ScenePassFrame.h"
#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/SceneDraw/DrawSortKey.h"
#include "ECS/Systems/SceneDraw/ObjectDataRecord.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTransforms.h"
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
constexpr VkShaderStageFlags kGPUDrivenPushStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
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

/// Equal to the bit: a NaN equals itself, and -0 differs from 0.
template <typename T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

/// Writes value over to unless they are equal to the bit; true when it wrote.
template <typename T>
bool StoreBits(T& to, const T& value)
{
    if (SameBits(to, value)) {
        return false;
    }
    std::memcpy(&to, &value, sizeof(T));
    return true;
}

/// The first three of a box corner's four floats (w stays 0).
bool StoreBits(float (&to)[4], const float (&value)[3])
{
    if (std::memcmp(to, value, sizeof(value)) == 0) {
        return false;
    }
    std::memcpy(to, value, sizeof(value));
    return true;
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

void GPUDrivenPass::Initialize(Renderer::VulkanContext* context, Renderer::GPUCullingSystem* culling,
                               const Renderer::VulkanPipeline* mainPipeline)
{
    Shutdown();
    m_Culling = culling;
    ForgetRecords();
    m_DrawIndirectCount = context != nullptr && context->supportsDrawIndirectCount;
    m_MultiDrawIndirect = false;
    if (context != nullptr && context->physicalDevice != VK_NULL_HANDLE) {
        VkPhysicalDeviceFeatures features{};
        vkGetPhysicalDeviceFeatures(context->physicalDevice, &features);
        m_MultiDrawIndirect = features.multiDrawIndirect == VK_TRUE;
    }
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
        if (!m_Dgc->Initialize(context, culling->maxObjects)) {
            ORVEK_LOG_INFO(RENDER, "DGC not available on this device, using multi-draw indirect");
            m_Dgc.reset();
        } else if (mainPipeline != nullptr &&
                   m_Dgc->CreateCommandsLayout(mainPipeline->GetLayout(), mainPipeline->GetPipeline())) {
            ORVEK_LOG_INFO(RENDER, "Device Generated Commands initialized (disabled by default, toggle in editor)");
        } else {
            // Only this start-up makes the layout: without it the culled meshes keep the indirect-count draw.
            ORVEK_LOG_INFO(RENDER, "DGC commands layout creation deferred (pipeline not ready)");
        }
    }
}

void GPUDrivenPass::MainPipelineRebuilt(const Renderer::VulkanPipeline* mainPipeline)
{
    // Only a layout made at start-up follows the pipeline; without one there is nothing to follow.
    if (m_Dgc && m_Dgc->HasCommandsLayout()) {
        m_Dgc->UpdateMainPipeline(mainPipeline != nullptr ? mainPipeline->GetLayout() : VK_NULL_HANDLE,
                                  mainPipeline != nullptr ? mainPipeline->GetPipeline() : VK_NULL_HANDLE);
    }
}

void GPUDrivenPass::Start(const ScenePassSetup& setup)
{
    if (setup.culling != nullptr) {
        Initialize(setup.context, setup.culling, setup.mainPipeline);
    }
}

void GPUDrivenPass::RebuildPipelines(const ScenePassSetup& setup) { MainPipelineRebuilt(setup.mainPipeline); }

PassCounts GPUDrivenPass::Record(const ScenePassFrame& frame)
{
    PassCounts counts;
    if (frame.view == nullptr || frame.view->offscreen || frame.scene == nullptr || !frame.scene->gpuDriven) {
        return counts;
    }
    if (MeshPass* mesh = frame.scene->FindPass<MeshPass>()) {
        counts.drawCalls = Record(*frame.view, *mesh);
    }
    return counts;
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
    ForgetRecords();
}

void GPUDrivenPass::ForgetRecords()
{
    m_CullObjects.clear();
    m_ObjectData.clear();
    m_ObjectEntities.clear();
    m_EntityCache.clear();
    m_CullObjectIndex.clear();
    m_GpuDrawn.clear();
    // New buffers hold nothing of ours: every object is written on the next frame of each slot.
    m_DirtyObjects = {};
}

void GPUDrivenPass::ClearFrame()
{
    // The records stay: the next frame writes only what differs from them.
    m_Active = false;
    std::fill(m_CullObjectIndex.begin(), m_CullObjectIndex.end(), kNoObject);
    std::fill(m_GpuDrawn.begin(), m_GpuDrawn.end(), uint8_t{0});
    m_PerEntity.clear();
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
    return m_Active && index < m_GpuDrawn.size() && m_GpuDrawn[index] != 0 && ObjectIndexOf(entity) != kNoObject;
}

bool GPUDrivenPass::IsCulledAway(Entity entity) const
{
    const uint32_t object = ObjectIndexOf(entity);
    const std::vector<uint32_t>* flags = m_Culling != nullptr ? &m_Culling->visibilityFlags : nullptr;
    return m_Active && object != kNoObject && flags != nullptr && object < flags->size() && (*flags)[object] == 0;
}

void GPUDrivenPass::BuildObjects(const SceneFrameResources& frame, bool globalFlatShading,
                                 const MaterialIndexOf& materialIndexOf, uint64_t materialsVersion)
{
    const std::span<const GatheredMesh> meshes = frame.gather->Meshes();
    const std::vector<EntityGPUBuffers>& records = frame.entities->GetRecords();
    const size_t capacity = m_Culling->maxObjects;
    const bool merged = frame.entities->GetMergedGeometry() != nullptr;
    const bool flatChanged = globalFlatShading != m_LastFlatShading;
    m_LastFlatShading = globalFlatShading;
    const size_t previousCount = m_ObjectEntities.size();
    // A text's texture is named by its own material record only, which no draw of many objects binds.
    constexpr uint32_t kPerEntityKinds = GatheredMesh::kSprite | GatheredMesh::kTilemap | GatheredMesh::kText;
    DirtyRange changed;
    uint32_t object = 0;
    m_PerEntity.reserve(meshes.size());
    for (const GatheredMesh& gathered : meshes) {
        const Entity entity = gathered.entity;
        // Past the culling system's capacity the rest draw per entity.
        if (object >= capacity) {
            m_PerEntity.push_back(entity);
            continue;
        }
        MeshComponent* mesh = gathered.mesh;
        if (!gathered.Has(GatheredMesh::kDrawn) || (gathered.flags & kPerEntityKinds) != 0 || mesh->vertices.empty() ||
            mesh->indices.empty()) {
            m_PerEntity.push_back(entity);
            continue;
        }
        TransformComponent* transform = gathered.transform;
        UpdateBounds(*mesh);
        const uint32_t index = EntityIndex(entity);
        if (index >= m_CullObjectIndex.size()) {
            const size_t grown = std::max<size_t>(static_cast<size_t>(index) + 1, m_CullObjectIndex.size() * 2);
            m_CullObjectIndex.resize(grown, kNoObject);
            m_GpuDrawn.resize(grown, 0);
            m_EntityCache.resize(grown);
        }
        EntityCache& cache = m_EntityCache[index];
        const bool known = cache.entity == entity;

        // An entity without a parent whose transform is as last frame (to the bit) keeps its matrix.
        const bool localOnly = !gathered.Has(GatheredMesh::kParented);
        const bool sameTransform =
            known && localOnly && cache.localOnly && SameBits(transform->position, cache.position) &&
            SameBits(transform->rotation, cache.rotation) && SameBits(transform->scale, cache.scale);
        std::optional<Math::Matrix4> computed;
        if (!sameTransform) {
            computed = frame.transforms->WorldMatrix(entity);
        }
        const Math::Matrix4& model = sameTransform ? cache.model : *computed;

        // The material component is large and read only when its records were rebuilt or the object's is.
        const bool materialKnown = known && cache.materialsVersion == materialsVersion && !flatChanged;
        if (!materialKnown) {
            const MaterialComponent* material = gathered.material;
            cache.materialIndex = materialIndexOf ? materialIndexOf(entity) : 0u;
            cache.textured = material != nullptr && HasTexture(*material);
            cache.batchKey =
                material != nullptr ? (Renderer::ComputeDrawSortKey(*material, 0.0f) >> 16) & 0xFFFFFFFFFFull : 0;
            cache.materialsVersion = materialsVersion;
        }

        uint32_t firstIndex = 0;
        int32_t vertexOffset = 0;
        uint32_t gpuDraw = 0;
        const uint32_t indexCount = static_cast<uint32_t>(mesh->indices.size());
        const EntityGPUBuffers* record = merged && index < records.size() ? &records[index] : nullptr;
        if (record != nullptr && record->valid && record->mergedRange.valid) {
            firstIndex = record->mergedRange.firstIndex;
            vertexOffset = static_cast<int32_t>(record->mergedRange.vertexOffset);
            if (cache.textured) {
                // Only a draw the batcher took is drawn by it: one dropped past its capacity stays per entity.
                if (m_Batcher &&
                    m_Batcher->AddDraw(index, cache.batchKey, indexCount, firstIndex, vertexOffset, object)) {
                    m_GpuDrawn[index] = 1;
                    ++m_BatchedObjects;
                }
            } else {
                gpuDraw = 1;
                m_GpuDrawn[index] = 1;
                ++m_CulledCandidates;
            }
        }
        if (m_GpuDrawn[index] == 0) {
            m_PerEntity.push_back(entity);
        }

        bool dirty = false;
        if (object >= m_CullObjects.size()) {
            m_CullObjects.emplace_back();
            m_ObjectData.emplace_back();
            m_ObjectEntities.push_back(kNullEntity);
            dirty = true;
        }
        const bool sameObject = object < previousCount && m_ObjectEntities[object] == entity;
        // Every field not written here stays zero, as the culling shader expects. The same entity in its slot with
        // its transform as last frame keeps the model its record holds.
        Renderer::CullObject& cull = m_CullObjects[object];
        const float boundsMin[3] = {mesh->boundsMin.x, mesh->boundsMin.y, mesh->boundsMin.z};
        const float boundsMax[3] = {mesh->boundsMax.x, mesh->boundsMax.y, mesh->boundsMax.z};
        dirty = StoreBits(cull.boundsMin, boundsMin) | dirty;
        dirty = StoreBits(cull.boundsMax, boundsMax) | dirty;
        if (!(sameObject && sameTransform)) {
            dirty = StoreBits(cull.model, model) | dirty;
        }
        dirty = StoreBits(cull.entityIndex, index) | dirty;
        dirty = StoreBits(cull.indexCount, indexCount) | dirty;
        dirty = StoreBits(cull.firstIndex, firstIndex) | dirty;
        dirty = StoreBits(cull.vertexOffset, vertexOffset) | dirty;
        dirty = StoreBits(cull.gpuDraw, gpuDraw) | dirty;

        const bool sameModel = sameTransform || (known && cache.model == model);
        const bool teleported = transform->teleported;
        if (!sameObject || !materialKnown || !sameModel || !cache.settled || teleported) {
            Renderer::ObjectData data = Renderer::MakeObjectData(
                gathered.material, model, known ? &cache.model : nullptr, teleported, globalFlatShading);
            data.materialIndex = cache.materialIndex;
            if (std::memcmp(&m_ObjectData[object], &data, sizeof(data)) != 0) {
                m_ObjectData[object] = data;
                dirty = true;
            }
            // Once prevModel has caught up with model, an entity that stays put needs no new record.
            cache.settled = data.teleported == 0 && data.prevModel == data.model;
        }
        if (teleported) {
            transform->teleported = false;
        }
        if (dirty) {
            changed.Add(object, object + 1);
        }
        m_ObjectEntities[object] = entity;
        m_CullObjectIndex[index] = object;
        if (!sameTransform) {
            cache.entity = entity;
            cache.model = model;
            cache.localOnly = localOnly;
            cache.position = transform->position;
            cache.rotation = transform->rotation;
            cache.scale = transform->scale;
        }
        ++object;
    }
    m_CullObjects.resize(object);
    m_ObjectData.resize(object);
    m_ObjectEntities.resize(object);
    if (!changed.Empty()) {
        for (DirtyRange& range : m_DirtyObjects) {
            range.Add(changed.begin, changed.end);
        }
    }
}

void GPUDrivenPass::UploadChangedRecords()
{
    const uint32_t slot = m_Culling->GetFrameSlot();
    DirtyRange& range = m_DirtyObjects[slot % m_DirtyObjects.size()];
    const uint32_t end = std::min<uint32_t>(range.end, static_cast<uint32_t>(m_CullObjects.size()));
    if (range.begin < end) {
        const size_t first = range.begin;
        const size_t count = end - range.begin;
        m_Culling->UploadObjectData(m_ObjectData.data() + first, first * sizeof(Renderer::ObjectData),
                                    count * sizeof(Renderer::ObjectData));
        m_Culling->SubmitObjects(m_CullObjects, first, count);
    } else {
        m_Culling->SubmitObjects(m_CullObjects, 0, 0);
    }
    range = {};
}

void GPUDrivenPass::Prepare(const SceneFrameResources& frame, VkCommandBuffer commandBuffer,
                            Renderer::RenderCamera* camera, bool globalFlatShading,
                            const MaterialIndexOf& materialIndexOf, uint64_t materialsVersion)
{
    ClearFrame();
    // Without a culling pipeline the count is never written: nothing may be marked as drawn here.
    if (m_Culling == nullptr || !m_Culling->HasPipeline() || !m_DrawIndirectCount || frame.gather == nullptr ||
        frame.entities == nullptr || frame.transforms == nullptr || commandBuffer == VK_NULL_HANDLE ||
        camera == nullptr) {
        return;
    }
    const uint32_t frameSlot = frame.renderer != nullptr ? frame.renderer->GetCurrentFrame() : 0;
    m_Culling->SetFrameSlot(frameSlot);
    if (m_Batcher) {
        m_Batcher->SetFrameSlot(frameSlot);
    }
    BuildObjects(frame, globalFlatShading, materialIndexOf, materialsVersion);
    if (m_CullObjects.empty()) {
        return;
    }
    m_Active = true;
    if (m_Batcher && m_Batcher->BuildBatches()) {
        m_BatchesBuilt = m_Batcher->UploadCommands();
    }
    UploadChangedRecords();
    VkBuffer draws = VK_NULL_HANDLE;
    uint32_t maxDraws = 0;
    m_Culling->ExecuteCulling(camera->GetViewMatrix(), camera->GetProjectionMatrix(), commandBuffer, draws, maxDraws);
    const Renderer::VulkanPipeline* pipeline =
        frame.FindPass<MeshPass>() != nullptr ? frame.FindPass<MeshPass>()->GetPipeline() : nullptr;
    if (m_Dgc && m_Dgc->IsEnabled() && pipeline != nullptr && m_Dgc->IsReady()) {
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
    // The culled draw's objects have no textures: it reads the untextured record, its values come from the
    // object records.
    const VkDescriptorSet viewSet = BindScenePipeline(view, *pipeline);
    if (viewSet != VK_NULL_HANDLE) {
        BindMainSet(commandBuffer, layout, viewSet, view.MaterialOffset(view.untexturedMaterial));
    }
    vkCmdSetViewport(commandBuffer, 0, 1, &view.viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &view.scissor);
    merged->Bind(commandBuffer);
    const Renderer::PushConstants push = IndirectModePush();
    vkCmdPushConstants(commandBuffer, layout, kGPUDrivenPushStages, 0, sizeof(push), &push);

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
    PassCounts counts{};
    VkDescriptorSet bound = view.ActiveSet();
    uint32_t boundOffset = view.MaterialOffset(view.untexturedMaterial);
    for (const Renderer::IndirectDrawBatch& batch : m_Batcher->GetBatches()) {
        // The first command's instance is the object whose material the batch shares: its textures, and
        // with the bindless table its record's texture indices.
        const uint32_t object = m_Batcher->GetCommands()[batch.firstCommand].firstInstance;
        const Entity entity = object < m_ObjectEntities.size() ? m_ObjectEntities[object] : kNullEntity;
        const GatheredMesh* mesh = view.scene->gather != nullptr ? view.scene->gather->FindMesh(entity) : nullptr;
        if (const MaterialComponent* material = mesh != nullptr ? mesh->material : nullptr) {
            const MeshDraw::TextureSet textures = {
                material->loadedBaseColorTexture, material->loadedHeightTexture,
                material->loadedNormalTexture,    material->loadedMetallicRoughnessTexture,
                material->loadedEmissiveTexture,  material->loadedMatcapTexture};
            const VkDescriptorSet set = meshPass.TextureSetFor(view, textures, counts);
            const uint32_t index = EntityIndex(entity);
            const uint32_t offset =
                view.MaterialOffset(index < m_EntityCache.size() ? m_EntityCache[index].materialIndex : 0);
            if (set != VK_NULL_HANDLE && (set != bound || offset != boundOffset)) {
                BindMainSet(commandBuffer, layout, set, offset);
                bound = set;
                boundOffset = offset;
            }
        }
        // A batch is one call where the device draws several commands at once.
        const uint32_t perCall = m_MultiDrawIndirect ? batch.commandCount : 1u;
        for (uint32_t c = 0; c < batch.commandCount; c += perCall) {
            vkCmdDrawIndexedIndirect(commandBuffer, m_Batcher->GetIndirectBuffer(),
                                     static_cast<VkDeviceSize>(batch.firstCommand + c) * kCommandStride, perCall,
                                     kCommandStride);
        }
        ++draws;
    }
    return draws;
}

} // namespace Orvek::ECS
