#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "Math/Matrix4.h"
#include "Renderer/RayTracing/RTFrameData.h"

namespace Orvek::Renderer {
class AccelerationStructureManager;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class EntityGPUBufferStore;
class SceneGather;
class SceneTransforms;
struct EntityGPUBuffers;
struct GatheredLight;
struct MaterialComponent;

/// Where one mesh's triangles are on the GPU, by device address; both addresses 0 when unknown.
struct RTGeometry {
    uint64_t vertexAddress = 0;
    uint32_t vertexCount = 0;
    uint64_t indexAddress = 0;
    uint32_t indexCount = 0;
};
/// The bytes of one vertex of the scene's meshes.
constexpr uint32_t kRTVertexStride = 96;
/// The geometry of a record: its own buffers, else its range in the merged buffers (addresses 0 for none).
RTGeometry GeometryOf(const EntityGPUBuffers& record, uint64_t mergedVertexAddress, uint64_t mergedIndexAddress);
/// The key of a geometry: vertex address XOR the index address with its halves swapped.
uint64_t MeshHashOf(const RTGeometry& geometry);
/// The device addresses of the store's merged vertex and index buffers; both 0 unless both exist.
std::pair<uint64_t, uint64_t> MergedGeometryAddresses(const EntityGPUBufferStore& store);

/// The traced material record of an entity: its material's main-pass record, or for none white, roughness 0.5.
Renderer::MaterialSSBO MakeRTMaterialRecord(const MaterialComponent* material);
Renderer::RTSimplifiedMaterial MakeSimplifiedMaterial(const Renderer::MaterialSSBO& record);
/// The gathered lights as light-buffer records: directional, then point, then spot lights, at most kMaxRTLights.
std::vector<Renderer::RTLight> GatherRTLights(std::span<const GatheredLight> lights, uint32_t counts[3]);

/// The structure slot of an entity whose geometry has been given no structure yet.
constexpr uint32_t kRTNoStructure = UINT32_MAX;

/// One traced mesh of a frame.
struct RTInstance {
    Entity entity;
    uint32_t structure = kRTNoStructure; ///< the one kept for its geometry (SetStructure), or none
    Math::Matrix4 matrix;                ///< object to world
};

/// What a frame traces: its meshes with their matrices and materials, and its lights. Rebuilt each frame, on
/// the main thread, before the frame's structures are built. What each entity was traced with is kept between
/// builds, by entity index, so that a steady frame derives no geometry, looks up no structure and writes no
/// material record that has not changed.
class RTTracedScene {
public:
    /// Reads the frame from the gather's traced meshes and lights. A mesh is traced when its valid GPU record
    /// (records, by entity index) has geometry; mergedVertex and mergedIndex are the merged buffers' device
    /// addresses (0 without them). While geometryGeneration (the store's) and those addresses stay as they were,
    /// each entity keeps the geometry the last build found. A mesh without a transform, or every mesh without
    /// transforms, is traced at the identity. False, with nothing traced, when the gather found no mesh at all.
    bool Build(const SceneGather& gather, std::span<const EntityGPUBuffers> records, uint64_t mergedVertex,
               uint64_t mergedIndex, uint64_t geometryGeneration, SceneTransforms* transforms);
    /// Forgets the instances; the lights and what each entity was traced with are kept until the next build.
    void Clear() { m_Instances.clear(); }
    /// Forgets what every entity was traced with: the next build derives everything again.
    void Forget();
    /// Forgets every entity's structure (their indices were released or reused): the next instances carry none.
    void ForgetStructures() { ++m_StructureEpoch; }
    /// Keeps structure for the entity's current geometry: its next instances carry it until the geometry
    /// changes or ForgetStructures. For an entity of this frame's instances.
    void SetStructure(Entity entity, uint32_t structure);
    /// Hands manager this frame's instances; an entity whose geometry has no structure kept is given the one the
    /// manager returns for it, and keeps it (SetStructure).
    void AddInstancesTo(Renderer::AccelerationStructureManager& manager);

    const std::vector<RTInstance>& Instances() const { return m_Instances; }
    /// The geometry an entity of this frame's instances is traced with.
    const RTGeometry& TracedGeometry(Entity entity) const { return m_Entities[EntityIndex(entity)].geometry; }
    /// The material record the entity was last traced with; null when it was never traced.
    const Renderer::MaterialSSBO* TracedMaterial(Entity entity) const;
    /// The entries a material buffer needs for every instance: the highest entity index plus one.
    uint32_t MaterialEntries() const { return m_MaterialEntries; }
    /// Each instance's record at its entity's index, and its simplified one too while the index is below
    /// simplifiedCapacity (simplified may be null); only those that changed after build since when the buffers
    /// hold that build's records (0: all of them). MaterialEntries() entries are written to at most.
    void WriteMaterials(Renderer::MaterialSSBO* records, Renderer::RTSimplifiedMaterial* simplified,
                        uint32_t simplifiedCapacity, uint64_t since = 0) const;
    /// The number of the last build, from 1; the one a buffer written from it holds the records of.
    uint64_t BuildSerial() const { return m_Serial; }

    /// The light-buffer records; directional ones first, then point, then spot.
    const std::vector<Renderer::RTLight>& Lights() const { return m_Lights; }
    /// The lights of each kind: directional, point, spot.
    uint32_t LightCount(uint32_t kind) const { return kind < 3 ? m_LightCounts[kind] : 0; }
    uint32_t TotalLightCount() const { return m_LightCounts[0] + m_LightCounts[1] + m_LightCounts[2]; }

private:
    /// What an entity index was last traced with.
    struct TracedEntity {
        Entity entity = kNullEntity;         ///< whose; another id at the index starts afresh
        uint64_t tracedIn = 0;               ///< the build that last traced it
        uint64_t structureEpoch = 0;         ///< structure holds while this is the scene's epoch
        uint32_t structure = kRTNoStructure; ///< kept for geometry
        uint64_t geometryOf = 0;             ///< the geometry check (m_GeometryCheck) geometry was found in
        RTGeometry geometry;
        Renderer::MaterialSSBO material; ///< the record it was last traced with
    };
    /// The entity indices whose records changed in one build.
    struct BuildChanges {
        uint64_t serial = 0;
        std::vector<uint32_t> indices;
    };
    /// Builds back that WriteMaterials can write the changes of; a buffer written longer ago is written whole.
    static constexpr uint64_t kChangeHistory = 4;

    std::vector<RTInstance> m_Instances;
    std::vector<TracedEntity> m_Entities;
    std::array<BuildChanges, kChangeHistory> m_Changes;
    uint32_t m_MaterialEntries = 0;
    uint64_t m_Serial = 0;
    uint64_t m_StructureEpoch = 1;
    /// Counts the builds that found the records' geometry may have changed; an entity's geometry from an
    /// earlier count is derived again.
    uint64_t m_GeometryCheck = 0;
    uint64_t m_GeometryGeneration = 0;
    uint64_t m_MergedVertex = 0;
    uint64_t m_MergedIndex = 0;
    const EntityGPUBuffers* m_RecordsSeen = nullptr;
    size_t m_RecordsCount = 0;
    std::vector<Renderer::RTLight> m_Lights;
    uint32_t m_LightCounts[3] = {0, 0, 0};
};

} // namespace Orvek::ECS
