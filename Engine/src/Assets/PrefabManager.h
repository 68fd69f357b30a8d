#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "Assets/Prefab.h"
#include "ECS/Entity.h"

namespace Orvek {
class IContentReader;
}
namespace Orvek::ECS {
class World;
}

namespace Orvek::Assets {

/// Reads an entity's component into prefab form.
using PrefabCaptureFn = std::function<PrefabComponentData(ECS::World&, ECS::Entity)>;
/// Writes prefab values into an entity's component, adding the component when the entity has none.
using PrefabApplyFn = std::function<void(ECS::World&, ECS::Entity, const PrefabComponentData&)>;

struct PrefabComponentHandler {
    PrefabCaptureFn capture;
    PrefabApplyFn apply;
};

/// The process's prefab service: loads prefab files through the game's content source and caches them by path,
/// keeps the component handlers, and turns a prefab into entities of a World. Main thread only (the nesting
/// guard is per thread; the caches are not locked).
class PrefabManager {
public:
    /// Nesting depth at which Instantiate refuses.
    static constexpr uint32_t kMaxNestingDepth = 10;

    /// The one instance, made on first use.
    static PrefabManager& Instance();

    PrefabManager();
    ~PrefabManager();
    PrefabManager(const PrefabManager&) = delete;
    PrefabManager& operator=(const PrefabManager&) = delete;

    /// Where prefab files are read from (not owned); null makes every uncached load fail. The player sets its
    /// content source at start-up and withdraws it before the source goes.
    void SetContentReader(const IContentReader* reader) { m_Reader = reader; }

    /// Replaces any handler of that name.
    void RegisterComponent(const std::string& typeName, PrefabCaptureFn capture, PrefabApplyFn apply);
    /// The handler of a component type, or null.
    const PrefabComponentHandler* FindHandler(const std::string& typeName) const;

    /// The cached prefab of that exact path, or the file read and cached; null (logged) when it cannot be read
    /// or parsed, or its root is not an object. A file without "entities" gives an empty prefab, not cached.
    std::shared_ptr<Prefab> LoadPrefab(const std::string& path);

    /// Creates the prefab's entities, links parents, places the root (position added, rotation in degrees
    /// composed on the left, scale multiplied) and marks it as an instance; returns the root, or 0 (logged)
    /// when the prefab is empty, nested 10 deep or already being instantiated on this thread.
    ECS::Entity Instantiate(ECS::World& world, const Prefab& prefab, const Math::Vector3& position,
                            const Math::Vector3& rotation, const Math::Vector3& scale);

    /// Removes the entity's instance mark; an entity without one is left alone.
    void UnpackInstance(ECS::World& world, ECS::Entity entity);

private:
    void RegisterBuiltInComponents();
    /// Parses a prefab document; null when its root is not an object (logged).
    std::shared_ptr<Prefab> ReadPrefab(const std::string& text, const std::string& path, bool& outCache);

    const IContentReader* m_Reader = nullptr;
    std::unordered_map<uint64_t, std::shared_ptr<Prefab>> m_Prefabs;
    std::unordered_map<std::string, std::shared_ptr<Prefab>> m_PathCache;
    std::unordered_map<std::string, PrefabComponentHandler> m_Handlers;
};

} // namespace Orvek::Assets
