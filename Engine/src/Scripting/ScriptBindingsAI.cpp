#include "Scripting/ScriptBindingsAI.h"

#include <angelscript.h>

#include <cstdint>
#include <string>

#include "AI/BehaviorTree.h"
#include "AI/Navmesh.h"
#include "AI/Pathfinder.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Logging/LoggerClass.h"
#include "Scripting/ScriptBindings.h"

namespace Orvek::Scripting {

namespace {

using ECS::AIControllerComponent;
using ECS::BehaviorTreeComponent;
using Math::Vector3;

constexpr const char* kFunction = "Orvek::Scripting::RegisterAIBindings";

const AI::Navmesh* sNavmesh = nullptr;
AI::Pathfinder* sPathfinder = nullptr;
/// The last path Navmesh_FindPath found (or failed to), shared by every script for the whole run.
AI::PathResult sLastPath;

AIControllerComponent* FindAI(uint64_t entity)
{
    ECS::World* world = GetWorldContext();
    return world != nullptr ? world->GetComponent<AIControllerComponent>(entity) : nullptr;
}

BehaviorTreeComponent* FindTree(uint64_t entity)
{
    ECS::World* world = GetWorldContext();
    return world != nullptr ? world->GetComponent<BehaviorTreeComponent>(entity) : nullptr;
}

// The state byte only: unlike the controller's own changes it leaves the state time and path as they are.
void AI_SetState(uint64_t entity, int32_t state)
{
    if (AIControllerComponent* ai = FindAI(entity); ai != nullptr && static_cast<uint32_t>(state) <= 5u) {
        ai->state = static_cast<ECS::AIState>(state);
    }
}

int32_t AI_GetState(uint64_t entity)
{
    const AIControllerComponent* ai = FindAI(entity);
    return ai != nullptr ? static_cast<int32_t>(ai->state) : 0;
}

void AI_SetTarget(uint64_t entity, uint64_t target)
{
    if (AIControllerComponent* ai = FindAI(entity)) {
        ai->target = target;
    }
}

uint64_t AI_GetTarget(uint64_t entity)
{
    const AIControllerComponent* ai = FindAI(entity);
    return ai != nullptr ? ai->target : 0;
}

void AI_SetTargetPosition(uint64_t entity, float x, float y, float z)
{
    if (AIControllerComponent* ai = FindAI(entity)) {
        ai->targetPosition = {x, y, z};
    }
}

/// A float field's setter and getter: Set<&AIControllerComponent::moveSpeed> and Get<...>.
template <float AIControllerComponent::*Member>
void SetFloat(uint64_t entity, float value)
{
    if (AIControllerComponent* ai = FindAI(entity)) {
        ai->*Member = value;
    }
}

template <float AIControllerComponent::*Member>
float GetFloat(uint64_t entity)
{
    const AIControllerComponent* ai = FindAI(entity);
    return ai != nullptr ? ai->*Member : 0.0f;
}

void AI_SetUseNavmesh(uint64_t entity, bool value)
{
    if (AIControllerComponent* ai = FindAI(entity)) {
        ai->useNavmesh = value;
    }
}

bool BT_IsEnabled(uint64_t entity)
{
    const BehaviorTreeComponent* tree = FindTree(entity);
    return tree != nullptr && tree->enabled;
}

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
        AI::Blackboard::Set(tree->blackboard, key, ECS::BlackboardValue(std::move(value)));
    }
}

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
    const auto found = tree->blackboard.find(key);
    if (found == tree->blackboard.end()) {
        return T{};
    }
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
    return sNavmesh != nullptr && sNavmesh->IsPointOnNavmesh({x, y, z});
}

bool Navmesh_HasNavmesh() { return sNavmesh != nullptr && sPathfinder != nullptr; }

int32_t Navmesh_FindPath(float sx, float sy, float sz, float gx, float gy, float gz)
{
    sLastPath = AI::PathResult{};
    if (sPathfinder == nullptr) {
        return 0;
    }
    sLastPath = sPathfinder->FindPath({sx, sy, sz}, {gx, gy, gz});
    return sLastPath.success ? static_cast<int32_t>(sLastPath.waypoints.size()) : 0;
}

bool Navmesh_PathExists(float sx, float sy, float sz, float gx, float gy, float gz)
{
    return sPathfinder != nullptr && sPathfinder->PathExists({sx, sy, sz}, {gx, gy, gz});
}

Vector3 Navmesh_GetPathWaypoint(int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= sLastPath.waypoints.size()) {
        return {};
    }
    return sLastPath.waypoints[static_cast<std::size_t>(index)];
}

float Navmesh_GetPathCost() { return sLastPath.cost; }

/// One registration: the declaration scripts see, the native behind it and the line that logs a refusal.
struct FunctionRow {
    const char* declaration;
    asSFuncPtr function;
    int line;
};

#define ORVEK_AI_ROW(DECLARATION, FUNCTION) \
    FunctionRow { DECLARATION, asFUNCTION(FUNCTION), __LINE__ }

void Check(int result, int line)
{
    if (result < 0) {
        Logger::Get().Error(LogCategory::SCRIPT, __FILE__, static_cast<uint32_t>(line), kFunction,
                            "AS registration failed (code %d) at %s:%d", result, __FILE__, line);
    }
}

struct EnumValue {
    const char* name;
    int value;
};

constexpr EnumValue kStates[] = {{"AI_IDLE", 0},   {"AI_PATROL", 1}, {"AI_CHASE", 2},
                                 {"AI_ATTACK", 3}, {"AI_FLEE", 4},   {"AI_DEAD", 5}};

} // namespace

void SetNavmeshContext(const AI::Navmesh* navmesh, AI::Pathfinder* pathfinder)
{
    sNavmesh = navmesh;
    sPathfinder = pathfinder;
}

void RegisterAIBindings(asIScriptEngine* engine)
{
    Check(engine->RegisterEnum("AIState"), __LINE__);
    for (const EnumValue& state : kStates) {
        Check(engine->RegisterEnumValue("AIState", state.name, state.value), __LINE__);
    }

    // In registration order.
    static const FunctionRow kRows[] = {
        ORVEK_AI_ROW("void AI_SetState(uint64, int)", AI_SetState),
        ORVEK_AI_ROW("int AI_GetState(uint64)", AI_GetState),
        ORVEK_AI_ROW("void AI_SetTarget(uint64, uint64)", AI_SetTarget),
        ORVEK_AI_ROW("uint64 AI_GetTarget(uint64)", AI_GetTarget),
        ORVEK_AI_ROW("void AI_SetTargetPosition(uint64, float, float, float)", AI_SetTargetPosition),
        ORVEK_AI_ROW("void AI_SetMoveSpeed(uint64, float)", SetFloat<&AIControllerComponent::moveSpeed>),
        ORVEK_AI_ROW("float AI_GetMoveSpeed(uint64)", GetFloat<&AIControllerComponent::moveSpeed>),
        ORVEK_AI_ROW("void AI_SetDetectionRange(uint64, float)", SetFloat<&AIControllerComponent::detectionRange>),
        ORVEK_AI_ROW("float AI_GetDetectionRange(uint64)", GetFloat<&AIControllerComponent::detectionRange>),
        ORVEK_AI_ROW("void AI_SetAttackRange(uint64, float)", SetFloat<&AIControllerComponent::attackRange>),
        ORVEK_AI_ROW("float AI_GetAttackRange(uint64)", GetFloat<&AIControllerComponent::attackRange>),
        ORVEK_AI_ROW("void AI_SetChaseSpeed(uint64, float)", SetFloat<&AIControllerComponent::chaseSpeed>),
        ORVEK_AI_ROW("void AI_SetFleeSpeed(uint64, float)", SetFloat<&AIControllerComponent::fleeSpeed>),
        ORVEK_AI_ROW("void AI_SetFieldOfView(uint64, float)", SetFloat<&AIControllerComponent::fieldOfView>),
        ORVEK_AI_ROW("void AI_SetUseNavmesh(uint64, bool)", AI_SetUseNavmesh),
        ORVEK_AI_ROW("bool BT_IsEnabled(uint64)", BT_IsEnabled),
        ORVEK_AI_ROW("void BT_Enable(uint64)", BT_SetEnabled<true>),
        ORVEK_AI_ROW("void BT_Disable(uint64)", BT_SetEnabled<false>),
        ORVEK_AI_ROW("void BT_Reset(uint64)", BT_Reset),
        ORVEK_AI_ROW("void BT_SetBlackboardFloat(uint64, const string&in, float)", BT_SetBlackboard<float>),
        ORVEK_AI_ROW("float BT_GetBlackboardFloat(uint64, const string&in)", BT_GetBlackboard<float>),
        ORVEK_AI_ROW("void BT_SetBlackboardInt(uint64, const string&in, int)", BT_SetBlackboard<int32_t>),
        ORVEK_AI_ROW("int BT_GetBlackboardInt(uint64, const string&in)", BT_GetBlackboard<int32_t>),
        ORVEK_AI_ROW("void BT_SetBlackboardBool(uint64, const string&in, bool)", BT_SetBlackboard<bool>),
        ORVEK_AI_ROW("bool BT_GetBlackboardBool(uint64, const string&in)", BT_GetBlackboard<bool>),
        ORVEK_AI_ROW("void BT_SetBlackboardString(uint64, const string&in, const string&in)", BT_SetBlackboardString),
        ORVEK_AI_ROW("string BT_GetBlackboardString(uint64, const string&in)", BT_GetBlackboard<std::string>),
        ORVEK_AI_ROW("void BT_ClearBlackboard(uint64)", BT_ClearBlackboard),
        ORVEK_AI_ROW("bool Navmesh_IsPointOnNavmesh(float, float, float)", Navmesh_IsPointOnNavmesh),
        ORVEK_AI_ROW("bool Navmesh_HasNavmesh()", Navmesh_HasNavmesh),
        ORVEK_AI_ROW("int Navmesh_FindPath(float, float, float, float, float, float)", Navmesh_FindPath),
        ORVEK_AI_ROW("bool Navmesh_PathExists(float, float, float, float, float, float)", Navmesh_PathExists),
        ORVEK_AI_ROW("Vector3 Navmesh_GetPathWaypoint(int)", Navmesh_GetPathWaypoint),
        ORVEK_AI_ROW("float Navmesh_GetPathCost()", Navmesh_GetPathCost),
    };
    for (const FunctionRow& row : kRows) {
        Check(engine->RegisterGlobalFunction(row.declaration, row.function, asCALL_CDECL), row.line);
    }
}

} // namespace Orvek::Scripting
