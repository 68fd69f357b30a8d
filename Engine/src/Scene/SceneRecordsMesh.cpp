/*
 * Converts mesh, level-of-detail, material, material slot and mesh renderer components to JSON
 * scene records and back. Field lists cover the flat values, and hand-written code adds the
 * vertex, index, level and slot arrays around them. Mesh data for an entity and for a level of
 * detail passes through the same DeserializeMeshComponent, so one set of limits and one validity
 * check serves both. The mesh also has a writer that emits text directly, and it must produce the
 * same members as the JSON one. RegisterMeshRecords hands these functions to the record table.
 */
#include "Scene/SceneRecordsMesh.h"

#include <algorithm>
#include <string>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/MeshValidation.h"
#include "Logging/Logger.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// True as soon as one of the four components is not exactly the value. There is no tolerance, so a
// colour channel of 0.999 counts as different from 1 and is saved; a NaN also counts as different.
bool Differs(const Math::Vector4& v, float value)
{
    return v.x != value || v.y != value || v.z != value || v.w != value;
}

// These three are written for each vertex. Colour, tangent and bone data are optional and handled
// by hand, in ReadVertex, WriteVertex and WriteVertexText.
constexpr auto kVertexFields =
    Fields(Field("position", &Vertex::position), Field("normal", &Vertex::normal), Field("uv", &Vertex::uv));

// Both the JSON and the text writer go through this list, so a key added here reaches both. That
// is not so for vertices, whose optional members are spelled out in each writer.
constexpr auto kSubMeshFields =
    Fields(Field("indexOffset", &SubMesh::indexOffset), Field("indexCount", &SubMesh::indexCount),
           Field("materialSlot", &SubMesh::materialSlot), Field("name", &SubMesh::name, kFieldOmitEmpty));

// Members the record does not mention keep the defaults of Vertex. The writers leave out a white
// colour, a zero tangent and zero bone weights on that basis, so changing those defaults means
// changing the conditions in WriteVertex and WriteVertexText as well.
Vertex ReadVertex(const Json& element)
{
    Vertex vertex = ReadRecordFields<Vertex>(element, kVertexFields);
    if (element.is_object()) {
        // The array is taken only if it has at least four entries, because the loop reads exactly
        // four. A shorter one is ignored as a whole instead of being filled in part; entries past
        // the fourth are not looked at.
        if (const auto bones = element.find("boneIndices");
            bones != element.end() && bones->is_array() && bones->size() >= 4) {
            for (int i = 0; i < 4; ++i) {
                // Limits the index to the largest value one byte can hold. 300 is stored as 255,
                // where keeping only its low byte would give 44, an unrelated bone.
                vertex.boneIndices[i] = std::min<uint32_t>(JsonToUInt32((*bones)[i]), 255u);
            }
        }
    }
    ReadField(element, "color", vertex.color);
    ReadField(element, "tangent", vertex.tangent);
    ReadField(element, "boneWeights", vertex.boneWeights);
    return vertex;
}

/// Colour, tangent and bone data only where they differ from what the reader assumes.
Json WriteVertex(const Vertex& vertex)
{
    Json out = WriteRecordFields(vertex, kVertexFields);
    if (Differs(vertex.color, 1.0f)) {
        out["color"] = FieldToJson(vertex.color);
    }
    // Only x, y and z decide whether there is a tangent. The fourth component is saved along with
    // them but does not cause the key to be written by itself.
    if (vertex.tangent.x != 0.0f || vertex.tangent.y != 0.0f || vertex.tangent.z != 0.0f) {
        out["tangent"] = FieldToJson(vertex.tangent);
    }
    // Indices are saved only together with weights: when all four weights are zero, the indices
    // select bones that have no influence on the vertex.
    if (Differs(vertex.boneWeights, 0.0f)) {
        out["boneWeights"] = FieldToJson(vertex.boneWeights);
        out["boneIndices"] =
            Json::array({vertex.boneIndices[0], vertex.boneIndices[1], vertex.boneIndices[2], vertex.boneIndices[3]});
    }
    return out;
}

/// Adds the mesh only when it has geometry; a malformed one was already refused by the reader.
void ReadMeshRecord(RecordReadContext& context, const Json& record)
{
    // A refused mesh comes back empty, so the one test below covers both a refusal and a record
    // without geometry. A record saved with geometry left out holds only counts and sub-meshes,
    // and therefore adds no component either.
    MeshComponent mesh = DeserializeMeshComponent(record);
    if (!mesh.vertices.empty() && !mesh.indices.empty()) {
        context.world.AddComponent<MeshComponent>(context.entity, mesh);
    }
}

// Returning false means that the entity has no mesh, and out is then left as it was. With geometry
// switched off the record is still written, but cannot rebuild the mesh.
bool WriteMeshRecord(const World& world, Entity entity, const RecordWriteOptions& options, Json& out)
{
    const MeshComponent* mesh = world.GetComponent<MeshComponent>(entity);
    if (mesh == nullptr) {
        return false;
    }
    out = SerializeMeshComponent(*mesh, options.includeMeshGeometry);
    return true;
}

// The text goes out in the order of the calls, so the sorting by key is kept by hand: boneIndices,
// boneWeights, color, normal, position, tangent, uv. A new member must be placed at its sorted
// position here and also be added to WriteVertex under the same condition.
void WriteVertexText(RecordTextWriter& out, const Vertex& vertex)
{
    // The members of WriteVertex, in key order.
    out.BeginObject();
    if (Differs(vertex.boneWeights, 0.0f)) {
        out.Key("boneIndices");
        out.BeginArray();
        for (int i = 0; i < 4; ++i) {
            out.Unsigned(vertex.boneIndices[i]);
        }
        out.EndArray();
        out.Key("boneWeights");
        out.Vec4(vertex.boneWeights);
    }
    if (Differs(vertex.color, 1.0f)) {
        out.Key("color");
        out.Vec4(vertex.color);
    }
    out.Key("normal");
    out.Vec3(vertex.normal);
    out.Key("position");
    out.Vec3(vertex.position);
    if (vertex.tangent.x != 0.0f || vertex.tangent.y != 0.0f || vertex.tangent.z != 0.0f) {
        out.Key("tangent");
        out.Vec4(vertex.tangent);
    }
    out.Key("uv");
    out.Vec2(vertex.uv);
    out.EndObject();
}

// Writes the record straight to text without first building a JSON tree, which for a large mesh
// would hold a separate value for each number of each vertex.
bool WriteMeshRecordText(const World& world, Entity entity, const RecordWriteOptions& options, RecordTextWriter& out)
{
    const MeshComponent* mesh = world.GetComponent<MeshComponent>(entity);
    if (mesh == nullptr) {
        // This comes before the first call on the writer, so an entity without a mesh leaves no
        // half-open object behind.
        return false;
    }
    // The members of SerializeMeshComponent, in key order.
    out.BeginObject();
    out.Key("indexCount");
    out.Unsigned(mesh->indices.size());
    // The geometry option is tested twice in this function, because "subMeshes" and "vertexCount"
    // sort between "indices" and "vertices".
    if (options.includeMeshGeometry) {
        out.Key("indices");
        out.BeginArray();
        for (const uint32_t index : mesh->indices) {
            out.Unsigned(index);
        }
        out.EndArray();
    }
    if (!mesh->subMeshes.empty()) {
        out.Key("subMeshes");
        out.BeginArray();
        for (const SubMesh& sub : mesh->subMeshes) {
            RecordDetail::WriteRecordFieldsText(out, sub, kSubMeshFields, FloatStyle::Rounded);
        }
        out.EndArray();
    }
    out.Key("vertexCount");
    out.Unsigned(mesh->vertices.size());
    if (options.includeMeshGeometry) {
        out.Key("vertices");
        out.BeginArray();
        for (const Vertex& vertex : mesh->vertices) {
            WriteVertexText(out, vertex);
        }
        out.EndArray();
    }
    out.EndObject();
    return true;
}

// Holds only the flat values. The "reductionRatios" and "levels" arrays are read and written by
// hand in the two LOD functions below.
constexpr auto kLODFields = Fields(
    Field("levelCount", &LODComponent::levelCount, kFieldAsNumber), Field("baseDistance", &LODComponent::baseDistance),
    Field("distanceMultiplier", &LODComponent::distanceMultiplier), Field("enabled", &LODComponent::enabled),
    Field("autoGenerated", &LODComponent::autoGenerated, kFieldAsNumber));

// The vertex and triangle counts of a level are not listed, since the reader works them out from
// the mesh it has loaded.
constexpr auto kLODLevelFields =
    Fields(Field("maxDistance", &LODLevel::maxDistance), Field("reductionRatio", &LODLevel::reductionRatio));

// The limit in bytes shared by the seven texture paths of a material.
constexpr std::size_t kPath = kMaxTexturePathBytes;

// The list is used for an entity's own material and for each entry of the material slots, so a
// field added here appears in both. Some ranges start above zero: vertexSnapResolution and
// pomMaxSteps at 1, ditherGradientBands at 2. The ranges of the mode and pattern fields must be
// widened when such a field gains a value.
constexpr auto kMaterialFields = Fields(
    Field("baseColor", &MaterialComponent::baseColor), Field("opacity", &MaterialComponent::opacity),
    Field("metallic", &MaterialComponent::metallic), Field("roughness", &MaterialComponent::roughness),
    Field("emissiveColor", &MaterialComponent::emissiveColor),
    Field("emissiveStrength", &MaterialComponent::emissiveStrength),
    RangedField("alphaMode", &MaterialComponent::alphaMode, 0, 2),
    Field("alphaCutoff", &MaterialComponent::alphaCutoff),
    Field("baseColorTexture", &MaterialComponent::baseColorTexture),
    Field("normalTexture", &MaterialComponent::normalTexture),
    Field("metallicRoughnessTexture", &MaterialComponent::metallicRoughnessTexture),
    Field("emissiveTexture", &MaterialComponent::emissiveTexture),
    Field("doubleSided", &MaterialComponent::doubleSided), Field("castShadows", &MaterialComponent::castShadows),
    Field("receiveShadows", &MaterialComponent::receiveShadows),
    Field("excludeFromCelShading", &MaterialComponent::excludeFromCelShading),
    Field("flatShading", &MaterialComponent::flatShading),
    Field("affineTexturing", &MaterialComponent::affineTexturing),
    Field("vertexSnapping", &MaterialComponent::vertexSnapping),
    Field("stippleTransparency", &MaterialComponent::stippleTransparency),
    Field("uvQuantize", &MaterialComponent::uvQuantize), Field("gouraudOnly", &MaterialComponent::gouraudOnly),
    RangedField("vertexSnapResolution", &MaterialComponent::vertexSnapResolution, 1, 255),
    RangedField("shadowDitherMode", &MaterialComponent::shadowDitherMode, 0, 3),
    RangedField("shadowDitherPattern", &MaterialComponent::shadowDitherPattern, 0, 7),
    Field("ditherGradient", &MaterialComponent::ditherGradient),
    RangedField("ditherGradientBands", &MaterialComponent::ditherGradientBands, 2, 8),
    RangedField("ditherGradientPattern", &MaterialComponent::ditherGradientPattern, 0, 5),
    Field("ditherTransparency", &MaterialComponent::ditherTransparency),
    RangedField("ditherTransPattern", &MaterialComponent::ditherTransPattern, 0, 3),
    Field("reflectivity", &MaterialComponent::reflectivity, kFieldExact),
    Field("fresnelPower", &MaterialComponent::fresnelPower, kFieldExact),
    Field("rimLightStrength", &MaterialComponent::rimLightStrength, kFieldExact),
    Field("outlineWidth", &MaterialComponent::outlineWidth, kFieldExact),
    Field("outlineColor", &MaterialComponent::outlineColor), Field("transmission", &MaterialComponent::transmission),
    Field("ior", &MaterialComponent::ior), Field("thickness", &MaterialComponent::thickness),
    Field("sssIntensity", &MaterialComponent::sssIntensity), Field("sssRadius", &MaterialComponent::sssRadius),
    Field("sssColor", &MaterialComponent::sssColor), Field("surfaceNoiseScale", &MaterialComponent::surfaceNoiseScale),
    Field("surfaceNoiseStrength", &MaterialComponent::surfaceNoiseStrength),
    Field("ditherTransBlendColor", &MaterialComponent::ditherTransBlendColor, kFieldInPlace | kFieldExact),
    Field("ditherTransOpacity", &MaterialComponent::ditherTransOpacity, kFieldExact),
    Field("parallaxScale", &MaterialComponent::parallaxScale),
    RangedField("parallaxMode", &MaterialComponent::parallaxMode, 0, 3, kFieldAsUnsigned),
    RangedField("pomMaxSteps", &MaterialComponent::pomMaxSteps, 1, 256, kFieldAsUnsigned),
    Field("pomHeightScale", &MaterialComponent::pomHeightScale),
    BoundedField("baseColorTexturePath", &MaterialComponent::baseColorTexturePath, kPath),
    BoundedField("normalTexturePath", &MaterialComponent::normalTexturePath, kPath),
    BoundedField("metallicRoughnessTexturePath", &MaterialComponent::metallicRoughnessTexturePath, kPath),
    BoundedField("emissiveTexturePath", &MaterialComponent::emissiveTexturePath, kPath),
    BoundedField("specularTexturePath", &MaterialComponent::specularTexturePath, kPath),
    BoundedField("matcapTexturePath", &MaterialComponent::matcapTexturePath, kPath),
    BoundedField("heightTexturePath", &MaterialComponent::heightTexturePath, kPath));

constexpr auto kMeshRendererFields =
    Fields(Field("enabled", &MeshRendererComponent::enabled), Field("frustumCull", &MeshRendererComponent::frustumCull),
           Field("occlusionCull", &MeshRendererComponent::occlusionCull),
           Field("maxDrawDistance", &MeshRendererComponent::maxDrawDistance),
           Field("renderQueue", &MeshRendererComponent::renderQueue),
           Field("renderLayerMask", &MeshRendererComponent::renderLayerMask),
           Field("lodBias", &MeshRendererComponent::lodBias), Field("shadowMode", &MeshRendererComponent::shadowMode),
           Field("contributeMotionVectors", &MeshRendererComponent::contributeMotionVectors),
           Field("customShaderName", &MeshRendererComponent::customShaderName, kFieldOmitEmpty),
           Field("allowInstancing", &MeshRendererComponent::allowInstancing),
           Field("wireframe", &MeshRendererComponent::wireframe));

// Lets a writer that works from the field lists alone make the same choice that
// SerializeMeshRendererComponent makes with its own test of the flag.
bool WireframeOn(const MeshRendererComponent& renderer) { return renderer.wireframe; }

/// Read last, and written only while the wireframe is on.
constexpr auto kWireframeFields =
    Fields(Field("wireframeColor", &MeshRendererComponent::wireframeColor, kFieldExactShape).WrittenWhen(&WireframeOn),
           Field("wireframeOpacity", &MeshRendererComponent::wireframeOpacity).WrittenWhen(&WireframeOn));

} // namespace

// The "vertexCount" and "indexCount" keys are not read; the sizes come from the arrays themselves.
// Each limit acts differently: too many vertices give an empty mesh, too many indices leave the
// index list empty, and surplus sub-meshes are cut off.
MeshComponent DeserializeMeshComponent(const Json& record)
{
    MeshComponent mesh;
    if (!record.is_object()) {
        return mesh;
    }
    if (const auto vertices = record.find("vertices"); vertices != record.end() && vertices->is_array()) {
        // Checked before the reserve below, so an oversized list is turned away before memory is
        // claimed for its vertices.
        if (vertices->size() > kMaxMeshVertices) {
            ORVEK_LOG_WARN(ASSET, "Mesh vertex count %zu exceeds cap", vertices->size());
            return MeshComponent{};
        }
        mesh.vertices.reserve(vertices->size());
        for (const Json& element : *vertices) {
            mesh.vertices.push_back(ReadVertex(element));
        }
    }
    // The size limit is part of the condition, so an oversized index list is treated like a
    // missing one. ReadMeshRecord then adds no component, since it needs both vertices and
    // indices.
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
            mesh.subMeshes.push_back(ReadRecordFields<SubMesh>((*subMeshes)[i], kSubMeshFields));
        }
    }
    // A file may name vertices or indices that do not exist; such geometry would be read past its end.
    std::string reason;
    // Has to wait until the arrays are complete, because an index can only be judged against the
    // number of vertices: with 4 vertices the highest usable index is 3. On refusal the whole mesh
    // is given up, not just the offending part.
    if (!IsMeshWellFormed(mesh, &reason)) {
        ORVEK_LOG_WARN(ASSET, "Mesh refused: %s", reason.c_str());
        return MeshComponent{};
    }
    return mesh;
}

// The two counts are written even when the geometry is not, so a record without geometry still
// tells how large the mesh was.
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
        out["indices"] = mesh.indices;
    }
    // The key is left out when there are no sub-meshes; the reader takes a missing key as an empty
    // list.
    if (!mesh.subMeshes.empty()) {
        Json subMeshes = Json::array();
        for (const SubMesh& sub : mesh.subMeshes) {
            subMeshes.push_back(WriteRecordFields(sub, kSubMeshFields));
        }
        out["subMeshes"] = std::move(subMeshes);
    }
    return out;
}

// The flat fields are read first because levelCount, one of them, decides how many levels are read
// further down.
LODComponent DeserializeLODComponent(const Json& record)
{
    LODComponent lod = ReadRecordFields<LODComponent>(record, kLODFields);
    if (!record.is_object()) {
        return lod;
    }
    if (const auto ratios = record.find("reductionRatios"); ratios != record.end() && ratios->is_array()) {
        // Bounded by the size of the component's array, not by levelCount. Ratios missing from a
        // short list keep their defaults.
        const size_t count = std::min<size_t>(ratios->size(), kMaxLODLevels);
        for (size_t i = 0; i < count; ++i) {
            lod.reductionRatios[i] = JsonToFloat((*ratios)[i]);
        }
    }
    const auto levels = record.find("levels");
    // A count of zero or less has to leave here: converted to size_t below, -1 would become a huge
    // number and no longer limit anything.
    if (levels == record.end() || !levels->is_array() || lod.levelCount <= 0) {
        return lod;
    }
    // Never past the fifth slot, whatever the count says.
    const size_t count = std::min({static_cast<size_t>(lod.levelCount), levels->size(), size_t{kMaxLODLevels}});
    // The smallest of the three numbers wins. A levelCount of 3 with five saved levels reads the
    // first three; with only two saved levels it reads two, and the third slot keeps its defaults.
    for (size_t i = 0; i < count; ++i) {
        const Json& element = (*levels)[i];
        LODLevel& level = lod.levels[i];
        // An entry that is not an object leaves its level at the defaults but still uses up its
        // slot, so the levels after it keep their positions.
        if (element.is_object()) {
            if (const auto mesh = element.find("mesh"); mesh != element.end()) {
                // A level whose mesh is refused gets an empty one, and the remaining levels are
                // still read.
                level.mesh = DeserializeMeshComponent(*mesh);
            }
            ReadFields(element, level, kLODLevelFields);
        }
        // Taken from the mesh as it was loaded, so the counts agree with it even when the mesh was
        // refused and both are 0. With three indices per triangle, 36 indices give 12 triangles.
        level.vertexCount = static_cast<uint32_t>(level.mesh.vertices.size());
        level.triangleCount = static_cast<uint32_t>(level.mesh.indices.size() / 3);
    }
    return lod;
}

Json SerializeLODComponent(const LODComponent& lod)
{
    Json out = WriteRecordFields(lod, kLODFields);
    Json ratios = Json::array();
    // Writes the whole array whatever levelCount says, so ratios set for levels not in use survive
    // a save.
    for (float ratio : lod.reductionRatios) {
        ratios.push_back(WriteFloat(ratio));
    }
    out["reductionRatios"] = std::move(ratios);
    Json levels = Json::array();
    // Keeps the loop inside the levels array when the count is out of range. A negative count
    // gives an empty "levels" list.
    const int32_t count = std::clamp<int32_t>(lod.levelCount, 0, kMaxLODLevels);
    for (int32_t i = 0; i < count; ++i) {
        Json level = Json::object();
        // Geometry is always included here. The option that leaves it out of an entity's mesh
        // record does not reach this function, so the levels are saved in full either way.
        level["mesh"] = SerializeMeshComponent(lod.levels[i].mesh, true);
        WriteFields(level, lod.levels[i], kLODLevelFields);
        levels.push_back(std::move(level));
    }
    out["levels"] = std::move(levels);
    return out;
}

MaterialComponent DeserializeMaterialComponent(const Json& record)
{
    // The scalars are value-with-default reads: anything but an object raises type error 306 rather than
    // loading as a white material.
    if (!record.is_object()) {
        (void)record.value("opacity", 1.0f);
    }
    return ReadRecordFields<MaterialComponent>(record, kMaterialFields);
}

Json SerializeMaterialComponent(const MaterialComponent& material)
{
    return WriteRecordFields(material, kMaterialFields);
}

// The order of the file is kept, so an entry's position in the list is its slot number. Entries
// past the limit are dropped, and a record without a "slots" array gives an empty component.
MaterialSlotsComponent DeserializeMaterialSlotsComponent(const Json& record)
{
    MaterialSlotsComponent slots;
    if (record.is_object()) {
        if (const auto list = record.find("slots"); list != record.end() && list->is_array()) {
            // A few bytes of "{}" per slot would otherwise claim a whole material each.
            const size_t count = std::min(list->size(), kMaxMaterialSlots);
            slots.slots.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                // An entry that is not an object raises the type error of
                // DeserializeMaterialComponent. It is not caught here, so one such entry ends the
                // read of the whole component.
                slots.slots.push_back(DeserializeMaterialComponent((*list)[i]));
            }
        }
    }
    return slots;
}

// The list is wrapped in an object because the reader looks for a "slots" key. A component without
// materials still writes the key, with an empty array.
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

// The wireframe colour and opacity are looked for even when the wireframe is off. Records saved in
// that state do not contain them, and the defaults then stay.
MeshRendererComponent DeserializeMeshRendererComponent(const Json& record)
{
    MeshRendererComponent renderer = ReadRecordFields<MeshRendererComponent>(record, kMeshRendererFields);
    ReadFields(record, renderer, kWireframeFields);
    return renderer;
}

// A colour or opacity chosen while the wireframe is off is not saved, so after a load the defaults
// are back.
Json SerializeMeshRendererComponent(const MeshRendererComponent& renderer)
{
    Json out = WriteRecordFields(renderer, kMeshRendererFields);
    if (renderer.wireframe) {
        WriteFields(out, renderer, kWireframeFields);
    }
    return out;
}

// The mesh record is put together by hand because its reader may decide to add no component and
// its writer depends on the save options. The others wrap a function pair that converts a
// component to JSON and back.
void RegisterMeshRecords(SceneRecordTable& table)
{
    SceneRecord mesh;
    mesh.key = ECS::RecordKeyOf<MeshComponent>();
    mesh.read = &ReadMeshRecord;
    mesh.write = &WriteMeshRecord;
    // The second way to write the same record. A change to SerializeMeshComponent must be repeated
    // in WriteMeshRecordText, or the saved members depend on which of the two is used.
    mesh.writeText = &WriteMeshRecordText;
    table.Add(mesh);
    table.Add(DescribedBy<LODComponent, kLODFields>(
        MakeSceneRecord<LODComponent, DeserializeLODComponent, SerializeLODComponent>()));
    table.Add(DescribedBy<MaterialComponent, kMaterialFields>(
        MakeSceneRecord<MaterialComponent, DeserializeMaterialComponent, SerializeMaterialComponent>()));
    // Registered without a field list, since the component is saved as a single array of materials
    // and has no flat fields to describe.
    table.Add(
        MakeSceneRecord<MaterialSlotsComponent, DeserializeMaterialSlotsComponent, SerializeMaterialSlotsComponent>());
    // Both lists are named for the description and again for the text writer. Leaving
    // kWireframeFields out of the second would drop the wireframe colour and opacity from the text
    // form while the JSON form still had them.
    table.Add(DescribedBy<MeshRendererComponent, kMeshRendererFields, kWireframeFields>(
        WithTextWriter<MeshRendererComponent, &WriteListedRecordText<MeshRendererComponent, FloatStyle::Rounded,
                                                                     kMeshRendererFields, kWireframeFields>>(
            MakeSceneRecord<MeshRendererComponent, DeserializeMeshRendererComponent,
                            SerializeMeshRendererComponent>())));
}

} // namespace Orvek::Scene
