/*
 * Gives scripts access to an entity's AI controller, its behaviour tree with blackboard, and the
 * navigation mesh. The controller functions are generated from member pointers by the shared
 * accessor templates; the tree functions go through FindTree and do nothing, or return a default,
 * when it finds no component. A path query stores its whole result in one static, which the
 * waypoint and cost getters then read, so a script has to read its path before any other script
 * asks for one.
 */
#include "Scripting/ScriptBindingsAI.h"

#include <angelscript.h>

#include <cstdint>
#include <string>

#include "AI/BehaviorTree.h"
#include "AI/Navmesh.h"
#include "AI/PathSearch.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptComponentAccessors.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using Accessors::Get;
using Accessors::GetInt;
using Accessors::Set;
using Accessors::SetRanged;
using Accessors::SetXYZ;
using ECS::AIControllerComponent;
using ECS::BehaviorTreeComponent;
using Math::Vector3;

// The name that refusals are reported under; it matches the qualified name of this module's row in
// the table of RegisterAllBindings.
constexpr const char* kAIRegistrar = "Orvek::Scripting::RegisterAIBindings";

/// The last path Navmesh_FindPath found (or failed to), shared by every script for the whole run.
AI::PathResult sLastPath;

// Null when there is no world or the entity has no such component, so callers need only this one
// test. The component is looked up anew on each call and no pointer is kept.
BehaviorTreeComponent* FindTree(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<BehaviorTreeComponent>(entity) : nullptr;
}

bool BT_IsEnabled(uint64_t entity)
{
    const BehaviorTreeComponent* tree = FindTree(entity);
    return tree != nullptr && tree->enabled;
}

// The script functions take only an entity, so the value is a template argument: one body serves
// BT_Enable and BT_Disable. Only the flag changes; the blackboard is left as it is.
template <bool Enabled>
void BT_SetEnabled(uint64_t entity)
{
    if (BehaviorTreeComponent* tree = FindTree(entity)) {
        tree->enabled = Enabled;
    }
}

void BT_Reset(uint64_t entity)
{
    if (BehaviorTreeComponent* tree = FindTree(entity)) {
        AI::ResetBehaviorTree(*tree);
    }
}

template <typename T>
void BT_SetBlackboard(uint64_t entity, const std::string& key, T value)
{
    if (BehaviorTreeComponent* tree = FindTree(entity)) {
        // T decides which type the entry holds from now on, and the getter for that same type is
        // the one that reads it back.
        AI::Blackboard::Set(tree->blackboard, key, ECS::BlackboardValue(std::move(value)));
    }
}

// A script's const string&in arrives as a const reference, while the template takes its value by
// copy, so this wrapper stands between the two. T is deduced as std::string, and the copy made for
// the parameter is the one moved into the entry.
void BT_SetBlackboardString(uint64_t entity, const std::string& key, const std::string& value)
{
    BT_SetBlackboard(entity, key, value);
}

/// The entry under key when it holds a T; the getters never convert between types.
template <typename T>
T BT_GetBlackboard(uint64_t entity, const std::string& key)
{
    const BehaviorTreeComponent* tree = FindTree(entity);
    if (tree == nullptr) {
        return T{};
    }
    // find is used because a read must not add an entry, as operator[] would.
    const auto found = tree->blackboard.find(key);
    if (found == tree->blackboard.end()) {
        return T{};
    }
    // get_if gives null when the entry holds another type. After BT_SetBlackboardInt with 5,
    // BT_GetBlackboardFloat on the same key returns 0, not 5. A missing tree, a missing key, a
    // wrong type and a stored zero all look alike to the script.
    const T* value = std::get_if<T>(&found->second);
    return value != nullptr ? *value : T{};
}

void BT_ClearBlackboard(uint64_t entity)
{
    if (BehaviorTreeComponent* tree = FindTree(entity)) {
        AI::Blackboard::Clear(tree->blackboard);
    }
}

bool Navmesh_IsPointOnNavmesh(float x, float y, float z)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.navmesh != nullptr && services.navmesh->IsPointOnNavmesh({x, y, z});
}

bool Navmesh_HasNavmesh()
{
    const ScriptServices& services = ActiveScriptServices();
    // Both parts are needed for true, because the point query uses the mesh and the path queries
    // use the pathfinder.
    return services.navmesh != nullptr && services.pathfinder != nullptr;
}

int32_t Navmesh_FindPath(float sx, float sy, float sz, float gx, float gy, float gz)
{
    const ScriptServices& services = ActiveScriptServices();
    // Cleared before the pathfinder is tested, so that a query made without one does not leave the
    // waypoints of an earlier path for the getters.
    sLastPath = AI::PathResult{};
    if (services.pathfinder == nullptr) {
        return 0;
    }
    sLastPath = services.pathfinder->FindPath({sx, sy, sz}, {gx, gy, gz});
    // The count tells the script how far to loop with Navmesh_GetPathWaypoint: 3 means indices 0
    // to 2. A failed search returns 0, yet its result is still stored, so the getters read from
    // that and not from the path before it.
    return sLastPath.success ? static_cast<int32_t>(sLastPath.waypoints.size()) : 0;
}

// Leaves the stored path alone, so a script can test another goal while it still follows the
// waypoints of its last Navmesh_FindPath.
bool Navmesh_PathExists(float sx, float sy, float sz, float gx, float gy, float gz)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.pathfinder != nullptr && services.pathfinder->PathExists({sx, sy, sz}, {gx, gy, gz});
}

Vector3 Navmesh_GetPathWaypoint(int32_t index)
{
    // The sign is tested before the cast to an unsigned type. With three stored waypoints, -1 and
    // 3 both give a default vector, so a script should keep to the returned count and not look for
    // a special value.
    if (index < 0 || static_cast<std::size_t>(index) >= sLastPath.waypoints.size()) {
        return {};
    }
    return sLastPath.waypoints[static_cast<std::size_t>(index)];
}

// Belongs to the latest Navmesh_FindPath of any script; before the first one, or after one without
// a pathfinder, it is the default of an empty result.
float Navmesh_GetPathCost() { return sLastPath.cost; }

struct EnumValue {
    const char* name;
    int value;
};

// The highest value, 5, is also the bound given to SetRanged in the AI_SetState row; a new state
// has to change both.
constexpr EnumValue kStates[] = {{"AI_IDLE", 0},   {"AI_PATROL", 1}, {"AI_CHASE", 2},
                                 {"AI_ATTACK", 3}, {"AI_FLEE", 4},   {"AI_DEAD", 5}};

} // namespace

void RegisterAIBindings(asIScriptEngine* engine)
{
    // The enum must exist before its values can be added to it. The functions below take and
    // return the state as a plain int, to which AngelScript converts an enum value by itself.
    ReportRegistration(engine->RegisterEnum("AIState"), kAIRegistrar, __FILE__, __LINE__);
    for (const EnumValue& state : kStates) {
        ReportRegistration(engine->RegisterEnumValue("AIState", state.name, state.value), kAIRegistrar, __FILE__,
                           __LINE__);
    }

    // In registration order.
    static const BindingRow kRows[] = {
        // The state byte only: unlike the controller's own changes it leaves the state time and path as they are.
        ORVEK_SCRIPT_ROW("void AI_SetState(uint64, int)", SetRanged<&AIControllerComponent::state, 5>),
        ORVEK_SCRIPT_ROW("int AI_GetState(uint64)", GetInt<&AIControllerComponent::state>),
        ORVEK_SCRIPT_ROW("void AI_SetTarget(uint64, uint64)", Set<&AIControllerComponent::target>),
        ORVEK_SCRIPT_ROW("uint64 AI_GetTarget(uint64)", Get<&AIControllerComponent::target>),
        ORVEK_SCRIPT_ROW("void AI_SetTargetPosition(uint64, float, float, float)",
                         SetXYZ<&AIControllerComponent::targetPosition>),
        ORVEK_SCRIPT_ROW("void AI_SetMoveSpeed(uint64, float)", Set<&AIControllerComponent::moveSpeed>),
        ORVEK_SCRIPT_ROW("float AI_GetMoveSpeed(uint64)", Get<&AIControllerComponent::moveSpeed>),
        ORVEK_SCRIPT_ROW("void AI_SetDetectionRange(uint64, float)", Set<&AIControllerComponent::detectionRange>),
        ORVEK_SCRIPT_ROW("float AI_GetDetectionRange(uint64)", Get<&AIControllerComponent::detectionRange>),
        ORVEK_SCRIPT_ROW("void AI_SetAttackRange(uint64, float)", Set<&AIControllerComponent::attackRange>),
        ORVEK_SCRIPT_ROW("float AI_GetAttackRange(uint64)", Get<&AIControllerComponent::attackRange>),
        ORVEK_SCRIPT_ROW("void AI_SetChaseSpeed(uint64, float)", Set<&AIControllerComponent::chaseSpeed>),
        ORVEK_SCRIPT_ROW("void AI_SetFleeSpeed(uint64, float)", Set<&AIControllerComponent::fleeSpeed>),
        ORVEK_SCRIPT_ROW("void AI_SetFieldOfView(uint64, float)", Set<&AIControllerComponent::fieldOfView>),
        ORVEK_SCRIPT_ROW("void AI_SetUseNavmesh(uint64, bool)", Set<&AIControllerComponent::useNavmesh>),
        ORVEK_SCRIPT_ROW("bool BT_IsEnabled(uint64)", BT_IsEnabled),
        ORVEK_SCRIPT_ROW("void BT_Enable(uint64)", BT_SetEnabled<true>),
        ORVEK_SCRIPT_ROW("void BT_Disable(uint64)", BT_SetEnabled<false>),
        ORVEK_SCRIPT_ROW("void BT_Reset(uint64)", BT_Reset),
        ORVEK_SCRIPT_ROW("void BT_SetBlackboardFloat(uint64, const string&in, float)", BT_SetBlackboard<float>),
        ORVEK_SCRIPT_ROW("float BT_GetBlackboardFloat(uint64, const string&in)", BT_GetBlackboard<float>),
        ORVEK_SCRIPT_ROW("void BT_SetBlackboardInt(uint64, const string&in, int)", BT_SetBlackboard<int32_t>),
        ORVEK_SCRIPT_ROW("int BT_GetBlackboardInt(uint64, const string&in)", BT_GetBlackboard<int32_t>),
        ORVEK_SCRIPT_ROW("void BT_SetBlackboardBool(uint64, const string&in, bool)", BT_SetBlackboard<bool>),
        ORVEK_SCRIPT_ROW("bool BT_GetBlackboardBool(uint64, const string&in)", BT_GetBlackboard<bool>),
        ORVEK_SCRIPT_ROW("void BT_SetBlackboardString(uint64, const string&in, const string&in)",
                         BT_SetBlackboardString),
        ORVEK_SCRIPT_ROW("string BT_GetBlackboardString(uint64, const string&in)", BT_GetBlackboard<std::string>),
        ORVEK_SCRIPT_ROW("void BT_ClearBlackboard(uint64)", BT_ClearBlackboard),
        ORVEK_SCRIPT_ROW("bool Navmesh_IsPointOnNavmesh(float, float, float)", Navmesh_IsPointOnNavmesh),
        ORVEK_SCRIPT_ROW("bool Navmesh_HasNavmesh()", Navmesh_HasNavmesh),
        ORVEK_SCRIPT_ROW("int Navmesh_FindPath(float, float, float, float, float, float)", Navmesh_FindPath),
        ORVEK_SCRIPT_ROW("bool Navmesh_PathExists(float, float, float, float, float, float)", Navmesh_PathExists),
        ORVEK_SCRIPT_ROW("Vector3 Navmesh_GetPathWaypoint(int)", Navmesh_GetPathWaypoint),
        ORVEK_SCRIPT_ROW("float Navmesh_GetPathCost()", Navmesh_GetPathCost),
    };
    // The Vector3 in the waypoint row must already be known to the engine, so RegisterMathTypes
    // has to have run before this.
    RegisterGlobalFunctions(engine, kAIRegistrar, kRows);
}

} // namespace Orvek::Scripting
