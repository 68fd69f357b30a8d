/*
 * Turns the gathered meshes and lights of a frame into the instances, material records and light
 * records that ray tracing reads, deriving again only what changed. Build comes first: it walks
 * the traced meshes, refreshes the per-entity cache in m_Entities and notes under the build's
 * serial which material records differ. AddInstancesTo then hands the instances to the
 * acceleration structure manager and stores the structures it returns in that cache, where the
 * next Build picks them up. WriteMaterials copies records from the same cache, using the noted
 * changes to bring a buffer from an earlier build up to date. Counters for geometry and structures
 * let a whole set of cached values expire without visiting each entity.
 */
#include "ECS/Systems/Passes/RTTracedScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTransforms.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/RayTracing/AccelerationStructureManager.h"
#include "Renderer/Vulkan/VulkanBuffer.h"

namespace Orvek::ECS {

using Renderer::MaterialSSBO;
using Renderer::RTLight;
using Renderer::RTSimplifiedMaterial;

namespace {

// The length test avoids a division by zero: a vector too short to have a direction, or one with a
// NaN length, comes back as the zero vector.
Math::Vector3 NormalizedTraceDirection(const Math::Vector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1.1920929e-7f ? Math::Vector3{v.x / length, v.y / length, v.z / length} : Math::Vector3{};
}

void Store3(float (&out)[3], const Math::Vector3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Build drops an entity's structure when this is false, so the counts matter as much as the
// addresses: a structure built for other counts would not fit.
bool SameGeometry(const RTGeometry& a, const RTGeometry& b)
{
    return a.vertexAddress == b.vertexAddress && a.vertexCount == b.vertexCount && a.indexAddress == b.indexAddress &&
           a.indexCount == b.indexCount;
}

} // namespace

RTGeometry GeometryOf(const EntityGPUBuffers& record, uint64_t mergedVertexAddress, uint64_t mergedIndexAddress)
{
    RTGeometry geometry;
    if (record.vertexBuffer && record.indexBuffer) {
        geometry.vertexAddress = record.vertexBuffer->GetDeviceAddress();
        geometry.indexAddress = record.indexBuffer->GetDeviceAddress();
        // The counts follow from the buffer sizes, the division dropping any remainder: 9600 bytes
        // of vertices are 100 vertices, and 1200 bytes of 4-byte indices are 300.
        geometry.vertexCount = static_cast<uint32_t>(record.vertexBuffer->GetSize() / kRTVertexStride);
        geometry.indexCount = static_cast<uint32_t>(record.indexBuffer->GetSize() / 4);
    } else if (record.mergedRange.valid && mergedVertexAddress != 0 && mergedIndexAddress != 0) {
        // The range counts in vertices and indices, the address in bytes: vertex offset 1000 lies
        // 96000 bytes in, first index 300 lies 1200 bytes in. Widening to 64 bits before the
        // multiplication keeps a large offset from wrapping at 32 bits.
        geometry.vertexAddress = mergedVertexAddress + uint64_t{record.mergedRange.vertexOffset} * kRTVertexStride;
        geometry.indexAddress = mergedIndexAddress + uint64_t{record.mergedRange.firstIndex} * 4;
        geometry.vertexCount = record.mergedRange.vertexCount;
        geometry.indexCount = record.mergedRange.indexCount;
    }
    return geometry;
}

std::pair<uint64_t, uint64_t> MergedGeometryAddresses(const EntityGPUBufferStore& store)
{
    const Renderer::MergedGeometryBuffer* merged = store.GetMergedGeometry();
    if (merged == nullptr || merged->GetVertexBuffer() == nullptr || merged->GetIndexBuffer() == nullptr) {
        return {0, 0};
    }
    return {merged->GetVertexBuffer()->GetDeviceAddress(), merged->GetIndexBuffer()->GetDeviceAddress()};
}

uint64_t MeshHashOf(const RTGeometry& geometry)
{
    // Swapping the halves keeps equal upper halves from cancelling out in the XOR. Vertex address
    // 0x100001000 with index address 0x100002000 gives 0x0000200100001001, where a plain XOR would
    // leave just 0x3000.
    return geometry.vertexAddress ^ ((geometry.indexAddress << 32) | (geometry.indexAddress >> 32));
}

MaterialSSBO MakeRTMaterialRecord(const MaterialComponent* material)
{
    if (material != nullptr) {
        return Renderer::MakeMaterialRecord(*material);
    }
    MaterialSSBO record;
    record.matBaseColor[0] = record.matBaseColor[1] = record.matBaseColor[2] = 1.0f;
    return record;
}

RTSimplifiedMaterial MakeSimplifiedMaterial(const MaterialSSBO& record)
{
    RTSimplifiedMaterial out;
    const float metallic = record.matMetallic;
    for (int i = 0; i < 3; ++i) {
        out.albedo[i] = record.matBaseColor[i];
        // Blends from a reflectance of 0.04 for a non-metal to the base colour for a full metal:
        // base 0.8 at metallic 0.5 gives 0.4 + 0.02 = 0.42. The diffuse weight below falls by the
        // same share, to 0 at metallic 1.
        out.specularColor[i] = record.matBaseColor[i] * metallic + 0.04f * (1.0f - metallic);
        out.emission[i] = record.matEmissiveColor[i] * record.matEmissiveStrength;
    }
    out.roughness = std::max(record.matRoughness, 0.04f);
    out.diffuseWeight = 1.0f - metallic;
    out.opacity = record.matOpacity;
    out.transmission = record.matTransmission;
    out.ior = record.matIOR;
    return out;
}

// Sorts the lights into one list per type, then joins the lists in type order, so that counts
// alone tell a reader where each kind starts. Within a kind the gathered order is kept.
std::vector<RTLight> GatherRTLights(std::span<const GatheredLight> gathered, uint32_t counts[3])
{
    std::vector<RTLight> lights[3];
    for (const GatheredLight& candidate : gathered) {
        const LightComponent* light = &candidate.light;
        // The type indexes the three lists further down, so a value outside 0 to 2 has to be
        // dropped here.
        if (light->type < 0 || light->type > 2) {
            continue;
        }
        RTLight record;
        record.type = light->type;
        record.intensity = light->intensity;
        Store3(record.color, light->color);
        const LightType type = TypeOf(*light);
        if (type != LightType::Directional) {
            Store3(record.position, candidate.position);
            record.range = light->range;
        }
        if (type != LightType::Point) {
            // An unplaced light has no rotation to turn the -Z axis with, so it gets a fixed
            // direction. The directional one has length of about 0.99 and is normalized to roughly
            // (-0.505, -0.808, -0.303).
            const Math::Vector3 fallback = type == LightType::Directional
                                               ? NormalizedTraceDirection({-0.5f, -0.8f, -0.3f})
                                               : Math::Vector3{0.0f, -1.0f, 0.0f};
            Store3(record.direction, candidate.placed ? NormalizedTraceDirection(
                                                            candidate.rotation.Rotate(Math::Vector3{0.0f, 0.0f, -1.0f}))
                                                      : fallback);
        }
        if (type == LightType::Spot) {
            constexpr float kDegrees = 3.14159265358979f / 180.0f;
            // The cutoffs are cosines, so a wider cone has the smaller value: 30 degrees gives
            // about 0.866, 45 degrees about 0.707.
            record.innerCutoff = std::cos(light->innerConeAngle * kDegrees);
            record.outerCutoff = std::cos(light->outerConeAngle * kDegrees);
        }
        lights[light->type].push_back(record);
    }
    std::vector<RTLight> all;
    for (int kind = 0; kind < 3; ++kind) {
        // The total never passes kMaxRTLights, so this unsigned subtraction cannot wrap. Later
        // kinds lose out first: with a limit of 4, three directional, two point and one spot light
        // would be taken as 3, 1 and 0.
        const size_t room = Renderer::kMaxRTLights - all.size();
        const size_t taken = std::min(room, lights[kind].size());
        all.insert(all.end(), lights[kind].begin(), lights[kind].begin() + static_cast<std::ptrdiff_t>(taken));
        counts[kind] = static_cast<uint32_t>(taken);
    }
    return all;
}

bool RTTracedScene::Build(const SceneGather& gather, std::span<const EntityGPUBuffers> records, uint64_t mergedVertex,
                          uint64_t mergedIndex, uint64_t geometryGeneration, SceneTransforms* transforms)
{
    // An empty gather leaves before the serial advances, so it uses up no slot of the change
    // history.
    m_Instances.clear();
    if (gather.MeshEntities().empty()) {
        m_MaterialEntries = 0;
        return false;
    }
    ++m_Serial;
    // The history is a ring: build 6 takes slot 2 and overwrites the changes of build 2.
    BuildChanges& changes = m_Changes[m_Serial % kChangeHistory];
    changes.serial = m_Serial;
    changes.indices.clear();
    // A record's geometry changes only with the store's generation (made, retired, dropped) or the merged buffers.
    if (m_GeometryCheck == 0 || geometryGeneration != m_GeometryGeneration || mergedVertex != m_MergedVertex ||
        mergedIndex != m_MergedIndex || records.data() != m_RecordsSeen || records.size() != m_RecordsCount) {
        // Raising the count outdates the geometry of all entities at once; each is derived again
        // when it is next traced. The first build raises it to 1, so a fresh entry's 0 never
        // counts as current.
        ++m_GeometryCheck;
        m_GeometryGeneration = geometryGeneration;
        m_MergedVertex = mergedVertex;
        m_MergedIndex = mergedIndex;
        m_RecordsSeen = records.data();
        m_RecordsCount = records.size();
    }
    const std::span<const GatheredTracedMesh> meshes = gather.TracedMeshes();
    m_Instances.reserve(meshes.size());
    uint32_t entries = 0;
    for (const GatheredTracedMesh& mesh : meshes) {
        const uint32_t index = EntityIndex(mesh.entity);
        if (index >= m_Entities.size()) {
            // Growth at least doubles the table, so rising indices do not resize it each time:
            // from 100 entries, index 100 leads to 200 and index 500 to 501. It must come before
            // the reference below is taken, since resizing would invalidate that.
            m_Entities.resize(std::max<size_t>(static_cast<size_t>(index) + 1, m_Entities.size() * 2));
        }
        TracedEntity& known = m_Entities[index];
        // Another entity now uses this index. The reset keeps it from inheriting the former one's
        // geometry, structure or material.
        if (known.entity != mesh.entity) {
            known = TracedEntity{};
            known.entity = mesh.entity;
        }
        if (known.geometryOf != m_GeometryCheck) {
            const RTGeometry geometry = index < records.size() && records[index].valid
                                            ? GeometryOf(records[index], mergedVertex, mergedIndex)
                                            : RTGeometry{};
            // Geometry that comes out the same keeps its structure, so a new generation caused by
            // one mesh does not cost the others theirs.
            if (!SameGeometry(geometry, known.geometry)) {
                known.geometry = geometry;
                known.structure = kRTNoStructure;
            }
            known.geometryOf = m_GeometryCheck;
        }
        // Skipping leaves tracedIn behind, so the entity counts as coming back once it has
        // geometry.
        if (known.geometry.vertexAddress == 0 || known.geometry.indexAddress == 0) {
            continue;
        }
        // A record is written where it changed, and where the entity comes back: a buffer written while it was
        // not traced may have left its record out.
        const MaterialSSBO material = MakeRTMaterialRecord(mesh.material);
        // With serial 8, a tracedIn of 7 leaves the decision to the byte comparison, while 5
        // records the index regardless. In build 1 a fresh entry's 0 looks like the previous
        // build, which loses nothing: WriteMaterials reads no changes of build 1, as a since of 0
        // writes everything.
        if (known.tracedIn + 1 != m_Serial || std::memcmp(&material, &known.material, sizeof(material)) != 0) {
            known.material = material;
            changes.indices.push_back(index);
        }
        known.tracedIn = m_Serial;
        RTInstance& instance = m_Instances.emplace_back();
        instance.entity = mesh.entity;
        // A structure from an earlier epoch is ignored here rather than erased. Epochs start at 1,
        // so a fresh entry's 0 never matches.
        instance.structure = known.structureEpoch == m_StructureEpoch ? known.structure : kRTNoStructure;
        // A matrix already made this frame is read from the transform in hand, without a look-up.
        if (mesh.transform == nullptr || transforms == nullptr) {
            instance.matrix = Math::Matrix4::Identity();
        } else {
            instance.matrix = transforms->HoldsFreshMatrix(mesh.entity, *mesh.transform)
                                  ? mesh.transform->worldMatrix
                                  : transforms->WorldMatrix(mesh.entity);
        }
        entries = std::max(entries, index + 1);
    }
    m_MaterialEntries = entries;
    m_Lights = GatherRTLights(gather.Lights(), m_LightCounts);
    return true;
}

// The serial and the geometry count run on, so the fresh entries of the next build are out of date
// against both and are derived and recorded again.
void RTTracedScene::Forget()
{
    m_Entities.clear();
    m_Instances.clear();
    // WriteMaterials uses this as its bound for indices from the change history, which would
    // otherwise reach into the emptied table.
    m_MaterialEntries = 0;
}

void RTTracedScene::SetStructure(Entity entity, uint32_t structure)
{
    // There is no bounds or identity check: the entity must be one that Build has entered in the
    // table. Instances already made keep their own value; the next Build reads this one.
    TracedEntity& known = m_Entities[EntityIndex(entity)];
    known.structure = structure;
    known.structureEpoch = m_StructureEpoch;
}

void RTTracedScene::AddInstancesTo(Renderer::AccelerationStructureManager& manager)
{
    for (const RTInstance& instance : m_Instances) {
        uint32_t structure = instance.structure;
        if (structure == kRTNoStructure) {
            // Entities with the same geometry ask with the same key. The returned structure is
            // used at once through the local and stored for later builds.
            const RTGeometry& geometry = TracedGeometry(instance.entity);
            structure = manager.RequestBLAS(MeshHashOf(geometry), geometry.vertexAddress, geometry.vertexCount,
                                            kRTVertexStride, geometry.indexAddress, geometry.indexCount);
            SetStructure(instance.entity, structure);
        }
        // The flag turns off facing culling for the instance, so rays hit its triangles from both
        // sides.
        manager.AddInstance(structure, instance.matrix, static_cast<uint32_t>(instance.entity), 0xFF, 0,
                            VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR);
    }
}

const MaterialSSBO* RTTracedScene::TracedMaterial(Entity entity) const
{
    const uint32_t index = EntityIndex(entity);
    // The id check rejects an entity whose index has passed to another. A tracedIn of 0 marks an
    // entry that was made but skipped for lack of geometry, so its material was never filled. The
    // pointer holds until the table grows or is cleared.
    return index < m_Entities.size() && m_Entities[index].entity == entity && m_Entities[index].tracedIn != 0
               ? &m_Entities[index].material
               : nullptr;
}

void RTTracedScene::WriteMaterials(MaterialSSBO* records, RTSimplifiedMaterial* simplified, uint32_t simplifiedCapacity,
                                   uint64_t since) const
{
    auto write = [&](uint32_t index) {
        const MaterialSSBO& material = m_Entities[index].material;
        records[index] = material;
        if (simplified != nullptr && index < simplifiedCapacity) {
            simplified[index] = MakeSimplifiedMaterial(material);
        }
    };
    // At serial 10, a since of 6 needs builds 7 to 10, which fill the four slots; a since of 5
    // would need build 6, whose slot build 10 has taken. Testing since > m_Serial first keeps the
    // unsigned subtraction from wrapping.
    if (since == 0 || since > m_Serial || m_Serial - since > kChangeHistory) {
        for (const RTInstance& instance : m_Instances) {
            write(EntityIndex(instance.entity));
        }
        return;
    }
    // An index of an earlier build's changes may lie past this frame's entries: its entity is not traced now,
    // and comes back as changed.
    for (uint64_t serial = since + 1; serial <= m_Serial; ++serial) {
        // An index listed by several builds is written more than once, each time with the entity's
        // latest record, so the order does not matter. When since equals the serial, nothing is
        // written.
        for (const uint32_t index : m_Changes[serial % kChangeHistory].indices) {
            if (index < m_MaterialEntries) {
                write(index);
            }
        }
    }
}

} // namespace Orvek::ECS
