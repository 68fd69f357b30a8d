// Reading prefab files: the document's entities and their typed component maps.
#include <atomic>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "Assets/PrefabManager.h"
#include "Core/IContentReader.h"
#include "Logging/Logger.h"

namespace Orvek::Assets {

namespace {

using Json = nlohmann::json;

/// Ids are never reused, also across managers, so an instance's id names one prefab for the whole run.
std::atomic<uint64_t> sNextPrefabId{1};

/// A vector element: any number, or a boolean as 1 or 0. Anything else raises the library's type error.
float VectorElement(const Json& element)
{
    if (element.is_boolean()) {
        return element.get<bool>() ? 1.0f : 0.0f;
    }
    return element.get<float>();
}

void ReadStrings(const Json& map, PrefabComponentData& out)
{
    for (const auto& [key, value] : map.items()) {
        if (value.is_string()) {
            out.strings[key] = value.get<std::string>();
        }
    }
}

void ReadFloats(const Json& map, PrefabComponentData& out)
{
    for (const auto& [key, value] : map.items()) {
        if (value.is_number()) {
            out.floats[key] = value.get<float>();
        }
    }
}

void ReadInts(const Json& map, PrefabComponentData& out)
{
    for (const auto& [key, value] : map.items()) {
        // Whole numbers only, keeping their low 32 bits.
        if (value.is_number_unsigned()) {
            out.ints[key] = static_cast<int32_t>(static_cast<uint32_t>(value.get<uint64_t>()));
        } else if (value.is_number_integer()) {
            out.ints[key] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value.get<int64_t>())));
        }
    }
}

void ReadBools(const Json& map, PrefabComponentData& out)
{
    for (const auto& [key, value] : map.items()) {
        if (value.is_boolean()) {
            out.bools[key] = value.get<bool>();
        }
    }
}

void ReadVec3s(const Json& map, PrefabComponentData& out)
{
    for (const auto& [key, value] : map.items()) {
        if (!value.is_array() || value.size() < 3) {
            ORVEK_LOG_WARN(ASSETS, "Invalid vec3 array for key '%s' in prefab", key.c_str());
            continue;
        }
        out.vec3s[key] = Math::Vector3{VectorElement(value[0]), VectorElement(value[1]), VectorElement(value[2])};
    }
}

void ReadVec4s(const Json& map, PrefabComponentData& out)
{
    for (const auto& [key, value] : map.items()) {
        if (!value.is_array() || value.size() < 4) {
            ORVEK_LOG_WARN(ASSETS, "Invalid vec4 array for key '%s' in prefab", key.c_str());
            continue;
        }
        out.vec4s[key] = Math::Vector4{VectorElement(value[0]), VectorElement(value[1]), VectorElement(value[2]),
                                       VectorElement(value[3])};
    }
}

/// Fills one typed map when the component has it as an object; a map of another JSON type holds nothing.
void ReadMap(const Json& component, const char* key, void (*read)(const Json&, PrefabComponentData&),
             PrefabComponentData& out)
{
    if (const auto found = component.find(key); found != component.end() && found->is_object()) {
        read(*found, out);
    }
}

PrefabComponentData ReadComponent(const Json& component)
{
    PrefabComponentData data;
    data.type = component.value("type", std::string());
    ReadMap(component, "strings", &ReadStrings, data);
    ReadMap(component, "floats", &ReadFloats, data);
    ReadMap(component, "ints", &ReadInts, data);
    ReadMap(component, "bools", &ReadBools, data);
    ReadMap(component, "vec3s", &ReadVec3s, data);
    ReadMap(component, "vec4s", &ReadVec4s, data);
    return data;
}

/// A number cut toward zero, true as 1 and false as 0; values outside int32 mean no parent.
int32_t ReadParentIndex(const Json& entity)
{
    const auto found = entity.find("parentIndex");
    if (found == entity.end()) {
        return -1;
    }
    if (found->is_boolean()) {
        return found->get<bool>() ? 1 : 0;
    }
    const double value = found->get<double>(); // raises the type error for other kinds
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return -1;
    }
    return static_cast<int32_t>(value);
}

} // namespace

std::shared_ptr<Prefab> PrefabManager::LoadPrefab(const std::string& path)
{
    if (const auto cached = m_PathCache.find(path); cached != m_PathCache.end()) {
        return cached->second;
    }
    std::vector<uint8_t> bytes;
    if (m_Reader == nullptr || !m_Reader->Read(path, bytes)) {
        ORVEK_LOG_ERROR(ASSETS, "Failed to load prefab from '%s'", path.c_str());
        return nullptr;
    }
    bool cache = true;
    std::shared_ptr<Prefab> prefab = ReadPrefab(std::string(bytes.begin(), bytes.end()), path, cache);
    if (prefab == nullptr || !cache) {
        return prefab;
    }
    m_Prefabs[prefab->id] = prefab;
    m_PathCache[path] = prefab;
    ORVEK_LOG_INFO(ASSETS, "Loaded prefab '%s' from '%s'", prefab->name.c_str(), path.c_str());
    return prefab;
}

std::shared_ptr<Prefab> PrefabManager::ReadPrefab(const std::string& text, const std::string& path, bool& outCache)
{
    // One JSON value from the start of the text; whatever follows it is not read.
    Json document;
    try {
        std::istringstream stream(text);
        stream >> document;
    } catch (const Json::exception& error) {
        ORVEK_LOG_ERROR(ASSETS, "Failed to parse prefab JSON: %s", error.what());
        return nullptr;
    }
    if (!document.is_object()) {
        ORVEK_LOG_ERROR(ASSETS, "Prefab root is not an object: %s", path.c_str());
        return nullptr;
    }

    auto prefab = std::make_shared<Prefab>();
    const auto name = document.find("name");
    prefab->name = name != document.end() && name->is_string() ? name->get<std::string>() : "Prefab";
    prefab->sourcePath = path;
    prefab->id = sNextPrefabId.fetch_add(1);

    const auto entities = document.find("entities");
    if (entities == document.end() || !entities->is_array()) {
        ORVEK_LOG_WARN(ASSETS, "Prefab missing 'entities' array: %s", path.c_str());
        outCache = false;
        return prefab;
    }
    try {
        for (const Json& element : *entities) {
            PrefabEntity entity;
            entity.name = element.value("name", std::string("Entity"));
            entity.parentIndex = ReadParentIndex(element);
            const auto components = element.find("components");
            if (components == element.end() || !components->is_array()) {
                continue; // left out: later entities move up, and parent indices count the kept ones
            }
            for (const Json& component : *components) {
                entity.components.push_back(ReadComponent(component));
            }
            prefab->entities.push_back(std::move(entity));
        }
    } catch (const Json::exception& error) {
        // The entities read so far stay; the prefab is kept as it is.
        ORVEK_LOG_ERROR(ASSETS, "Error deserializing prefab '%s': %s", path.c_str(), error.what());
    }
    return prefab;
}

} // namespace Orvek::Assets
