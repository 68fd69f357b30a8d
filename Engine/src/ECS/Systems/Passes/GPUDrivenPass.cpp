#include "ECS/Systems/Passes/GPUDrivenPass.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "ECS/Components/CoreComponents.h"
#include "ECS/PrefetchLine.h"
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
#include "Math/SameBits.h"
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
constexpr size_t kPrefetchAhead = 8;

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

using Math::SameBits;

/// Writes value over to unless they are equal to the bit; true when it wrote.
template <typename T>
bool StoreBits(T& to, const T& value)
{
    if (std::memcmp(&to, &value, sizeof(T)) == 0) {
        return false;
    }
    std::memcpy(&to, &value, sizeof(T));
    return true;
}

/// The first three of a box corner's four floats (w stays 0) from a vector.
bool StoreBits(float (&to)[4], const Math::Vector3& value)
{
    if (SameBits(Math::Vector3{to[0], to[1], to[2]}, value)) {
        return false;
    }
    to[0] = value.x;
    to[1] = value.y;
    to[2] = value.z;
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

void GPUDrivenPass::Initialize(const ScenePassSetup& setup)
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
    m_EntityRecords.clear();
    m_CullObjectIndex.clear();
    m_GpuDrawn.clear();
    m_LastGeometryGeneration = ~0ull;
    m_LastMaterialsVersion = ~0ull;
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
    const EntityGPUBuffers* recordAt = records.data();
    const size_t recordCount = records.size();
    const size_t capacity = m_Culling->maxObjects;
    const bool merged = frame.entities->GetMergedGeometry() != nullptr;
    const bool flatChanged = globalFlatShading != m_LastFlatShading;
    m_LastFlatShading = globalFlatShading;
    const size_t previousCount = m_ObjectEntities.size();
    // Every record the store makes, retires or drops moves its generation: while it stays, each entity's record
    // holds what the entity's cache took from it.
    const uint64_t geometry = frame.entities->GetGeometryGeneration();
    const bool sameGeometry = geometry == m_LastGeometryGeneration;
    m_LastGeometryGeneration = geometry;
    // An entity written or kept at the last build read the records of that build's version.
    const bool sameMaterials = materialsVersion == m_LastMaterialsVersion && !flatChanged;
    m_LastMaterialsVersion = materialsVersion;
    // A text's texture is named by its own material record only, which no draw of many objects binds.
    constexpr uint32_t kPerEntityKinds = GatheredMesh::kSprite | GatheredMesh::kTilemap | GatheredMesh::kText;
    DirtyRange changed;
    uint32_t object = 0;
    m_PerEntity.reserve(meshes.size());
    // The arrays are reached through locals: a byte store through a member would make the compiler load every
    // member's storage again.
    EntityCache* caches = m_EntityCache.data();
    EntityRecordCache* recordCaches = m_EntityRecords.data();
    uint8_t* gpuDrawn = m_GpuDrawn.data();
    uint32_t* objectOf = m_CullObjectIndex.data();
    size_t indexed = m_CullObjectIndex.size();
    const Entity* objectEntities = m_ObjectEntities.data();
    uint32_t culled = m_CulledCandidates;
    uint32_t batched = m_BatchedObjects;
    // A merged object goes to the batches (textured) or the culled draw; one neither takes is drawn per entity.
    const auto markDrawn = [&](uint32_t index, const EntityCache& cache, bool inMerged, uint32_t indexCount,
                               uint32_t firstIndex, int32_t vertexOffset, Entity entity) {
        if (inMerged) {
            if (!cache.textured) {
                gpuDrawn[index] = 1;
                ++culled;
                return;
            }
            // Only a draw the batcher took is drawn by it: one dropped past its capacity stays per entity.
            if (m_Batcher &&
                m_Batcher->AddDraw(index, recordCaches[index].batchKey, indexCount, firstIndex, vertexOffset, object)) {
                gpuDrawn[index] = 1;
                ++batched;
                return;
            }
        }
        if (gpuDrawn[index] == 0) {
            m_PerEntity.push_back(entity);
        }
    };
    for (size_t position = 0; position < meshes.size(); ++position) {
        const GatheredMesh& gathered = meshes[position];
        const Entity entity = gathered.entity;
        // Each entity's lines lie in five arrays: they are asked for a few entities ahead, so that their misses
        // overlap.
        if (position + kPrefetchAhead < meshes.size()) {
            const GatheredMesh& ahead = meshes[position + kPrefetchAhead];
            const uint32_t aheadIndex = EntityIndex(ahead.entity);
            PrefetchLine(ahead.mesh);
            PrefetchLine(reinterpret_cast<const char*>(ahead.mesh) + 64);
            if (aheadIndex < indexed) {
                PrefetchLine(&caches[aheadIndex]);
            }
            if (!sameGeometry && aheadIndex < recordCount) {
                PrefetchLine(&recordAt[aheadIndex].valid);
            }
        }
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
        UpdateBounds(*mesh);
        const uint32_t index = EntityIndex(entity);
        if (index >= indexed) {
            indexed = std::max<size_t>(static_cast<size_t>(index) + 1, indexed * 2);
            m_CullObjectIndex.resize(indexed, kNoObject);
            m_GpuDrawn.resize(indexed, 0);
            m_EntityCache.resize(indexed);
            m_EntityRecords.resize(indexed);
            caches = m_EntityCache.data();
            recordCaches = m_EntityRecords.data();
            gpuDrawn = m_GpuDrawn.data();
            objectOf = m_CullObjectIndex.data();
        }
        EntityCache& cache = caches[index];
        EntityRecordCache& recordCache = recordCaches[index];
        const bool known = cache.entity == entity;
        const uint32_t indexCount = static_cast<uint32_t>(mesh->indices.size());
        // Written (or kept) into this very slot at the last build.
        const bool lastBuilt =
            known && cache.object == object && object < previousCount && objectEntities[object] == entity;
        // An entity without a parent whose transform is as when its matrix was made keeps the matrix.
        const bool localOnly = !gathered.Has(GatheredMesh::kParented);
        const bool sameTransform =
            known && localOnly && cache.localOnly && cache.transformStamp == gathered.transformStamp;
        const bool teleported = gathered.Has(GatheredMesh::kTeleported);
        // The steady case: everything its object is made from is as when it was last built into this slot, its
        // record's ranges too while the store made, retired and dropped none.
        if (lastBuilt && sameGeometry && sameMaterials && sameTransform && cache.settled && !teleported &&
            cache.indexCount == indexCount && SameBits(cache.boundsMin, mesh->boundsMin) &&
            SameBits(cache.boundsMax, mesh->boundsMax)) {
            markDrawn(index, cache, cache.merged, indexCount, cache.firstIndex, cache.vertexOffset, entity);
            objectOf[index] = object;
            ++object;
            continue;
        }
        const bool sameObject = object < previousCount && objectEntities[object] == entity;
        bool inMerged = cache.merged;
        uint32_t firstIndex = cache.firstIndex;
        int32_t vertexOffset = cache.vertexOffset;
        if (!(sameGeometry && lastBuilt)) {
            const EntityGPUBuffers* record = merged && index < recordCount ? &recordAt[index] : nullptr;
            inMerged = record != nullptr && record->valid && record->mergedRange.valid;
            firstIndex = inMerged ? record->mergedRange.firstIndex : 0;
            vertexOffset = inMerged ? static_cast<int32_t>(record->mergedRange.vertexOffset) : 0;
        }

        std::optional<Math::Matrix4> computed;
        if (!sameTransform) {
            computed = frame.transforms->WorldMatrix(entity);
        }
        const Math::Matrix4& model = sameTransform ? recordCache.model : *computed;

        // The material component is large and read only when its records were rebuilt or the object's is.
        const bool materialKnown = known && recordCache.materialsVersion == materialsVersion && !flatChanged;
        if (!materialKnown) {
            const MaterialComponent* material = gathered.material;
            recordCache.materialIndex = materialIndexOf ? materialIndexOf(entity) : 0u;
            cache.textured = material != nullptr && HasTexture(*material);
            recordCache.batchKey =
                material != nullptr ? (Renderer::ComputeDrawSortKey(*material, 0.0f) >> 16) & 0xFFFFFFFFFFull : 0;
            recordCache.materialsVersion = materialsVersion;
        }
        const uint32_t gpuDraw = inMerged && !cache.textured ? 1u : 0u;
        markDrawn(index, cache, inMerged, indexCount, firstIndex, vertexOffset, entity);

        bool dirty = false;
        if (object >= m_CullObjects.size()) {
            m_CullObjects.emplace_back();
            m_ObjectData.emplace_back();
            m_ObjectEntities.push_back(kNullEntity);
            objectEntities = m_ObjectEntities.data();
            dirty = true;
        }
        // Every field not written here stays zero, as the culling shader expects. The same entity in its slot with
        // its transform as last frame keeps the model its record holds.
        Renderer::CullObject& cull = m_CullObjects[object];
        dirty = StoreBits(cull.boundsMin, mesh->boundsMin) | dirty;
        dirty = StoreBits(cull.boundsMax, mesh->boundsMax) | dirty;
        if (!(sameObject && sameTransform)) {
            dirty = StoreBits(cull.model, model) | dirty;
        }
        dirty = StoreBits(cull.entityIndex, index) | dirty;
        dirty = StoreBits(cull.indexCount, indexCount) | dirty;
        dirty = StoreBits(cull.firstIndex, firstIndex) | dirty;
        dirty = StoreBits(cull.vertexOffset, vertexOffset) | dirty;
        dirty = StoreBits(cull.gpuDraw, gpuDraw) | dirty;

        const bool sameModel = sameTransform || (known && recordCache.model == model);
        if (!sameObject || !materialKnown || !sameModel || !cache.settled || teleported) {
            Renderer::ObjectData data = Renderer::MakeObjectData(
                gathered.material, model, known ? &recordCache.model : nullptr, teleported, globalFlatShading);
            data.materialIndex = recordCache.materialIndex;
            if (std::memcmp(&m_ObjectData[object], &data, sizeof(data)) != 0) {
                m_ObjectData[object] = data;
                dirty = true;
            }
            // Once prevModel has caught up with model, an entity that stays put needs no new record.
            cache.settled = data.teleported == 0 && data.prevModel == data.model;
        }
        if (teleported) {
            gathered.transform->teleported = false;
        }
        if (dirty) {
            changed.Add(object, object + 1);
        }
        m_ObjectEntities[object] = entity;
        objectOf[index] = object;
        if (!sameTransform) {
            cache.entity = entity;
            recordCache.model = model;
            cache.localOnly = localOnly;
            cache.transformStamp = gathered.transformStamp;
        }
        cache.object = object;
        cache.merged = inMerged;
        cache.indexCount = indexCount;
        cache.firstIndex = firstIndex;
        cache.vertexOffset = vertexOffset;
        cache.boundsMin = mesh->boundsMin;
        cache.boundsMax = mesh->boundsMax;
        ++object;
    }
    m_CulledCandidates = culled;
    m_BatchedObjects = batched;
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
                view.MaterialOffset(index < m_EntityRecords.size() ? m_EntityRecords[index].materialIndex : 0);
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
