#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::Assets {

/// One component of a prefab entity: the name of the handler that applies it and its values by key, in six
/// typed maps. Map order means nothing; handlers look their keys up by name.
struct PrefabComponentData {
    std::string type;
    /// What the handler made of the values on an earlier instantiation, kept to be copied by the next ones (a
    /// mesh parsed from its text); the handler checks it against the values it came from. Instantiation runs on
    /// the main thread only.
    mutable std::shared_ptr<const void> prepared;
    std::unordered_map<std::string, std::string> strings;
    std::unordered_map<std::string, float> floats;
    std::unordered_map<std::string, int32_t> ints;
    std::unordered_map<std::string, bool> bools;
    std::unordered_map<std::string, Math::Vector3> vec3s;
    std::unordered_map<std::string, Math::Vector4> vec4s;
};

/// One entity of a prefab. Its name is kept but never applied: a "Name" component names the created entity.
struct PrefabEntity {
    std::string name;
    int32_t parentIndex = -1; ///< index in the prefab's entity list; out of range means no parent
    std::vector<PrefabComponentData> components;
};

/// A prefab file in memory. Made only by PrefabManager::LoadPrefab and always held through a shared pointer;
/// instances keep its id and path only.
struct Prefab {
    std::string name;
    std::string sourcePath; ///< the path it was loaded from, as the caller spelled it
    uint64_t id = 0;        ///< unique in the process, from 1; never reused
    std::vector<PrefabEntity> entities;
};

} // namespace Orvek::Assets
