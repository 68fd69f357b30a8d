#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/EntityGPUBuffers.h"

namespace Orvek::Renderer {
class DeferredReleaseQueue;
class MergedGeometryBuffer;
class VulkanContext;
class VulkanRenderer;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class World;

/// The GPU geometry of every mesh entity, indexed by entity index: own vertex, index and bone buffers, or
/// ranges in the merged geometry buffer. Geometry that frames in flight may still read goes through the
/// release queue.
class EntityGPUBufferStore {
public:
    /// None is owned; buffers are made on the renderer's current context (none without a renderer).
    EntityGPUBufferStore(World* world, Renderer::VulkanRenderer* renderer,
                         Renderer::DeferredReleaseQueue& releaseQueue);
    ~EntityGPUBufferStore();
    EntityGPUBufferStore(const EntityGPUBufferStore&) = delete;
    EntityGPUBufferStore& operator=(const EntityGPUBufferStore&) = delete;

    /// Makes the merged geometry buffer; without it (logged) every mesh gets its own buffers.
    void Initialize();
    /// Releases every record and the merged buffer at once; the device must be idle.
    void Shutdown();

    /// Builds (again) the entity's buffers; null without a drawable, well-formed mesh or on failure.
    EntityGPUBuffers* Setup(Entity entity);
    /// The entity's record, valid or not; null when it never had one.
    EntityGPUBuffers* Find(Entity entity);
    /// Hands a record's buffers and merged ranges to the release queue and empties the record.
    void Retire(EntityGPUBuffers& record);
    /// Drops every record at once (merged ranges returned) so the next frame makes them again; the device
    /// must be idle.
    void DropAll();
    /// Told of every record whose geometry is retired or dropped, before it is emptied: what was built from its
    /// GPU addresses is stale once they can be handed to another mesh.
    void SetRetireListener(std::function<void(const EntityGPUBuffers&)> listener)
    {
        m_RetireListener = std::move(listener);
    }
    /// True when the entity's mesh may live in the merged buffer (static, not 2D, terrain or water).
    bool IsMergedGeometryCandidate(Entity entity) const;

    /// The records by entity index.
    const std::vector<EntityGPUBuffers>& GetRecords() const { return m_Records; }
    /// The merged geometry buffer; null when it could not be made.
    Renderer::MergedGeometryBuffer* GetMergedGeometry() const { return m_MergedGeometry.get(); }
    /// Changes whenever a record's geometry is made, retired or dropped: what was drawn from the old
    /// geometry (a cached shadow cascade) is stale then.
    uint64_t GetGeometryGeneration() const { return m_GeometryGeneration; }

private:
    Renderer::VulkanContext* Context() const;

    World* m_World;
    Renderer::VulkanRenderer* m_Renderer;
    Renderer::DeferredReleaseQueue& m_ReleaseQueue;
    std::unique_ptr<Renderer::MergedGeometryBuffer> m_MergedGeometry;
    std::vector<EntityGPUBuffers> m_Records;
    uint64_t m_GeometryGeneration = 0;
    std::function<void(const EntityGPUBuffers&)> m_RetireListener;
};

} // namespace Orvek::ECS
