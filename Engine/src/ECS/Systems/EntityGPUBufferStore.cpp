/*
 * Keeps one record of GPU geometry per entity index and rebuilds it on request. Setup retires what
 * the record held, checks the mesh, tries the shared merged buffer and otherwise makes buffers for
 * the entity alone, with a bone buffer when skinning needs one. Retire hands old geometry to the
 * release queue, while DropAll and Shutdown free it on the spot and so need an idle device. All
 * three bump the geometry generation, by which holders of cached results notice the change.
 */
#include "ECS/Systems/EntityGPUBufferStore.h"

#include <algorithm>
#include <string>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/MeshValidation.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Renderer/DeferredReleaseQueue.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

namespace {
constexpr uint64_t kVertexBytes = sizeof(Vertex);
// Room for 1,048,576 vertices and twice as many indices. A mesh that gets no valid range here ends
// up with its own buffers in Setup.
constexpr uint32_t kMergedVertexCapacity = 0x100000;
constexpr uint32_t kMergedIndexCapacity = 0x200000;

/// Number of bones of an animator that holds a skeleton; 0 otherwise.
uint32_t AnimatorBoneCount(const AnimatorComponent* animator)
{
    // An animator without a skeleton counts the same as no animator, so callers need only test for
    // 0.
    if (animator == nullptr || !animator->player.skeleton) {
        return 0;
    }
    return static_cast<uint32_t>(animator->player.skeleton->bones.size());
}
} // namespace

EntityGPUBufferStore::EntityGPUBufferStore(World* world, Renderer::VulkanRenderer* renderer,
                                           Renderer::DeferredReleaseQueue& releaseQueue)
    : m_World(world), m_Renderer(renderer), m_ReleaseQueue(releaseQueue)
{
}

Renderer::VulkanContext* EntityGPUBufferStore::Context() const
{
    // Looked up through the renderer at each call instead of being stored, so no pointer to an
    // earlier context is kept here.
    return m_Renderer != nullptr ? m_Renderer->context.get() : nullptr;
}

// Shutdown may have run already: a second run finds no records and no merged buffer, and only
// bumps the generation.
EntityGPUBufferStore::~EntityGPUBufferStore() { Shutdown(); }

void EntityGPUBufferStore::Initialize()
{
    m_MergedGeometry = std::make_unique<Renderer::MergedGeometryBuffer>(Context());
    if (!m_MergedGeometry->Initialize(kMergedVertexCapacity, kMergedIndexCapacity)) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: MergedGeometryBuffer initialization failed, using per-entity buffers");
        // The null pointer is what IsMergedGeometryCandidate tests, so from here on Setup takes
        // the per-entity path.
        m_MergedGeometry.reset();
    }
}

void EntityGPUBufferStore::DropAll()
{
    ++m_GeometryGeneration;
    for (EntityGPUBuffers& record : m_Records) {
        // Release clears valid together with the buffers and the range, so a record that is not
        // valid has nothing to free.
        if (!record.valid) {
            continue;
        }
        if (m_RetireListener) {
            m_RetireListener(record);
        }
        // The range has to be returned before Release, which overwrites mergedRange without
        // telling the merged buffer; in the other order the space would stay taken.
        if (record.mergedRange.valid && m_MergedGeometry) {
            m_MergedGeometry->Free(record.mergedRange);
        }
        record.Release();
    }
}

void EntityGPUBufferStore::Shutdown()
{
    ++m_GeometryGeneration;
    for (EntityGPUBuffers& record : m_Records) {
        if (record.mergedRange.valid && m_MergedGeometry) {
            m_MergedGeometry->Free(record.mergedRange);
        }
        record.Release();
    }
    // Pointers handed out by Find and Setup dangle after this. The merged buffer goes last because
    // the loop above still returns ranges to it.
    m_Records.clear();
    m_MergedGeometry.reset();
}

// The pointer leads into m_Records, so a later Setup that grows the vector can invalidate it; look
// the record up again instead of keeping it.
EntityGPUBuffers* EntityGPUBufferStore::Find(Entity entity)
{
    const uint32_t index = EntityIndex(entity);
    return index < m_Records.size() ? &m_Records[index] : nullptr;
}

// The extent keeps its old value, so it means something only while valid is true.
void EntityGPUBuffers::Release()
{
    vertexBuffer.reset();
    indexBuffer.reset();
    boneBuffer.reset();
    morphBuffer.reset();
    indexCount = 0;
    valid = false;
    mergedRange = {};
}

void EntityGPUBufferStore::Retire(EntityGPUBuffers& record)
{
    ++m_GeometryGeneration;
    // Has to run while the record still holds its buffers and range, as the listener is given the
    // record itself.
    if (m_RetireListener && record.valid) {
        m_RetireListener(record);
    }
    // Frames in flight may still draw from these: they go once the frames recorded so far have finished.
    struct Retired {
        std::unique_ptr<Renderer::VulkanBuffer> buffers[4];
        Renderer::MeshRange range;
    };
    // Shared ownership lets the callback below be copied, which a capture holding the unique_ptrs
    // directly would forbid.
    auto retired = std::make_shared<Retired>();
    retired->buffers[0] = std::move(record.vertexBuffer);
    retired->buffers[1] = std::move(record.indexBuffer);
    retired->buffers[2] = std::move(record.boneBuffer);
    retired->buffers[3] = std::move(record.morphBuffer);
    // Copied out before Release resets it; the buffers were moved out above, so Release destroys
    // nothing the GPU may still read.
    retired->range = record.mergedRange;
    record.Release();
    // A record that was empty, such as one Setup has just added, needs no queue entry.
    if (!retired->range.valid && !retired->buffers[0] && !retired->buffers[1] && !retired->buffers[2] &&
        !retired->buffers[3]) {
        return;
    }
    // The callback reaches the merged buffer through this, so the store must still exist when the
    // queue runs it. The m_MergedGeometry test covers a Shutdown that came first.
    m_ReleaseQueue.Enqueue([this, retired] {
        if (retired->range.valid && m_MergedGeometry) {
            m_MergedGeometry->Free(retired->range);
        }
        for (auto& buffer : retired->buffers) {
            buffer.reset();
        }
    });
}

bool EntityGPUBufferStore::IsMergedGeometryCandidate(Entity entity) const
{
    if (!m_MergedGeometry || m_World == nullptr) {
        return false;
    }
    if (m_World->HasComponent<Sprite2DComponent>(entity) || m_World->HasComponent<TilemapComponent>(entity) ||
        m_World->HasComponent<TerrainComponent>(entity) || m_World->HasComponent<Terrain2DComponent>(entity) ||
        m_World->HasComponent<JellyMeshComponent>(entity) || m_World->HasComponent<WaterVolumeComponent>(entity) ||
        m_World->HasComponent<Water3DComponent>(entity) ||
        m_World->HasComponent<Effects::InteractiveWaterComponent>(entity)) {
        return false;
    }
    // Setup returns from the merged path before it makes a bone buffer, so an entity with an
    // animator has to take the other path.
    return !m_World->HasComponent<AnimatorComponent>(entity);
}

EntityGPUBuffers* EntityGPUBufferStore::Setup(Entity entity)
{
    if (m_World == nullptr || Context() == nullptr || Context()->device == VK_NULL_HANDLE) {
        return nullptr;
    }
    // Held until the function returns, because the mesh pointer and its arrays are read right up
    // to the uploads.
    std::lock_guard lock(m_World->GetMutex());
    const MeshComponent* mesh = m_World->GetComponent<MeshComponent>(entity);
    // Returning here leaves an existing record as it was, since retiring happens only further
    // down.
    if (mesh == nullptr || mesh->vertices.empty() || mesh->indices.empty()) {
        return nullptr;
    }
    const auto id = static_cast<unsigned long long>(entity);
    const uint32_t index = EntityIndex(entity);
    // With 4 records, index 9 grows the vector to 10; the slots between are empty records that are
    // not valid.
    if (index >= m_Records.size()) {
        m_Records.resize(static_cast<size_t>(index) + 1);
    }
    EntityGPUBuffers& record = m_Records[index];
    // Comes before the check of the new mesh, so a refused mesh leaves an empty record and not the
    // old geometry.
    Retire(record);

    // Out-of-range indices would read past the vertex buffer on the GPU.
    std::string reason;
    if (!IsMeshWellFormed(*mesh, &reason)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Mesh of entity %llu refused: %s", id, reason.c_str());
        return nullptr;
    }
    // Set before any buffer exists; each failed vertex or index step below calls Release, which
    // clears it again.
    record.valid = true;
    record.extent = MeasureMeshExtent(mesh->vertices);
    const auto vertexCount = static_cast<uint32_t>(mesh->vertices.size());
    const auto indexCount = static_cast<uint32_t>(mesh->indices.size());

    if (IsMergedGeometryCandidate(entity)) {
        const Renderer::MeshRange range =
            m_MergedGeometry->Upload(mesh->vertices.data(), vertexCount, mesh->indices.data(), indexCount);
        if (range.valid) {
            record.mergedRange = range;
            record.indexCount = range.indexCount;
            return &record;
        }
    }

    // With ray tracing, the same buffers also serve as acceleration structure build input, which
    // Vulkan reads by device address.
    VkBufferUsageFlags extras = 0;
    if (Context()->rtCapabilities.supported) {
        extras = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                 VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    }
    record.vertexBuffer = std::make_unique<Renderer::VulkanBuffer>(Context());
    if (!record.vertexBuffer->Create(kVertexBytes * vertexCount, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | extras, true)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create vertex buffer for entity %llu", id);
        record.Release();
        return nullptr;
    }
    if (!record.vertexBuffer->UploadData(mesh->vertices.data(), kVertexBytes * vertexCount, 0)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to upload vertex data for entity %llu", id);
        record.Release();
        return nullptr;
    }
    record.indexBuffer = std::make_unique<Renderer::VulkanBuffer>(Context());
    // The 64-bit factor keeps the size from wrapping: 0x40000000 indices of 4 bytes would come to
    // 0 in 32 bits.
    if (!record.indexBuffer->Create(4ull * indexCount, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | extras, true)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create index buffer for entity %llu", id);
        record.Release();
        return nullptr;
    }
    if (!record.indexBuffer->UploadData(mesh->indices.data(), 4ull * indexCount, 0)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to upload index data for entity %llu", id);
        record.Release();
        return nullptr;
    }
    record.indexCount = indexCount;

    const AnimatorComponent* animator = m_World->GetComponent<AnimatorComponent>(entity);
    if (AnimatorBoneCount(animator) == 0) {
        animator = nullptr;
        // Looks at the first weight only, so a mesh counts as skinned once one vertex has
        // boneWeights.x above 0.
        const bool hasBoneWeights = std::any_of(mesh->vertices.begin(), mesh->vertices.end(),
                                                [](const Vertex& v) { return v.boneWeights.x > 0.0f; });
        ORVEK_LOG_INFO(RENDER, "RenderSystem: BONE CHECK: entity %llu, %zu verts, hasBoneWeights=%d", id,
                       mesh->vertices.size(), hasBoneWeights ? 1 : 0);
        if (!hasBoneWeights) {
            return &record;
        }
        // Without a skeleton of its own, a weighted mesh borrows the first animator that has one;
        // only the bone count is taken from it.
        for (Entity other : m_World->GetEntitiesWith<AnimatorComponent>()) {
            const AnimatorComponent* candidate = m_World->GetComponent<AnimatorComponent>(other);
            if (AnimatorBoneCount(candidate) > 0) {
                animator = candidate;
                break;
            }
        }
        if (animator == nullptr) {
            return &record;
        }
    }
    const uint32_t boneCount = AnimatorBoneCount(animator);
    if (boneCount == 0) {
        return &record;
    }
    record.boneBuffer = std::make_unique<Renderer::VulkanBuffer>(Context());
    // Identity matrices leave vertices whose weights sum to 1 where the mesh has them, so the
    // buffer has defined contents from the start.
    const std::vector<Math::Matrix4> identities(boneCount, Math::Matrix4::Identity());
    if (!record.boneBuffer->Create(sizeof(Math::Matrix4) * boneCount, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true) ||
        !record.boneBuffer->UploadData(identities.data(), sizeof(Math::Matrix4) * boneCount, 0)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create bone buffer for entity %llu", id);
        // Failure here costs only the skinning data: the record stays valid with its vertex and
        // index buffers, and a null boneBuffer marks it as not skinned.
        record.boneBuffer.reset();
    }
    return &record;
}

} // namespace Orvek::ECS
