#include "Assets/PrefabManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Hierarchy.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Math/Quaternion.h"

namespace Orvek::Assets {

namespace {

/// The instantiations running on this thread, outermost first. Code run during an instantiation (a handler,
/// a system told of a new component) may instantiate again; this keeps that finite.
struct NestingGuard {
    uint32_t depth = 0;
    std::vector<uint64_t> stack;
};

thread_local NestingGuard tNesting;

/// Enters one instantiation and leaves it however the scope ends, so a throwing handler cannot leave the
/// thread's guard raised.
class NestingScope {
public:
    explicit NestingScope(uint64_t id)
    {
        ++tNesting.depth;
        tNesting.stack.push_back(id);
    }
    ~NestingScope()
    {
        --tNesting.depth;
        tNesting.stack.pop_back();
    }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
};

/// The rotation of Euler angles in degrees (x, then y, then z), not normalised.
Math::Quaternion FromEulerDegrees(const Math::Vector3& degrees)
{
    constexpr float kPi = 3.1415927f;
    const float hx = degrees.x * kPi / 180.0f * 0.5f;
    const float hy = degrees.y * kPi / 180.0f * 0.5f;
    const float hz = degrees.z * kPi / 180.0f * 0.5f;
    const float cx = std::cos(hx), sx = std::sin(hx);
    const float cy = std::cos(hy), sy = std::sin(hy);
    const float cz = std::cos(hz), sz = std::sin(hz);
    Math::Quaternion q;
    q.w = cx * cy * cz + sx * sy * sz;
    q.x = sx * cy * cz - cx * sy * sz;
    q.y = cx * sy * cz + sx * cy * sz;
    q.z = cx * cy * sz - sx * sy * cz;
    return q;
}

/// Hamilton product a * b, not normalised.
Math::Quaternion Multiply(const Math::Quaternion& a, const Math::Quaternion& b)
{
    Math::Quaternion q;
    q.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    q.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    q.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    q.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    return q;
}

} // namespace

PrefabManager& PrefabManager::Instance()
{
    static PrefabManager sInstance;
    return sInstance;
}

PrefabManager::PrefabManager() { RegisterBuiltInComponents(); }

PrefabManager::~PrefabManager() = default;

void PrefabManager::RegisterComponent(const std::string& typeName, PrefabCaptureFn capture, PrefabApplyFn apply)
{
    m_Handlers[typeName] = PrefabComponentHandler{std::move(capture), std::move(apply)};
}

const PrefabComponentHandler* PrefabManager::FindHandler(const std::string& typeName) const
{
    const auto found = m_Handlers.find(typeName);
    return found != m_Handlers.end() ? &found->second : nullptr;
}

ECS::Entity PrefabManager::Instantiate(ECS::World& world, const Prefab& prefab, const Math::Vector3& position,
                                       const Math::Vector3& rotation, const Math::Vector3& scale)
{
    if (prefab.entities.empty()) {
        ORVEK_LOG_WARN(ASSETS, "Cannot instantiate empty prefab");
        return 0;
    }
    if (tNesting.depth >= kMaxNestingDepth) {
        ORVEK_LOG_ERROR(ASSETS, "Prefab nesting depth exceeded (%u): '%s'", kMaxNestingDepth, prefab.name.c_str());
        return 0;
    }
    if (std::find(tNesting.stack.begin(), tNesting.stack.end(), prefab.id) != tNesting.stack.end()) {
        ORVEK_LOG_ERROR(ASSETS, "Circular prefab reference detected: '%s' (ID: %llu)", prefab.name.c_str(),
                        static_cast<unsigned long long>(prefab.id));
        return 0;
    }
    NestingScope scope(prefab.id);

    std::vector<ECS::Entity> created;
    created.reserve(prefab.entities.size());
    for (const PrefabEntity& entity : prefab.entities) {
        const ECS::Entity made = world.CreateEntity();
        created.push_back(made);
        for (const PrefabComponentData& component : entity.components) {
            // Looked up per component: a handler may register others while it runs.
            if (const PrefabComponentHandler* handler = FindHandler(component.type); handler && handler->apply) {
                handler->apply(world, made, component);
            }
        }
    }

    // Links follow entity order; SetParent refuses self-links and cycles, so those are simply not made.
    for (std::size_t i = 0; i < created.size(); ++i) {
        const int32_t parent = prefab.entities[i].parentIndex;
        if (parent >= 0 && static_cast<std::size_t>(parent) < created.size()) {
            ECS::SetParent(world, created[i], created[static_cast<std::size_t>(parent)]);
        }
    }

    const ECS::Entity root = created.front();
    if (ECS::TransformComponent* transform = world.GetComponent<ECS::TransformComponent>(root)) {
        transform->position = transform->position + position;
        transform->rotation = Multiply(FromEulerDegrees(rotation), transform->rotation);
        transform->scale = transform->scale * scale;
        transform->matrixDirty = true;
    }

    // Systems told of the new mark see its defaults; the values follow the add.
    if (PrefabInstanceComponent* mark = world.AddComponent(root, PrefabInstanceComponent{})) {
        mark->prefabId = prefab.id;
        mark->prefabPath = prefab.sourcePath;
    }

    // Routine: a game may spawn from a prefab every frame.
    ORVEK_LOG_DEBUG(ASSETS, "Instantiated prefab '%s' with %zu entities", prefab.name.c_str(), created.size());
    return root;
}

void PrefabManager::UnpackInstance(ECS::World& world, ECS::Entity entity)
{
    std::lock_guard lock(world.GetMutex());
    if (world.HasComponent<PrefabInstanceComponent>(entity)) {
        world.RemoveComponent<PrefabInstanceComponent>(entity);
        ORVEK_LOG_INFO(ASSETS, "Unpacked prefab instance");
    }
}

} // namespace Orvek::Assets
