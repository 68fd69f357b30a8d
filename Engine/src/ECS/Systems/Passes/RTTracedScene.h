#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "Math/Matrix4.h"
#include "Renderer/RayTracing/RTFrameData.h"

namespace Orvek::ECS {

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

/// The traced material record of an entity: its material's main-pass record, or for none white, roughness 0.5.
Renderer::MaterialSSBO MakeRTMaterialRecord(const MaterialComponent* material);
Renderer::RTSimplifiedMaterial MakeSimplifiedMaterial(const Renderer::MaterialSSBO& record);
/// The gathered lights as light-buffer records: directional, then point, then spot lights, at most kMaxRTLights.
std::vector<Renderer::RTLight> GatherRTLights(std::span<const GatheredLight> lights, uint32_t counts[3]);

/// One traced mesh of a frame.
struct RTInstance {
    Entity entity;
    RTGeometry geometry;
    Math::Matrix4 matrix;              ///< object to world
    Renderer::MaterialSSBO material{}; ///< the record at the entity's index of the material buffer
};

/// What a frame traces: its meshes with their matrices and materials, and its lights. Rebuilt each frame, on
/// the main thread, before the frame's structures are built.
class RTTracedScene {
public:
    /// Reads the frame from the gather's traced meshes and lights. A mesh is traced when its valid GPU record
    /// (records, by entity index) has geometry; mergedVertex and mergedIndex are the merged buffers' device
    /// addresses (0 without them). A mesh without a transform, or every mesh without transforms, is traced at the
    /// identity. False, with nothing traced, when the gather found no mesh at all.
    bool Build(const SceneGather& gather, std::span<const EntityGPUBuffers> records, uint64_t mergedVertex,
               uint64_t mergedIndex, SceneTransforms* transforms);
    /// Forgets the instances; the lights are kept until the next build.
    void Clear() { m_Instances.clear(); }

    const std::vector<RTInstance>& Instances() const { return m_Instances; }
    /// The entries a material buffer needs for every instance: the highest entity index plus one.
    uint32_t MaterialEntries() const;
    /// Each instance's record at its entity's index; its simplified one too while the index is below
    /// simplifiedCapacity (simplified may be null).
    void WriteMaterials(Renderer::MaterialSSBO* records, Renderer::RTSimplifiedMaterial* simplified,
                        uint32_t simplifiedCapacity) const;

    /// The light-buffer records; directional ones first, then point, then spot.
    const std::vector<Renderer::RTLight>& Lights() const { return m_Lights; }
    /// The lights of each kind: directional, point, spot.
    uint32_t LightCount(uint32_t kind) const { return kind < 3 ? m_LightCounts[kind] : 0; }
    uint32_t TotalLightCount() const { return m_LightCounts[0] + m_LightCounts[1] + m_LightCounts[2]; }

private:
    std::vector<RTInstance> m_Instances;
    std::vector<Renderer::RTLight> m_Lights;
    uint32_t m_LightCounts[3] = {0, 0, 0};
};

} // namespace Orvek::ECS
