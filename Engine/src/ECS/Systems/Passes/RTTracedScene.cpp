#include "ECS/Systems/Passes/RTTracedScene.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/World.h"
#include "Renderer/Vulkan/VulkanBuffer.h"

namespace Orvek::ECS {

using Renderer::MaterialSSBO;
using Renderer::RTLight;
using Renderer::RTSimplifiedMaterial;

namespace {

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

} // namespace

RTGeometry GeometryOf(const EntityGPUBuffers& record, uint64_t mergedVertexAddress, uint64_t mergedIndexAddress)
{
    RTGeometry geometry;
    if (record.vertexBuffer && record.indexBuffer) {
        geometry.vertexAddress = record.vertexBuffer->GetDeviceAddress();
        geometry.indexAddress = record.indexBuffer->GetDeviceAddress();
        geometry.vertexCount = static_cast<uint32_t>(record.vertexBuffer->GetSize() / kRTVertexStride);
        geometry.indexCount = static_cast<uint32_t>(record.indexBuffer->GetSize() / 4);
    } else if (record.mergedRange.valid && mergedVertexAddress != 0 && mergedIndexAddress != 0) {
        geometry.vertexAddress = mergedVertexAddress + uint64_t{record.mergedRange.vertexOffset} * kRTVertexStride;
        geometry.indexAddress = mergedIndexAddress + uint64_t{record.mergedRange.firstIndex} * 4;
        geometry.vertexCount = record.mergedRange.vertexCount;
        geometry.indexCount = record.mergedRange.indexCount;
    }
    return geometry;
}

uint64_t MeshHashOf(const RTGeometry& geometry)
{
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

std::vector<RTLight> GatherRTLights(std::span<const GatheredLight> gathered, uint32_t counts[3])
{
    std::vector<RTLight> lights[3];
    for (const GatheredLight& candidate : gathered) {
        const LightComponent* light = &candidate.light;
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
            const Math::Vector3 fallback = type == LightType::Directional
                                               ? NormalizedTraceDirection({-0.5f, -0.8f, -0.3f})
                                               : Math::Vector3{0.0f, -1.0f, 0.0f};
            Store3(record.direction, candidate.placed ? NormalizedTraceDirection(
                                                            candidate.rotation.Rotate(Math::Vector3{0.0f, 0.0f, -1.0f}))
                                                      : fallback);
        }
        if (type == LightType::Spot) {
            constexpr float kDegrees = 3.14159265358979f / 180.0f;
            record.innerCutoff = std::cos(light->innerConeAngle * kDegrees);
            record.outerCutoff = std::cos(light->outerConeAngle * kDegrees);
        }
        lights[light->type].push_back(record);
    }
    std::vector<RTLight> all;
    for (int kind = 0; kind < 3; ++kind) {
        const size_t room = Renderer::kMaxRTLights - all.size();
        const size_t taken = std::min(room, lights[kind].size());
        all.insert(all.end(), lights[kind].begin(), lights[kind].begin() + static_cast<std::ptrdiff_t>(taken));
        counts[kind] = static_cast<uint32_t>(taken);
    }
    return all;
}

bool RTTracedScene::Build(const SceneGather& gather, std::span<const EntityGPUBuffers> records, uint64_t mergedVertex,
                          uint64_t mergedIndex, SceneTransforms* transforms)
{
    m_Instances.clear();
    if (gather.MeshEntities().empty()) {
        return false;
    }
    for (const GatheredTracedMesh& mesh : gather.TracedMeshes()) {
        const uint32_t index = EntityIndex(mesh.entity);
        if (index >= records.size() || !records[index].valid) {
            continue;
        }
        const RTGeometry geometry = GeometryOf(records[index], mergedVertex, mergedIndex);
        if (geometry.vertexAddress == 0 || geometry.indexAddress == 0) {
            continue;
        }
        RTInstance& instance = m_Instances.emplace_back();
        instance.entity = mesh.entity;
        instance.geometry = geometry;
        instance.matrix =
            mesh.placed && transforms != nullptr ? transforms->WorldMatrix(mesh.entity) : Math::Matrix4::Identity();
        instance.material = MakeRTMaterialRecord(mesh.material);
    }
    m_Lights = GatherRTLights(gather.Lights(), m_LightCounts);
    return true;
}

uint32_t RTTracedScene::MaterialEntries() const
{
    uint32_t needed = 0;
    for (const RTInstance& instance : m_Instances) {
        needed = std::max(needed, EntityIndex(instance.entity) + 1);
    }
    return needed;
}

void RTTracedScene::WriteMaterials(MaterialSSBO* records, RTSimplifiedMaterial* simplified,
                                   uint32_t simplifiedCapacity) const
{
    for (const RTInstance& instance : m_Instances) {
        const uint32_t index = EntityIndex(instance.entity);
        records[index] = instance.material;
        if (simplified != nullptr && index < simplifiedCapacity) {
            simplified[index] = MakeSimplifiedMaterial(instance.material);
        }
    }
}

} // namespace Orvek::ECS
