#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/Passes/ScenePass.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "Math/Matrix4.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Renderer/GPUDriven/CullingTypes.h"

namespace Orvek::Renderer {
class DeviceGeneratedCommands;
class GPUCullingSystem;
class IndirectDrawBatcher;
class RenderCamera;
class VulkanContext;
class VulkanPipeline;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class MeshPass;

/// The GPU-driven path of the main view: each frame it lists the drawable mesh entities as culling objects with
/// their object records, hands textured merged meshes to the texture-grouped batcher, records the culling pass
/// before the main pass and, inside it, the culled indirect-count draw and one indirect draw per batch. Entities it
/// draws are marked so the per-entity draws leave them out. Without a culling pipeline or an indirect-count draw it
/// marks nothing and draws nothing.
class GPUDrivenPass : public IScenePass {
public:
    /// The material record index of an entity (for the bindless texture indices of its object record).
    using MaterialIndexOf = std::function<uint32_t(Entity)>;

    GPUDrivenPass();
    ~GPUDrivenPass() override;
    GPUDrivenPass(const GPUDrivenPass&) = delete;
    GPUDrivenPass& operator=(const GPUDrivenPass&) = delete;

    /// Uses culling (not owned) and makes the batcher for its object capacity; a failed batcher (logged) leaves
    /// textured meshes to the per-entity draws. Device-generated commands, where the device has them, get their
    /// commands layout for mainPipeline here or never.
    void Initialize(Renderer::VulkanContext* context, Renderer::GPUCullingSystem* culling,
                    const Renderer::VulkanPipeline* mainPipeline);
    /// After the mesh pass rebuilt its pipelines (the device idle): the generated draws follow the new pipeline.
    void MainPipelineRebuilt(const Renderer::VulkanPipeline* mainPipeline);
    /// Builds on setup's culling (the above with the main pipeline); nothing without culling.
    void Initialize(const ScenePassSetup& setup) override;
    /// MainPipelineRebuilt with setup's main pipeline.
    void RebuildPipelines(const ScenePassSetup& setup) override;
    void Shutdown() override;
    ScenePassStage Stage() const override { return ScenePassStage::Main; }
    /// The culled draw and the batches of the frame's single main view (not off-screen) while the GPU-driven
    /// draws run.
    PassCounts Record(const ScenePassFrame& frame) override;

    /// Before the main pass begins (materials resolved): builds the frame's objects, batches and records into the
    /// culling system's slot of this frame and records the culling pass into commandBuffer. materialsVersion
    /// changes whenever the material records are rebuilt: until it does, each entity's material index, record
    /// values and batch key are taken from the last frame.
    void Prepare(const SceneFrameResources& frame, VkCommandBuffer commandBuffer, Renderer::RenderCamera* camera,
                 bool globalFlatShading, const MaterialIndexOf& materialIndexOf, uint64_t materialsVersion);
    /// Inside the main view's pass: the culled draw and the batches. Returns the draw calls recorded.
    uint32_t Record(const RenderFrameContext& view, MeshPass& meshPass);
    /// Drops the frame's objects: nothing is marked or drawn until the next Prepare.
    void ClearFrame();

    /// True when the GPU-driven draws of this frame draw the entity.
    bool IsGpuDrawn(Entity entity) const;
    /// True when the last completed culling pass found the entity's object outside the view.
    bool IsCulledAway(Entity entity) const;
    /// True when this frame has culling objects.
    bool IsActive() const { return m_Active && !m_CullObjects.empty(); }
    /// While active: the mesh entities this frame's GPU-driven draws leave to the per-entity draws (every one
    /// not marked drawn here), in the mesh pool's order; null otherwise.
    const std::vector<Entity>* GetPerEntityCandidates() const { return IsActive() ? &m_PerEntity : nullptr; }

    const std::vector<Renderer::CullObject>& GetCullObjects() const { return m_CullObjects; }
    const std::vector<Renderer::ObjectData>& GetObjectData() const { return m_ObjectData; }
    const Renderer::IndirectDrawBatcher* GetBatcher() const { return m_Batcher.get(); }
    /// The device-generated commands; null when the device offers none. Off until switched on here.
    Renderer::DeviceGeneratedCommands* GetDeviceGeneratedCommands() const { return m_Dgc.get(); }

private:
    /// What the last frame took from an entity, by entity index: while its inputs are unchanged its records
    /// stay as they are. What a steady frame compares fills one cache line; the rest lies apart (EntityRecordCache),
    /// so that a steady frame's walk reads no line it does not use.
    struct alignas(64) EntityCache {
        Entity entity = kNullEntity;
        uint64_t transformStamp = 0; ///< the gather's stamp of the local transform model was made from
        uint32_t object = 0;         ///< its object index when last written
        bool textured = false;       ///< drawn by the batches (its material has a texture the culled draw lacks)
        bool localOnly = false;      ///< model is the local transform's matrix: no parent
        bool settled = false;        ///< its object record holds prevModel == model and no teleport
        bool merged = false;         ///< its geometry was in the merged buffer
        uint32_t indexCount = 0;
        uint32_t firstIndex = 0;
        int32_t vertexOffset = 0;
        Math::Vector3 boundsMin;
        Math::Vector3 boundsMax;
    };
    static_assert(sizeof(EntityCache) == 64, "a steady frame reads one line per entity");
    /// The part of an entity's cache read only when its object is written, and by the batches.
    struct EntityRecordCache {
        uint64_t materialsVersion = 0; ///< the records version materialIndex and batchKey were read at
        uint64_t batchKey = 0;
        uint32_t materialIndex = 0;
        Math::Matrix4 model; ///< the model last written for this entity id
    };
    /// Object indices [begin, end) whose records changed since a slot's buffers were written.
    struct DirtyRange {
        uint32_t begin = 0xFFFFFFFFu;
        uint32_t end = 0;
        void Add(uint32_t first, uint32_t last)
        {
            begin = first < begin ? first : begin;
            end = last > end ? last : end;
        }
        bool Empty() const { return begin >= end; }
    };

    void BuildObjects(const SceneFrameResources& frame, bool globalFlatShading, const MaterialIndexOf& materialIndexOf,
                      uint64_t materialsVersion);
    void UploadChangedRecords();
    uint32_t ObjectIndexOf(Entity entity) const;
    void ForgetRecords();

    Renderer::GPUCullingSystem* m_Culling = nullptr;
    bool m_DrawIndirectCount = false;
    bool m_MultiDrawIndirect = false; ///< the device draws several indirect commands in one call
    std::unique_ptr<Renderer::IndirectDrawBatcher> m_Batcher;
    std::unique_ptr<Renderer::DeviceGeneratedCommands> m_Dgc;
    bool m_DgcThisFrame = false; ///< this frame's culled draws were generated on the GPU
    bool m_Active = false;       ///< this frame's objects were built
    /// Kept across frames: a record is written (and uploaded) only when it differs from the last frame's.
    std::vector<Renderer::CullObject> m_CullObjects;
    std::vector<Renderer::ObjectData> m_ObjectData;
    std::vector<Entity> m_ObjectEntities;           ///< object index to entity
    std::vector<uint32_t> m_CullObjectIndex;        ///< entity index to object index, all ones for none
    std::vector<uint8_t> m_GpuDrawn;                ///< by entity index
    std::vector<Entity> m_PerEntity;                ///< this frame's mesh entities not marked in m_GpuDrawn
    std::vector<EntityCache> m_EntityCache;         ///< by entity index
    std::vector<EntityRecordCache> m_EntityRecords; ///< by entity index, beside m_EntityCache
    std::array<DirtyRange, 2> m_DirtyObjects;       ///< per culling frame slot
    bool m_LastFlatShading = false;
    bool m_BatchesBuilt = false;
    uint32_t m_BatchedObjects = 0;
    uint32_t m_CulledCandidates = 0;           ///< objects the culled draw may draw (gpuDraw set)
    uint64_t m_LastGeometryGeneration = ~0ull; ///< the buffer store's generation at the last build
    uint64_t m_LastMaterialsVersion = ~0ull;   ///< the material records' version at the last build
};

} // namespace Orvek::ECS
