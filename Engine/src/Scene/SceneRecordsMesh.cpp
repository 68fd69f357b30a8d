#include "Scene/SceneRecordsMesh.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/MeshValidation.h"
#include "Logging/Logger.h"
#include "Scene/RecordFields.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

/// The JSON library's conversion to 8 bits: integers keep their low byte, floats are truncated first.
uint8_t JsonToUInt8(const Json& value)
{
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        return static_cast<uint8_t>(static_cast<int64_t>(std::clamp(truncated, -9.0e18, 9.0e18)) & 0xFF);
    }
    if (value.is_number_unsigned()) {
        return static_cast<uint8_t>(value.get<uint64_t>() & 0xFF);
    }
    return static_cast<uint8_t>(value.get<int64_t>() & 0xFF);
}

/// A small code taken only when it lies in [low, high]; otherwise the field keeps its value.
template <typename T>
void ReadRanged(const Json& record, const char* key, T& field, int64_t low, int64_t high)
{
    if (!record.is_object()) {
        return;
    }
    const auto found = record.find(key);
    if (found == record.end()) {
        return;
    }
    int64_t value = 0;
    if constexpr (std::is_same_v<T, uint8_t>) {
        value = JsonToUInt8(*found);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        value = JsonToUInt32(*found);
    } else {
        value = JsonToInt32(*found);
    }
    if (value >= low && value <= high) {
        field = static_cast<T>(value);
    }
}

void ReadTexturePath(const Json& record, const char* key, std::string& field)
{
    if (record.is_object()) {
        if (const auto found = record.find(key); found != record.end()) {
            field = JsonToBoundedString(*found, kMaxTexturePathBytes);
        }
    }
}

bool Differs(const Math::Vector4& v, float value)
{
    return v.x != value || v.y != value || v.z != value || v.w != value;
}

Vertex ReadVertex(const Json& element)
{
    Vertex vertex;
    ReadField(element, "position", vertex.position);
    ReadField(element, "normal", vertex.normal);
    if (element.is_object()) {
        if (const auto uv = element.find("uv"); uv != element.end()) {
            vertex.uv = uv->is_array() && uv->size() >= 2
                            ? Math::Vector2{JsonToFloat((*uv)[0]), JsonToFloat((*uv)[1])}
                            : Math::Vector2{0.0f, 0.0f};
        }
        if (const auto bones = element.find("boneIndices");
            bones != element.end() && bones->is_array() && bones->size() >= 4) {
            for (int i = 0; i < 4; ++i) {
                vertex.boneIndices[i] = std::min<uint32_t>(JsonToUInt32((*bones)[i]), 255u);
            }
        }
    }
    ReadField(element, "color", vertex.color);
    ReadField(element, "tangent", vertex.tangent);
    ReadField(element, "boneWeights", vertex.boneWeights);
    return vertex;
}

Json WriteVertex(const Vertex& vertex)
{
    Json out = Json::object();
    out["position"] = SerializeVec3(vertex.position);
    out["normal"] = SerializeVec3(vertex.normal);
    out["uv"] = SerializeVec2(vertex.uv);
    if (Differs(vertex.color, 1.0f)) {
        out["color"] = SerializeQuat(vertex.color);
    }
    if (vertex.tangent.x != 0.0f || vertex.tangent.y != 0.0f || vertex.tangent.z != 0.0f) {
        out["tangent"] = SerializeQuat(vertex.tangent);
    }
    if (Differs(vertex.boneWeights, 0.0f)) {
        out["boneWeights"] = SerializeQuat(vertex.boneWeights);
        out["boneIndices"] = Json::array(
            {vertex.boneIndices[0], vertex.boneIndices[1], vertex.boneIndices[2], vertex.boneIndices[3]});
    }
    return out;
}

/// Adds the mesh only when it has geometry; a malformed one was already refused by the reader.
void ReadMeshRecord(RecordReadContext& context, const Json& record)
{
    MeshComponent mesh = DeserializeMeshComponent(record);
    if (!mesh.vertices.empty() && !mesh.indices.empty()) {
        context.world.AddComponent<MeshComponent>(context.entity, mesh);
    }
}

bool WriteMeshRecord(const World& world, Entity entity, const RecordWriteOptions& options, Json& out)
{
    const MeshComponent* mesh = world.GetComponent<MeshComponent>(entity);
    if (mesh == nullptr) {
        return false;
    }
    out = SerializeMeshComponent(*mesh, options.includeMeshGeometry);
    return true;
}

} // namespace

MeshComponent DeserializeMeshComponent(const Json& record)
{
    MeshComponent mesh;
    if (!record.is_object()) {
        return mesh;
    }
    if (const auto vertices = record.find("vertices"); vertices != record.end() && vertices->is_array()) {
        if (vertices->size() > kMaxMeshVertices) {
            ORVEK_LOG_WARN(ASSET, "Mesh vertex count %zu exceeds cap", vertices->size());
            return MeshComponent{};
        }
        mesh.vertices.reserve(vertices->size());
        for (const Json& element : *vertices) {
            mesh.vertices.push_back(ReadVertex(element));
        }
    }
    if (const auto indices = record.find("indices");
        indices != record.end() && indices->is_array() && indices->size() <= kMaxMeshIndices) {
        std::vector<uint32_t> values;
        values.reserve(indices->size());
        for (const Json& index : *indices) {
            values.push_back(JsonToUInt32(index));
        }
        mesh.indices = std::move(values);
    }
    if (const auto subMeshes = record.find("subMeshes"); subMeshes != record.end() && subMeshes->is_array()) {
        const size_t count = std::min(subMeshes->size(), kMaxSubMeshes);
        for (size_t i = 0; i < count; ++i) {
            const Json& element = (*subMeshes)[i];
            SubMesh sub;
            ReadField(element, "indexOffset", sub.indexOffset);
            ReadField(element, "indexCount", sub.indexCount);
            ReadField(element, "materialSlot", sub.materialSlot);
            ReadField(element, "name", sub.name);
            mesh.subMeshes.push_back(std::move(sub));
        }
    }
    // A file may name vertices or indices that do not exist; such geometry would be read past its end.
    std::string reason;
    if (!IsMeshWellFormed(mesh, &reason)) {
        ORVEK_LOG_WARN(ASSET, "Mesh refused: %s", reason.c_str());
        return MeshComponent{};
    }
    return mesh;
}

Json SerializeMeshComponent(const MeshComponent& mesh, bool includeGeometry)
{
    Json out = Json::object();
    out["vertexCount"] = static_cast<uint64_t>(mesh.vertices.size());
    out["indexCount"] = static_cast<uint64_t>(mesh.indices.size());
    if (includeGeometry) {
        Json vertices = Json::array();
        for (const Vertex& vertex : mesh.vertices) {
            vertices.push_back(WriteVertex(vertex));
        }
        out["vertices"] = std::move(vertices);
        Json indices = Json::array();
        for (uint32_t index : mesh.indices) {
            indices.push_back(index);
        }
        out["indices"] = std::move(indices);
    }
    if (!mesh.subMeshes.empty()) {
        Json subMeshes = Json::array();
        for (const SubMesh& sub : mesh.subMeshes) {
            Json entry = Json::object();
            entry["indexOffset"] = sub.indexOffset;
            entry["indexCount"] = sub.indexCount;
            entry["materialSlot"] = sub.materialSlot;
            if (!sub.name.empty()) {
                entry["name"] = sub.name;
            }
            subMeshes.push_back(std::move(entry));
        }
        out["subMeshes"] = std::move(subMeshes);
    }
    return out;
}

LODComponent DeserializeLODComponent(const Json& record)
{
    LODComponent lod;
    ReadField(record, "levelCount", lod.levelCount);
    ReadField(record, "baseDistance", lod.baseDistance);
    ReadField(record, "distanceMultiplier", lod.distanceMultiplier);
    ReadField(record, "enabled", lod.enabled);
    ReadField(record, "autoGenerated", lod.autoGenerated);
    if (!record.is_object()) {
        return lod;
    }
    if (const auto ratios = record.find("reductionRatios"); ratios != record.end() && ratios->is_array()) {
        const size_t count = std::min<size_t>(ratios->size(), kMaxLODLevels);
        for (size_t i = 0; i < count; ++i) {
            lod.reductionRatios[i] = JsonToFloat((*ratios)[i]);
        }
    }
    const auto levels = record.find("levels");
    if (levels == record.end() || !levels->is_array() || lod.levelCount <= 0) {
        return lod;
    }
    // Never past the fifth slot, whatever the count says.
    const size_t count = std::min({static_cast<size_t>(lod.levelCount), levels->size(), size_t{kMaxLODLevels}});
    for (size_t i = 0; i < count; ++i) {
        const Json& element = (*levels)[i];
        LODLevel& level = lod.levels[i];
        if (element.is_object()) {
            if (const auto mesh = element.find("mesh"); mesh != element.end()) {
                level.mesh = DeserializeMeshComponent(*mesh);
            }
            ReadField(element, "maxDistance", level.maxDistance);
            ReadField(element, "reductionRatio", level.reductionRatio);
        }
        level.vertexCount = static_cast<uint32_t>(level.mesh.vertices.size());
        level.triangleCount = static_cast<uint32_t>(level.mesh.indices.size() / 3);
    }
    return lod;
}

Json SerializeLODComponent(const LODComponent& lod)
{
    Json out = Json::object();
    out["levelCount"] = WriteFloat(static_cast<float>(lod.levelCount));
    out["baseDistance"] = WriteFloat(lod.baseDistance);
    out["distanceMultiplier"] = WriteFloat(lod.distanceMultiplier);
    out["enabled"] = lod.enabled;
    out["autoGenerated"] = lod.autoGenerated ? 1.0 : 0.0;
    Json ratios = Json::array();
    for (float ratio : lod.reductionRatios) {
        ratios.push_back(WriteFloat(ratio));
    }
    out["reductionRatios"] = std::move(ratios);
    Json levels = Json::array();
    const int32_t count = std::clamp<int32_t>(lod.levelCount, 0, kMaxLODLevels);
    for (int32_t i = 0; i < count; ++i) {
        Json level = Json::object();
        level["mesh"] = SerializeMeshComponent(lod.levels[i].mesh, true);
        level["maxDistance"] = WriteFloat(lod.levels[i].maxDistance);
        level["reductionRatio"] = WriteFloat(lod.levels[i].reductionRatio);
        levels.push_back(std::move(level));
    }
    out["levels"] = std::move(levels);
    return out;
}

MaterialComponent DeserializeMaterialComponent(const Json& record)
{
    MaterialComponent m;
    ReadField(record, "baseColor", m.baseColor);
    ReadField(record, "opacity", m.opacity);
    ReadField(record, "metallic", m.metallic);
    ReadField(record, "roughness", m.roughness);
    ReadField(record, "emissiveColor", m.emissiveColor);
    ReadField(record, "emissiveStrength", m.emissiveStrength);
    ReadRanged(record, "alphaMode", m.alphaMode, 0, 2);
    ReadField(record, "alphaCutoff", m.alphaCutoff);
    ReadField(record, "baseColorTexture", m.baseColorTexture);
    ReadField(record, "normalTexture", m.normalTexture);
    ReadField(record, "metallicRoughnessTexture", m.metallicRoughnessTexture);
    ReadField(record, "emissiveTexture", m.emissiveTexture);
    ReadField(record, "doubleSided", m.doubleSided);
    ReadField(record, "castShadows", m.castShadows);
    ReadField(record, "receiveShadows", m.receiveShadows);
    ReadField(record, "excludeFromCelShading", m.excludeFromCelShading);
    ReadField(record, "flatShading", m.flatShading);
    ReadField(record, "affineTexturing", m.affineTexturing);
    ReadField(record, "vertexSnapping", m.vertexSnapping);
    ReadField(record, "stippleTransparency", m.stippleTransparency);
    ReadField(record, "uvQuantize", m.uvQuantize);
    ReadField(record, "gouraudOnly", m.gouraudOnly);
    ReadRanged(record, "vertexSnapResolution", m.vertexSnapResolution, 1, 255);
    ReadRanged(record, "shadowDitherMode", m.shadowDitherMode, 0, 3);
    ReadRanged(record, "shadowDitherPattern", m.shadowDitherPattern, 0, 7);
    ReadField(record, "ditherGradient", m.ditherGradient);
    ReadRanged(record, "ditherGradientBands", m.ditherGradientBands, 2, 8);
    ReadRanged(record, "ditherGradientPattern", m.ditherGradientPattern, 0, 5);
    ReadField(record, "ditherTransparency", m.ditherTransparency);
    ReadRanged(record, "ditherTransPattern", m.ditherTransPattern, 0, 3);
    ReadField(record, "reflectivity", m.reflectivity);
    ReadField(record, "fresnelPower", m.fresnelPower);
    ReadField(record, "rimLightStrength", m.rimLightStrength);
    ReadField(record, "outlineWidth", m.outlineWidth);
    ReadField(record, "outlineColor", m.outlineColor);
    ReadField(record, "transmission", m.transmission);
    ReadField(record, "ior", m.ior);
    ReadField(record, "thickness", m.thickness);
    ReadField(record, "sssIntensity", m.sssIntensity);
    ReadField(record, "sssRadius", m.sssRadius);
    ReadField(record, "sssColor", m.sssColor);
    ReadField(record, "surfaceNoiseScale", m.surfaceNoiseScale);
    ReadField(record, "surfaceNoiseStrength", m.surfaceNoiseStrength);
    ReadFieldInPlace(record, "ditherTransBlendColor", m.ditherTransBlendColor);
    ReadField(record, "ditherTransOpacity", m.ditherTransOpacity);
    ReadField(record, "parallaxScale", m.parallaxScale);
    ReadRanged(record, "parallaxMode", m.parallaxMode, 0, 3);
    ReadRanged(record, "pomMaxSteps", m.pomMaxSteps, 1, 256);
    ReadField(record, "pomHeightScale", m.pomHeightScale);
    ReadTexturePath(record, "baseColorTexturePath", m.baseColorTexturePath);
    ReadTexturePath(record, "normalTexturePath", m.normalTexturePath);
    ReadTexturePath(record, "metallicRoughnessTexturePath", m.metallicRoughnessTexturePath);
    ReadTexturePath(record, "emissiveTexturePath", m.emissiveTexturePath);
    ReadTexturePath(record, "specularTexturePath", m.specularTexturePath);
    ReadTexturePath(record, "matcapTexturePath", m.matcapTexturePath);
    ReadTexturePath(record, "heightTexturePath", m.heightTexturePath);
    return m;
}

Json SerializeMaterialComponent(const MaterialComponent& m)
{
    Json out = Json::object();
    out["baseColor"] = SerializeVec3(m.baseColor);
    out["opacity"] = WriteFloat(m.opacity);
    out["metallic"] = WriteFloat(m.metallic);
    out["roughness"] = WriteFloat(m.roughness);
    out["emissiveColor"] = SerializeVec3(m.emissiveColor);
    out["emissiveStrength"] = WriteFloat(m.emissiveStrength);
    out["baseColorTexture"] = m.baseColorTexture;
    out["normalTexture"] = m.normalTexture;
    out["metallicRoughnessTexture"] = m.metallicRoughnessTexture;
    out["emissiveTexture"] = m.emissiveTexture;
    out["baseColorTexturePath"] = m.baseColorTexturePath;
    out["normalTexturePath"] = m.normalTexturePath;
    out["metallicRoughnessTexturePath"] = m.metallicRoughnessTexturePath;
    out["emissiveTexturePath"] = m.emissiveTexturePath;
    out["specularTexturePath"] = m.specularTexturePath;
    out["doubleSided"] = m.doubleSided;
    out["castShadows"] = m.castShadows;
    out["receiveShadows"] = m.receiveShadows;
    out["alphaMode"] = m.alphaMode;
    out["alphaCutoff"] = WriteFloat(m.alphaCutoff);
    out["heightTexturePath"] = m.heightTexturePath;
    out["parallaxScale"] = WriteFloat(m.parallaxScale);
    out["parallaxMode"] = static_cast<uint32_t>(m.parallaxMode);
    out["pomMaxSteps"] = static_cast<uint32_t>(m.pomMaxSteps);
    out["pomHeightScale"] = WriteFloat(m.pomHeightScale);
    out["flatShading"] = m.flatShading;
    out["affineTexturing"] = m.affineTexturing;
    out["vertexSnapping"] = m.vertexSnapping;
    out["stippleTransparency"] = m.stippleTransparency;
    out["uvQuantize"] = m.uvQuantize;
    out["gouraudOnly"] = m.gouraudOnly;
    out["vertexSnapResolution"] = m.vertexSnapResolution;
    out["shadowDitherMode"] = m.shadowDitherMode;
    out["shadowDitherPattern"] = m.shadowDitherPattern;
    out["reflectivity"] = WriteRawFloat(m.reflectivity);
    out["fresnelPower"] = WriteRawFloat(m.fresnelPower);
    out["rimLightStrength"] = WriteRawFloat(m.rimLightStrength);
    out["excludeFromCelShading"] = m.excludeFromCelShading;
    out["outlineWidth"] = WriteRawFloat(m.outlineWidth);
    out["outlineColor"] = SerializeVec3(m.outlineColor);
    out["ditherGradient"] = m.ditherGradient;
    out["ditherGradientBands"] = m.ditherGradientBands;
    out["ditherGradientPattern"] = m.ditherGradientPattern;
    out["ditherTransparency"] = m.ditherTransparency;
    out["ditherTransPattern"] = m.ditherTransPattern;
    out["ditherTransBlendColor"] = SerializeRawVec3(m.ditherTransBlendColor);
    out["ditherTransOpacity"] = WriteRawFloat(m.ditherTransOpacity);
    out["transmission"] = WriteFloat(m.transmission);
    out["ior"] = WriteFloat(m.ior);
    out["thickness"] = WriteFloat(m.thickness);
    out["sssIntensity"] = WriteFloat(m.sssIntensity);
    out["sssRadius"] = WriteFloat(m.sssRadius);
    out["sssColor"] = SerializeVec3(m.sssColor);
    out["matcapTexturePath"] = m.matcapTexturePath;
    out["surfaceNoiseScale"] = WriteFloat(m.surfaceNoiseScale);
    out["surfaceNoiseStrength"] = WriteFloat(m.surfaceNoiseStrength);
    return out;
}

MaterialSlotsComponent DeserializeMaterialSlotsComponent(const Json& record)
{
    MaterialSlotsComponent slots;
    if (record.is_object()) {
        if (const auto list = record.find("slots"); list != record.end() && list->is_array()) {
            for (const Json& slot : *list) {
                slots.slots.push_back(DeserializeMaterialComponent(slot));
            }
        }
    }
    return slots;
}

Json SerializeMaterialSlotsComponent(const MaterialSlotsComponent& slots)
{
    Json list = Json::array();
    for (const MaterialComponent& material : slots.slots) {
        list.push_back(SerializeMaterialComponent(material));
    }
    Json out = Json::object();
    out["slots"] = std::move(list);
    return out;
}

MeshRendererComponent DeserializeMeshRendererComponent(const Json& record)
{
    MeshRendererComponent r;
    ReadField(record, "enabled", r.enabled);
    ReadField(record, "frustumCull", r.frustumCull);
    ReadField(record, "occlusionCull", r.occlusionCull);
    ReadField(record, "maxDrawDistance", r.maxDrawDistance);
    ReadField(record, "renderQueue", r.renderQueue);
    ReadField(record, "renderLayerMask", r.renderLayerMask);
    ReadField(record, "lodBias", r.lodBias);
    ReadRanged(record, "shadowMode", r.shadowMode, 0, 255);
    ReadField(record, "contributeMotionVectors", r.contributeMotionVectors);
    ReadField(record, "customShaderName", r.customShaderName);
    ReadField(record, "allowInstancing", r.allowInstancing);
    ReadField(record, "wireframe", r.wireframe);
    if (record.is_object()) {
        if (const auto color = record.find("wireframeColor");
            color != record.end() && color->is_array() && color->size() == 3 &&
            std::all_of(color->begin(), color->end(), [](const Json& v) { return v.is_number(); })) {
            r.wireframeColor = DeserializeVec3(*color);
        }
    }
    ReadField(record, "wireframeOpacity", r.wireframeOpacity);
    return r;
}

Json SerializeMeshRendererComponent(const MeshRendererComponent& r)
{
    Json out = Json::object();
    out["enabled"] = r.enabled;
    out["frustumCull"] = r.frustumCull;
    out["occlusionCull"] = r.occlusionCull;
    out["maxDrawDistance"] = WriteFloat(r.maxDrawDistance);
    out["renderQueue"] = r.renderQueue;
    out["renderLayerMask"] = r.renderLayerMask;
    out["lodBias"] = WriteFloat(r.lodBias);
    out["shadowMode"] = r.shadowMode;
    out["contributeMotionVectors"] = r.contributeMotionVectors;
    out["allowInstancing"] = r.allowInstancing;
    out["wireframe"] = r.wireframe;
    if (r.wireframe) {
        out["wireframeColor"] = SerializeVec3(r.wireframeColor);
        out["wireframeOpacity"] = WriteFloat(r.wireframeOpacity);
    }
    if (!r.customShaderName.empty()) {
        out["customShaderName"] = r.customShaderName;
    }
    return out;
}

void RegisterMeshRecords(SceneRecordTable& table)
{
    SceneRecord mesh;
    mesh.key = "mesh";
    mesh.read = &ReadMeshRecord;
    mesh.write = &WriteMeshRecord;
    table.Add(mesh);
    table.Add(MakeSceneRecord<LODComponent, DeserializeLODComponent, SerializeLODComponent>("lod"));
    table.Add(MakeSceneRecord<MaterialComponent, DeserializeMaterialComponent, SerializeMaterialComponent>("material"));
    table.Add(MakeSceneRecord<MaterialSlotsComponent, DeserializeMaterialSlotsComponent,
                              SerializeMaterialSlotsComponent>("materialSlots"));
    table.Add(MakeSceneRecord<MeshRendererComponent, DeserializeMeshRendererComponent,
                              SerializeMeshRendererComponent>("meshRenderer"));
}

} // namespace Orvek::Scene
