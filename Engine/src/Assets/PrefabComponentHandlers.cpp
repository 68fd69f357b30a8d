// The built-in component handlers: each reads one component struct into prefab form and writes prefab values
// back into it. Apart from the mesh, the keys are the scene file's words for the same fields.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "Assets/PrefabManager.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/MeshValidation.h"
#include "ECS/World.h"
#include "Logging/Logger.h"

namespace Orvek::Assets {

namespace {

using Json = nlohmann::json;
using ECS::Entity;
using ECS::World;

/// The entity's component, added with its defaults when it has none (the World's systems hear of it then);
/// null for an entity that is no longer alive.
template <typename T>
T* ComponentFor(World& world, Entity entity)
{
    if (T* existing = world.GetComponent<T>(entity)) {
        return existing;
    }
    return world.AddComponent(entity, T{});
}

/// The value under key, or null. A component's maps hold a few keys each, which are compared in place: find
/// would first build a std::string of the key, an allocation for every key too long for its inline buffer,
/// once per key of every entity instantiated.
template <typename V>
const V* Find(const std::unordered_map<std::string, V>& map, std::string_view key)
{
    constexpr size_t kCompareInPlace = 16;
    if (map.size() > kCompareInPlace) {
        const auto found = map.find(std::string(key));
        return found != map.end() ? &found->second : nullptr;
    }
    for (const auto& [name, value] : map) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

/// Writes the field when the key is in that map; otherwise the field keeps its value.
template <typename V, typename F>
void Take(const std::unordered_map<std::string, V>& map, std::string_view key, F& field)
{
    if (const V* value = Find(map, key)) {
        field = static_cast<F>(*value);
    }
}

/// The map of prefab form that holds fields of type F.
template <typename F, typename Data>
auto& MapOf(Data& data)
{
    if constexpr (std::is_same_v<F, float>) {
        return data.floats;
    } else if constexpr (std::is_same_v<F, int32_t>) {
        return data.ints;
    } else if constexpr (std::is_same_v<F, bool>) {
        return data.bools;
    } else if constexpr (std::is_same_v<F, Math::Vector3>) {
        return data.vec3s;
    } else {
        static_assert(std::is_same_v<F, std::string>);
        return data.strings;
    }
}

// A component whose fields map one to one onto prefab keys has one field list, a callable taking the component
// and a visitor of (key, field): capturing and applying walk the same list, so the two cannot drift apart.

template <typename C, typename Fields>
PrefabComponentData CaptureFields(World& world, Entity entity, const char* type, Fields fields)
{
    PrefabComponentData data;
    data.type = type;
    if (const C* component = world.GetComponent<C>(entity)) {
        fields(*component, [&data](const char* key, const auto& field) {
            MapOf<std::decay_t<decltype(field)>>(data)[key] = field;
        });
    }
    return data;
}

/// Writes the keys present in data into the entity's component (added when missing); the component, or null.
template <typename C, typename Fields>
C* ApplyFields(World& world, Entity entity, const PrefabComponentData& data, Fields fields)
{
    C* component = ComponentFor<C>(world, entity);
    if (component != nullptr) {
        fields(*component,
               [&data](const char* key, auto& field) { Take(MapOf<std::decay_t<decltype(field)>>(data), key, field); });
    }
    return component;
}

// Transform

PrefabComponentData CaptureTransform(World& world, Entity entity)
{
    PrefabComponentData data;
    data.type = "Transform";
    if (const auto* t = world.GetComponent<ECS::TransformComponent>(entity)) {
        data.vec3s["position"] = t->position;
        data.vec4s["rotation"] = Math::Vector4{t->rotation.x, t->rotation.y, t->rotation.z, t->rotation.w};
        data.vec3s["scale"] = t->scale;
    }
    return data;
}

void ApplyTransform(World& world, Entity entity, const PrefabComponentData& data)
{
    auto* t = ComponentFor<ECS::TransformComponent>(world, entity);
    if (t == nullptr) {
        return;
    }
    Take(data.vec3s, "position", t->position);
    if (const Math::Vector4* rotation = Find(data.vec4s, "rotation")) {
        t->rotation = Math::Quaternion{rotation->x, rotation->y, rotation->z, rotation->w};
    }
    Take(data.vec3s, "scale", t->scale);
    t->matrixDirty = true;
}

// Name and notes

constexpr auto kNameFields = [](auto& name, auto&& visit) { visit("name", name.name); };
constexpr auto kNotesFields = [](auto& notes, auto&& visit) { visit("notes", notes.notes); };

PrefabComponentData CaptureName(World& world, Entity entity)
{
    return CaptureFields<ECS::NameComponent>(world, entity, "Name", kNameFields);
}

void ApplyName(World& world, Entity entity, const PrefabComponentData& data)
{
    if (ApplyFields<ECS::NameComponent>(world, entity, data, kNameFields) != nullptr) {
        world.MarkNameIndexDirty(); // the name index must see the new name at once
    }
}

PrefabComponentData CaptureNotes(World& world, Entity entity)
{
    return CaptureFields<ECS::NotesComponent>(world, entity, "Notes", kNotesFields);
}

void ApplyNotes(World& world, Entity entity, const PrefabComponentData& data)
{
    ApplyFields<ECS::NotesComponent>(world, entity, data, kNotesFields);
}

// Material

struct MaterialPath {
    const char* key;
    std::string ECS::MaterialComponent::*field;
};
constexpr MaterialPath kMaterialPaths[] = {
    {"baseColorTexturePath", &ECS::MaterialComponent::baseColorTexturePath},
    {"normalTexturePath", &ECS::MaterialComponent::normalTexturePath},
    {"metallicRoughnessTexturePath", &ECS::MaterialComponent::metallicRoughnessTexturePath},
    {"emissiveTexturePath", &ECS::MaterialComponent::emissiveTexturePath},
    {"heightTexturePath", &ECS::MaterialComponent::heightTexturePath},
};

struct MaterialFloat {
    const char* key;
    float ECS::MaterialComponent::*field;
};
constexpr MaterialFloat kMaterialFloats[] = {
    {"metallic", &ECS::MaterialComponent::metallic},
    {"roughness", &ECS::MaterialComponent::roughness},
    {"emissiveStrength", &ECS::MaterialComponent::emissiveStrength},
    {"opacity", &ECS::MaterialComponent::opacity},
    {"alphaCutoff", &ECS::MaterialComponent::alphaCutoff},
};

PrefabComponentData CaptureMaterial(World& world, Entity entity)
{
    PrefabComponentData data;
    data.type = "Material";
    if (const auto* m = world.GetComponent<ECS::MaterialComponent>(entity)) {
        data.vec3s["baseColor"] = m->baseColor;
        data.vec3s["emissiveColor"] = m->emissiveColor;
        for (const MaterialFloat& f : kMaterialFloats) {
            data.floats[f.key] = m->*f.field;
        }
        for (const MaterialPath& path : kMaterialPaths) {
            if (!(m->*path.field).empty()) {
                data.strings[path.key] = m->*path.field;
            }
        }
    }
    return data;
}

void ApplyMaterial(World& world, Entity entity, const PrefabComponentData& data)
{
    auto* m = ComponentFor<ECS::MaterialComponent>(world, entity);
    if (m == nullptr) {
        return;
    }
    Take(data.vec3s, "baseColor", m->baseColor);
    Take(data.vec3s, "emissiveColor", m->emissiveColor);
    for (const MaterialFloat& f : kMaterialFloats) {
        Take(data.floats, f.key, m->*f.field);
    }
    for (const MaterialPath& path : kMaterialPaths) {
        Take(data.strings, path.key, m->*path.field);
    }
    // The render system resolves the paths (and rebuilds its records) at its next update.
    m->texturesDirty = true;
    m->valuesChanged = true;
}

// Light and camera

constexpr auto kLightFields = [](auto& light, auto&& visit) {
    visit("type", light.type);
    visit("color", light.color);
    visit("intensity", light.intensity);
    visit("range", light.range);
    visit("innerConeAngle", light.innerConeAngle);
    visit("outerConeAngle", light.outerConeAngle);
    visit("castShadows", light.castShadows);
};

constexpr auto kCameraFields = [](auto& camera, auto&& visit) {
    visit("fieldOfView", camera.fieldOfView);
    visit("nearPlane", camera.nearPlane);
    visit("farPlane", camera.farPlane);
    visit("isActive", camera.isActive);
    visit("projectionType", camera.projectionType);
    visit("orthoSize", camera.orthoSize);
};

PrefabComponentData CaptureLight(World& world, Entity entity)
{
    return CaptureFields<ECS::LightComponent>(world, entity, "Light", kLightFields);
}

void ApplyLight(World& world, Entity entity, const PrefabComponentData& data)
{
    ApplyFields<ECS::LightComponent>(world, entity, data, kLightFields);
}

PrefabComponentData CaptureCamera(World& world, Entity entity)
{
    return CaptureFields<ECS::CameraComponent>(world, entity, "Camera", kCameraFields);
}

void ApplyCamera(World& world, Entity entity, const PrefabComponentData& data)
{
    ApplyFields<ECS::CameraComponent>(world, entity, data, kCameraFields);
}

// Mesh: one compact JSON document {"i": [...], "v": [{"c","n","p","t","u"}...]} under "meshJson".

Json Numbers(std::initializer_list<float> values)
{
    Json out = Json::array();
    for (const float value : values) {
        out.push_back(static_cast<double>(value));
    }
    return out;
}

/// The vertex key as an array of exactly count numbers read into out; false (with reason) when it is missing
/// or short. Optional keys that are absent leave out alone.
bool ReadNumbers(const Json& vertex, const char* key, std::size_t count, bool required, std::array<float, 4>& out,
                 bool& outFound, std::string& reason)
{
    const auto found = vertex.find(key);
    outFound = found != vertex.end();
    if (!outFound) {
        if (required) {
            reason = std::string("vertex without \"") + key + "\"";
        }
        return !required;
    }
    if (!found->is_array() || found->size() < count) {
        reason = std::string("\"") + key + "\" is not an array of " + std::to_string(count) + " numbers";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = (*found)[i].get<float>(); // a boolean counts as 1 or 0; other kinds raise the type error
    }
    return true;
}

/// The document's geometry, or false with the reason. Nothing is written to the entity here.
bool ParseMesh(const std::string& text, ECS::MeshComponent& out, std::string& reason)
{
    try {
        const Json document = Json::parse(text);
        if (!document.is_object()) {
            reason = "the mesh document is not an object";
            return false;
        }
        if (const auto vertices = document.find("v"); vertices != document.end()) {
            if (!vertices->is_array()) {
                reason = "\"v\" is not an array";
                return false;
            }
            out.vertices.reserve(vertices->size());
            for (const Json& element : *vertices) {
                if (!element.is_object()) {
                    reason = "a vertex is not an object";
                    return false;
                }
                std::array<float, 4> p{}, n{}, u{}, c{}, t{};
                bool found = false, hasColor = false, hasTangent = false;
                if (!ReadNumbers(element, "p", 3, true, p, found, reason) ||
                    !ReadNumbers(element, "n", 3, true, n, found, reason) ||
                    !ReadNumbers(element, "u", 2, true, u, found, reason) ||
                    !ReadNumbers(element, "c", 4, false, c, hasColor, reason) ||
                    !ReadNumbers(element, "t", 4, false, t, hasTangent, reason)) {
                    return false;
                }
                ECS::Vertex& vertex = out.vertices.emplace_back();
                vertex.position = Math::Vector3{p[0], p[1], p[2]};
                vertex.normal = Math::Vector3{n[0], n[1], n[2]};
                vertex.uv = Math::Vector2{u[0], u[1]};
                if (hasColor) {
                    vertex.color = Math::Vector4{c[0], c[1], c[2], c[3]};
                }
                if (hasTangent) {
                    vertex.tangent = Math::Vector4{t[0], t[1], t[2], t[3]};
                }
            }
        }
        if (const auto indices = document.find("i"); indices != document.end()) {
            if (!indices->is_array()) {
                reason = "\"i\" is not an array";
                return false;
            }
            out.indices.reserve(indices->size());
            for (const Json& index : *indices) {
                if (!index.is_number_unsigned() && !(index.is_number_integer() && index.get<int64_t>() >= 0)) {
                    reason = "an index is not a whole number of 0 or more";
                    return false;
                }
                const uint64_t value = index.get<uint64_t>();
                if (value > UINT32_MAX) {
                    reason = "an index is out of range";
                    return false;
                }
                out.indices.push_back(static_cast<uint32_t>(value));
            }
        }
    } catch (const Json::exception& error) {
        reason = error.what();
        return false;
    }
    return true;
}

PrefabComponentData CaptureMesh(World& world, Entity entity)
{
    PrefabComponentData data;
    data.type = "Mesh";
    const auto* mesh = world.GetComponent<ECS::MeshComponent>(entity);
    if (mesh == nullptr) {
        return data;
    }
    Json vertices = Json::array();
    for (const ECS::Vertex& v : mesh->vertices) {
        Json out = Json::object();
        out["p"] = Numbers({v.position.x, v.position.y, v.position.z});
        out["n"] = Numbers({v.normal.x, v.normal.y, v.normal.z});
        out["u"] = Numbers({v.uv.x, v.uv.y});
        if (v.color.x != 1.0f || v.color.y != 1.0f || v.color.z != 1.0f || v.color.w != 1.0f) {
            out["c"] = Numbers({v.color.x, v.color.y, v.color.z, v.color.w});
        }
        if (v.tangent.x != 0.0f || v.tangent.y != 0.0f || v.tangent.z != 0.0f || v.tangent.w != 1.0f) {
            out["t"] = Numbers({v.tangent.x, v.tangent.y, v.tangent.z, v.tangent.w});
        }
        vertices.push_back(std::move(out));
    }
    Json indices = Json::array();
    for (const uint32_t index : mesh->indices) {
        indices.push_back(index);
    }
    data.strings["meshJson"] = Json{{"i", std::move(indices)}, {"v", std::move(vertices)}}.dump();
    return data;
}

/// A mesh text parsed once, with the text it came from.
struct PreparedMesh {
    std::string text;
    std::vector<ECS::Vertex> vertices;
    std::vector<uint32_t> indices;
};

/// The parsed form of the text, from the component's earlier instantiation while its text is the same; null
/// when the text is no mesh (reason says why).
std::shared_ptr<const PreparedMesh> PrepareMesh(const PrefabComponentData& data, const std::string& text,
                                                std::string& reason)
{
    auto prepared = std::static_pointer_cast<const PreparedMesh>(data.prepared);
    if (prepared != nullptr && prepared->text == text) {
        return prepared;
    }
    ECS::MeshComponent parsed;
    if (!ParseMesh(text, parsed, reason)) {
        return nullptr;
    }
    prepared =
        std::make_shared<const PreparedMesh>(PreparedMesh{text, std::move(parsed.vertices), std::move(parsed.indices)});
    data.prepared = prepared;
    return prepared;
}

/// The whole document is parsed and checked before the mesh changes: a bad one leaves the old geometry.
void ApplyMesh(World& world, Entity entity, const PrefabComponentData& data)
{
    const std::string* text = Find(data.strings, "meshJson");
    if (text == nullptr) {
        return;
    }
    auto* mesh = ComponentFor<ECS::MeshComponent>(world, entity);
    if (mesh == nullptr) {
        return;
    }
    std::string reason;
    const std::shared_ptr<const PreparedMesh> prepared = PrepareMesh(data, *text, reason);
    ECS::MeshComponent checked;
    if (prepared != nullptr) {
        checked.vertices = prepared->vertices;
        checked.indices = prepared->indices;
        checked.subMeshes = mesh->subMeshes;
    }
    if (prepared == nullptr || !ECS::IsMeshWellFormed(checked, &reason)) {
        ORVEK_LOG_ERROR(ASSETS, "Failed to deserialize mesh data: %s", reason.c_str());
        return;
    }
    mesh->vertices = std::move(checked.vertices);
    mesh->indices = std::move(checked.indices);
    mesh->boundsDirty = true;
}

} // namespace

void PrefabManager::RegisterBuiltInComponents()
{
    RegisterComponent("Transform", &CaptureTransform, &ApplyTransform);
    RegisterComponent("Name", &CaptureName, &ApplyName);
    RegisterComponent("Material", &CaptureMaterial, &ApplyMaterial);
    RegisterComponent("Light", &CaptureLight, &ApplyLight);
    RegisterComponent("Mesh", &CaptureMesh, &ApplyMesh);
    RegisterComponent("Camera", &CaptureCamera, &ApplyCamera);
    RegisterComponent("Notes", &CaptureNotes, &ApplyNotes);
}

} // namespace Orvek::Assets
