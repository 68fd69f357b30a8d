/*
 * Backs the entity and scene functions that scripts call, each working on the World or scene
 * manager found through ActiveScriptServices at the moment of the call. Reads and edits of
 * components take effect at once, while destroys wait in a list and scene loads wait in callbacks,
 * so a running script keeps the entities it is working with. Creation goes through one helper that
 * asks CheckEntityCreationCap first. The destroy list and the creation counter are shared by the
 * whole file and live until FlushDeferredDestroys, which has to run after the scripts of a frame
 * to apply the one and reset the other. An id of 0 stands for no entity throughout.
 */
#include "Scripting/ScriptBindingsScene.h"

#include <angelscript.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Hierarchy.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Math/MathConstants.h"
#include "Math/Quaternion.h"
#include "Scene/SceneControl.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptEngine.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using ECS::World;
using Math::Quaternion;
using Math::Vector3;

// Ids waiting for FlushDeferredDestroys, in the order the scripts asked. The list may hold one id
// more than once. Neither it nor the counter below has a lock, so both must stay on one thread.
std::vector<uint64_t> sDeferredDestroys;
// Creations granted since the last flush. It rises in CheckEntityCreationCap and goes back to zero
// only in FlushDeferredDestroys.
uint32_t sCreatedThisFrame = 0;

// A warning under the script function's own name; the format stays a literal the compiler checks.
#define ORVEK_SCENE_WARN(FUNCTION, ...)                                                                             \
    ::Orvek::LogDetail::Report(::Orvek::LogLevel::WARN, ::Orvek::LogCategory::SCRIPT, __FILE__, __LINE__, FUNCTION, \
                               __VA_ARGS__)

/// The World when it is set and the entity valid, else null.
World* WorldFor(uint64_t entity)
{
    World* world = ActiveScriptServices().world;
    return world != nullptr && world->IsValid(entity) ? world : nullptr;
}

// Null covers three cases alike: no World, an invalid entity, and a valid entity without a
// transform. The getters below turn it into a default and the setters into no action, so none of
// them logs. The pointer leads into component storage and is meant for use within the call.
ECS::TransformComponent* SceneTransform(uint64_t entity)
{
    World* world = WorldFor(entity);
    return world != nullptr ? world->GetComponent<ECS::TransformComponent>(entity) : nullptr;
}

// Splits a unit quaternion into degrees about X, Y and Z, the reverse of FromEulerDegrees. A
// quarter turn about Z, (0, 0, 0.7071, 0.7071) in x, y, z, w order, gives yaw = atan2(1, 0), which
// is 90 degrees, with roll and pitch 0.
Vector3 EulerDegrees(const Quaternion& q)
{
    const float roll = std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    const float s = 2.0f * (q.w * q.y - q.z * q.x);
    // Rounding can push s slightly past 1 or -1, where asin returns NaN, so those ends are pinned
    // to plus or minus 90 degrees. At these ends both arguments of the two atan2 calls shrink to
    // about zero, so roll and yaw can no longer be told apart.
    const float pitch = s >= 1.0f ? Math::kPi / 2.0f : (s <= -1.0f ? -Math::kPi / 2.0f : std::asin(s));
    const float yaw = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    return Vector3{roll, pitch, yaw} * (180.0f / Math::kPi);
}

/// qZ(yaw) * qY(pitch) * qX(roll): turned about X first, then Y, then Z. Not normalised.
Quaternion FromEulerDegrees(const Vector3& degrees)
{
    // A quaternion holds half the turn, hence the factor 0.5: 90 degrees becomes about 0.785
    // radians, which is 45 degrees.
    const float hx = degrees.x * Math::kPi / 180.0f * 0.5f;
    const float hy = degrees.y * Math::kPi / 180.0f * 0.5f;
    const float hz = degrees.z * Math::kPi / 180.0f * 0.5f;
    const float cr = std::cos(hx), sr = std::sin(hx);
    const float cp = std::cos(hy), sp = std::sin(hy);
    const float cy = std::cos(hz), sy = std::sin(hz);
    Quaternion q;
    // For (0, 0, 90) the X and Y terms have cosine 1 and sine 0, and cy and sy are both 0.7071, so
    // z and w become 0.7071 while x and y stay 0.
    q.x = sr * cp * cy - cr * sp * sy;
    q.y = cr * sp * cy + sr * cp * sy;
    q.z = cr * cp * sy - sr * sp * cy;
    q.w = cr * cp * cy + sr * sp * sy;
    return q;
}

Vector3 EntityGetPosition(uint64_t entity)
{
    const ECS::TransformComponent* t = SceneTransform(entity);
    return t != nullptr ? t->position : Vector3{};
}
void EntitySetPosition(uint64_t entity, const Vector3& position)
{
    if (ECS::TransformComponent* t = SceneTransform(entity)) {
        t->position = position;
    }
}
// The angles are worked out from the stored quaternion, not remembered from the last set. A script
// that sets 270 degrees of yaw reads back about -90, the same turn under another number.
Vector3 EntityGetRotation(uint64_t entity)
{
    const ECS::TransformComponent* t = SceneTransform(entity);
    return t != nullptr ? EulerDegrees(t->rotation) : Vector3{};
}
void EntitySetRotation(uint64_t entity, const Vector3& degrees)
{
    if (ECS::TransformComponent* t = SceneTransform(entity)) {
        t->rotation = FromEulerDegrees(degrees);
    }
}
// The fallback is a scale of one, not zero, so a script that multiplies by the result leaves its
// value unchanged.
Vector3 EntityGetScale(uint64_t entity)
{
    const ECS::TransformComponent* t = SceneTransform(entity);
    return t != nullptr ? t->scale : Vector3{1.0f, 1.0f, 1.0f};
}
void EntitySetScale(uint64_t entity, const Vector3& scale)
{
    if (ECS::TransformComponent* t = SceneTransform(entity)) {
        t->scale = scale;
    }
}
// Takes the World as an argument so that both name getters can share it, each with its own way of
// finding that World. An entity without a name component gives the same empty string as one whose
// name is empty.
std::string NameOf(World* world, uint64_t entity)
{
    const ECS::NameComponent* name = world != nullptr ? world->GetComponent<ECS::NameComponent>(entity) : nullptr;
    return name != nullptr ? name->name : std::string();
}
std::string EntityGetName(uint64_t entity) { return NameOf(WorldFor(entity), entity); }
// An entity without a transform counts as visible, since there is no flag to hide it.
bool EntityIsVisible(uint64_t entity)
{
    const ECS::TransformComponent* t = SceneTransform(entity);
    return t == nullptr || t->visible;
}
void EntitySetVisible(uint64_t entity, bool visible)
{
    if (ECS::TransformComponent* t = SceneTransform(entity)) {
        t->visible = visible;
    }
}
void EntitySetParent(uint64_t entity, uint64_t parent)
{
    World* world = WorldFor(entity);
    // A parent of 0 is let through because it means detach. Any other parent must be valid, or the
    // call does nothing and the present parent stays.
    if (world != nullptr && (parent == 0 || world->IsValid(parent))) {
        ReparentEntity(world, entity, parent);
    }
}
void EntityRemoveParent(uint64_t entity)
{
    if (World* world = WorldFor(entity)) {
        ReparentEntity(world, entity, 0);
    }
}
uint64_t EntityGetParent(uint64_t entity)
{
    World* world = WorldFor(entity);
    const ECS::ParentComponent* parent = world != nullptr ? world->GetComponent<ECS::ParentComponent>(entity) : nullptr;
    return parent != nullptr ? parent->parent : 0;
}
// Points at the live list inside the component, not at a copy, so a change to the hierarchy can
// leave it dangling. Callers read it at once and do not keep it.
const std::vector<ECS::Entity>* ChildrenOf(uint64_t entity)
{
    World* world = WorldFor(entity);
    const ECS::ChildrenComponent* children =
        world != nullptr ? world->GetComponent<ECS::ChildrenComponent>(entity) : nullptr;
    return children != nullptr ? &children->children : nullptr;
}
int32_t EntityGetChildCount(uint64_t entity)
{
    const std::vector<ECS::Entity>* children = ChildrenOf(entity);
    return children != nullptr ? static_cast<int32_t>(children->size()) : 0;
}
// With three children the indices 0 to 2 give an entity; -1 and 3 both give 0. The child list can
// change between calls, so a script that loops while reparenting must read the count again.
uint64_t EntityGetChild(uint64_t entity, int32_t index)
{
    const std::vector<ECS::Entity>* children = ChildrenOf(entity);
    if (children == nullptr || index < 0 || static_cast<std::size_t>(index) >= children->size()) {
        return 0;
    }
    return (*children)[static_cast<std::size_t>(index)];
}

uint64_t SceneFindEntity(const std::string& name)
{
    World* world = ActiveScriptServices().world;
    if (world == nullptr) {
        ORVEK_SCENE_WARN("Scene_FindEntity", "Scene_FindEntity: no active world");
        return 0;
    }
    return world->FindEntityByName(name);
}
uint64_t SceneFindEntityByTag(const std::string& tag)
{
    World* world = ActiveScriptServices().world;
    if (world == nullptr) {
        ORVEK_SCENE_WARN("Scene_FindEntityByTag", "Scene_FindEntityByTag: no active world");
        return 0;
    }
    // The whole scan runs under the World's lock, which the guard releases on each return path. If
    // several entities carry the tag, the first in pool order is returned.
    std::lock_guard lock(world->GetMutex());
    const ECS::ComponentPool<ECS::TagComponent>* pool = world->FindPool<ECS::TagComponent>();
    if (pool == nullptr) {
        return 0;
    }
    for (const ECS::Entity entity : pool->GetEntities()) {
        const ECS::TagComponent* tags = pool->Get(entity);
        if (tags != nullptr && tags->HasTag(tag)) {
            return entity;
        }
    }
    return 0;
}
// Only queues the request. The entity stays valid and usable until FlushDeferredDestroys runs, so
// later scripts of the same frame can still find it.
void SceneDestroyEntity(uint64_t entity)
{
    World* world = ActiveScriptServices().world;
    if (world == nullptr) {
        ORVEK_SCENE_WARN("Scene_DestroyEntity", "Scene_DestroyEntity: no active world");
        return;
    }
    if (!world->IsValid(entity)) {
        ORVEK_SCENE_WARN("Scene_DestroyEntity", "Scene_DestroyEntity: entity %llu is not valid",
                         static_cast<unsigned long long>(entity));
        return;
    }
    // The limit counts requests, not distinct entities: asking twice for the same one takes two of
    // the 1024 places.
    if (sDeferredDestroys.size() < kMaxDeferredDestroys) {
        sDeferredDestroys.push_back(entity);
    }
}

/// Steps 1 to 4 of every creation: the World, the cap, the entity and its default transform; 0 when refused.
uint64_t CreateScriptEntity(const char* function, const Vector3& position)
{
    World* world = ActiveScriptServices().world;
    if (world == nullptr) {
        ORVEK_SCENE_WARN(function, "%s: no active world", function);
        return 0;
    }
    // Checked after the World and before the entity is made, so a call without a World uses up
    // none of the frame's allowance and a refused call leaves no entity behind.
    if (!CheckEntityCreationCap(function)) {
        return 0;
    }
    const ECS::Entity entity = world->CreateEntity();
    ECS::TransformComponent transform;
    transform.position = position;
    transform.matrixDirty = true;
    world->AddComponent(entity, transform);
    return entity;
}
uint64_t SceneInstantiate() { return CreateScriptEntity("Scene_Instantiate", {}); }
uint64_t SceneInstantiateNamed(const std::string& name)
{
    const uint64_t entity = CreateScriptEntity("Scene_InstantiateNamed", {});
    if (entity != 0) {
        // The World needs no null test here, because a non-zero id shows that CreateScriptEntity
        // found one.
        ActiveScriptServices().world->AddComponent(entity, ECS::NameComponent{name});
    }
    return entity;
}
uint64_t SceneInstantiateAt(const Vector3& position) { return CreateScriptEntity("Scene_InstantiateAt", position); }
bool SceneIsValid(uint64_t entity)
{
    const World* world = ActiveScriptServices().world;
    return world != nullptr && world->IsValid(entity);
}
uint64_t SceneGetEntityCount()
{
    const World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetAllEntities().size() : 0;
}
std::string SceneGetEntityName(uint64_t entity) { return NameOf(ActiveScriptServices().world, entity); }
void SceneSetEntityName(uint64_t entity, const std::string& name)
{
    World* world = WorldFor(entity);
    if (world == nullptr) {
        return;
    }
    if (ECS::NameComponent* existing = world->GetComponent<ECS::NameComponent>(entity)) {
        existing->name = name;
    } else {
        world->AddComponent(entity, ECS::NameComponent{name});
    }
    // The name was written straight into the component, so the World has to be told that its name
    // index is out of date. Both branches above need this, for a changed name and for a new one.
    world->MarkNameIndexDirty();
}
void SceneAddTag(uint64_t entity, const std::string& tag)
{
    World* world = WorldFor(entity);
    if (world == nullptr) {
        return;
    }
    if (ECS::TagComponent* tags = world->GetComponent<ECS::TagComponent>(entity)) {
        // Keeps each tag once per entity, so adding the same tag again changes nothing.
        if (!tags->HasTag(tag)) {
            tags->tags.push_back(tag);
        }
        return;
    }
    ECS::TagComponent tags;
    tags.tags.push_back(tag);
    world->AddComponent(entity, tags);
}
void SceneRemoveTag(uint64_t entity, const std::string& tag)
{
    World* world = WorldFor(entity);
    ECS::TagComponent* tags = world != nullptr ? world->GetComponent<ECS::TagComponent>(entity) : nullptr;
    if (tags != nullptr) {
        // Erases the first equal tag only, which is enough for tags added through SceneAddTag
        // because it never stores one twice. The component stays even when its list becomes empty.
        if (const auto found = std::find(tags->tags.begin(), tags->tags.end(), tag); found != tags->tags.end()) {
            tags->tags.erase(found);
        }
    }
}
bool SceneHasTag(uint64_t entity, const std::string& tag)
{
    World* world = ActiveScriptServices().world;
    const ECS::TagComponent* tags = world != nullptr ? world->GetComponent<ECS::TagComponent>(entity) : nullptr;
    return tags != nullptr && tags->HasTag(tag);
}
// Loads wait until the scripts of the frame have run: replacing the World under a running script would pull its
// own entity (and every id it holds) away mid-call. The manager is looked up again on the host when the load runs.
void SceneLoadScene(const std::string& name)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.scenes == nullptr) {
        ORVEK_SCENE_WARN("Scene_LoadScene", "Scene_LoadScene: no scene manager set");
        return;
    }
    // The callback runs after this call has returned, so it holds its own copy of the name and not
    // a reference to the script's string. For the same reason a failed load cannot be returned to
    // the script and is logged instead.
    DeferUntilAfterScripts([host = ScriptEngine::Active(), name] {
        Scene::ISceneControl* scenes = host->Services().scenes;
        if (scenes != nullptr && !scenes->LoadScene(name)) {
            ORVEK_SCENE_WARN("Scene_LoadScene", "Scene_LoadScene: failed to load scene '%s'", name.c_str());
        }
    });
}
std::string SceneGetCurrentScene()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.scenes != nullptr ? services.scenes->CurrentScene() : std::string();
}
void SceneRestart()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.scenes == nullptr) {
        ORVEK_SCENE_WARN("Scene_Restart", "Scene_Restart: no scene manager set");
        return;
    }
    // Tested at the time of the call, so a restart with nothing to reload queues no callback.
    if (services.scenes->CurrentScene().empty()) {
        ORVEK_SCENE_WARN("Scene_Restart", "Scene_Restart: no current scene");
        return;
    }
    // The name as it is now: a later load in the same frame does not change what this restart reloads.
    DeferUntilAfterScripts([host = ScriptEngine::Active(), name = services.scenes->CurrentScene()] {
        if (Scene::ISceneControl* scenes = host->Services().scenes) {
            scenes->LoadScene(name);
        }
    });
}

} // namespace

// Counts the grant itself, so callers must ask once per entity and only when about to create it.
// With a cap of 256, calls 1 to 256 in a frame succeed and raise the counter to 256; call 257 is
// refused and leaves it there.
bool CheckEntityCreationCap(const char* caller)
{
    if (sCreatedThisFrame >= kEntityCreationCap) {
        ORVEK_SCENE_WARN("CheckEntityCreationCap", "%s: per-frame entity creation cap (%u) reached", caller,
                         kEntityCreationCap);
        return false;
    }
    ++sCreatedThisFrame;
    return true;
}

// Walks the shared list directly, so nothing reached from DestroyEntity may queue a further
// request: growing the vector here would invalidate the loop.
void FlushDeferredDestroys(World* world)
{
    if (world != nullptr) {
        for (const uint64_t entity : sDeferredDestroys) {
            // A second request for one entity finds it queued in the World, no longer valid.
            if (world->IsValid(entity)) {
                world->DestroyEntity(entity);
            }
        }
    }
    // Both resets happen even without a World. Otherwise old ids would carry over to the next
    // World and creations would stay refused once the cap was reached.
    sDeferredDestroys.clear();
    sCreatedThisFrame = 0;
}

// Leaves the creation counter alone, so entities made earlier in the frame still count against the
// cap after a scene change.
void ClearDeferredDestroys() { sDeferredDestroys.clear(); }

// Only a chain that is too deep is logged. Other outcomes of SetParent are dropped, and with no
// return value a caller that must know the result has to read the parent back.
void ReparentEntity(World* world, uint64_t entity, uint64_t newParent)
{
    if (world != nullptr && ECS::SetParent(*world, entity, newParent) == ECS::ParentChange::ChainTooDeep) {
        ORVEK_SCENE_WARN("ReparentEntity", "ReparentEntity: ancestors of %llu deeper than %u, parent change refused",
                         static_cast<unsigned long long>(newParent), ECS::kMaxAncestorSteps);
    }
}

void RegisterSceneBindings(asIScriptEngine* engine)
{
    // Each row ties a script declaration to its C++ function, and the two must agree in return
    // type and parameters, such as int with int32_t. The names in the strings are the ones scripts
    // call, so changing one breaks the scripts that use it.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("Vector3 Entity_GetPosition(uint64)", EntityGetPosition),
        ORVEK_SCRIPT_ROW("void Entity_SetPosition(uint64, const Vector3 &in)", EntitySetPosition),
        ORVEK_SCRIPT_ROW("Vector3 Entity_GetRotation(uint64)", EntityGetRotation),
        ORVEK_SCRIPT_ROW("void Entity_SetRotation(uint64, const Vector3 &in)", EntitySetRotation),
        ORVEK_SCRIPT_ROW("Vector3 Entity_GetScale(uint64)", EntityGetScale),
        ORVEK_SCRIPT_ROW("void Entity_SetScale(uint64, const Vector3 &in)", EntitySetScale),
        ORVEK_SCRIPT_ROW("string Entity_GetName(uint64)", EntityGetName),
        ORVEK_SCRIPT_ROW("bool Entity_IsVisible(uint64)", EntityIsVisible),
        ORVEK_SCRIPT_ROW("void Entity_SetVisible(uint64, bool)", EntitySetVisible),
        ORVEK_SCRIPT_ROW("void Entity_SetParent(uint64, uint64)", EntitySetParent),
        ORVEK_SCRIPT_ROW("void Entity_RemoveParent(uint64)", EntityRemoveParent),
        ORVEK_SCRIPT_ROW("uint64 Entity_GetParent(uint64)", EntityGetParent),
        ORVEK_SCRIPT_ROW("int Entity_GetChildCount(uint64)", EntityGetChildCount),
        ORVEK_SCRIPT_ROW("uint64 Entity_GetChild(uint64, int)", EntityGetChild),
        ORVEK_SCRIPT_ROW("uint64 Scene_FindEntity(const string &in)", SceneFindEntity),
        ORVEK_SCRIPT_ROW("uint64 Scene_FindEntityByTag(const string &in)", SceneFindEntityByTag),
        ORVEK_SCRIPT_ROW("void Scene_DestroyEntity(uint64)", SceneDestroyEntity),
        ORVEK_SCRIPT_ROW("uint64 Scene_Instantiate()", SceneInstantiate),
        ORVEK_SCRIPT_ROW("uint64 Scene_InstantiateNamed(const string &in)", SceneInstantiateNamed),
        ORVEK_SCRIPT_ROW("uint64 Scene_InstantiateAt(const Vector3 &in)", SceneInstantiateAt),
        ORVEK_SCRIPT_ROW("bool Scene_IsValid(uint64)", SceneIsValid),
        ORVEK_SCRIPT_ROW("uint64 Scene_GetEntityCount()", SceneGetEntityCount),
        ORVEK_SCRIPT_ROW("string Scene_GetEntityName(uint64)", SceneGetEntityName),
        ORVEK_SCRIPT_ROW("void Scene_SetEntityName(uint64, const string &in)", SceneSetEntityName),
        ORVEK_SCRIPT_ROW("void Scene_AddTag(uint64, const string &in)", SceneAddTag),
        ORVEK_SCRIPT_ROW("void Scene_RemoveTag(uint64, const string &in)", SceneRemoveTag),
        ORVEK_SCRIPT_ROW("bool Scene_HasTag(uint64, const string &in)", SceneHasTag),
        ORVEK_SCRIPT_ROW("void Scene_LoadScene(const string &in)", SceneLoadScene),
        ORVEK_SCRIPT_ROW("string Scene_GetCurrentScene()", SceneGetCurrentScene),
        ORVEK_SCRIPT_ROW("void Scene_Restart()", SceneRestart),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterSceneBindings", kRows);
}

#undef ORVEK_SCENE_WARN

} // namespace Orvek::Scripting
