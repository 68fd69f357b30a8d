#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "AI/Pathfinder.h"
#include "ECS/Entity.h"
#include "Math/Vector3.h"

namespace Orvek::ECS {
class World;
struct AIControllerComponent;
struct TransformComponent;
} // namespace Orvek::ECS

namespace Orvek::AI {

class Navmesh;

/// The controller's own run-time record of one agent, created zeroed on the agent's first update.
struct AIAgentState {
    bool pathSuccess = false; ///< the current path, as a PathResult holds it
    std::vector<Vector3> waypoints;
    float cost = 0.0f;
    std::vector<uint32_t> polygons;
    uint32_t currentWaypoint = 0; ///< the waypoint being approached
    bool pathRequested = false;   ///< a path was set for the current goal and not completed
    bool pathActive = false;      ///< a path is being followed
    float repathTimer = 0.0f;
    float waitTimer = 0.0f;
    float lostTimer = 0.0f; ///< seconds the chased target has been beyond loseTargetRange
    float attackTimer = 0.0f;
    bool waiting = false;       ///< pausing at a patrol point
    bool patrolForward = false; ///< direction of a back-and-forth patrol
};

/// One line of the debug drawing, in world space.
struct AIDebugLine {
    Vector3 from;
    Vector3 to;
    Vector3 colour; ///< r, g, b
};

/// Runs the six-state machine of every AI controller: idle, patrol, chase, attack, flee, dead. Agents move
/// by writing their transform (no physics): in 3D in the XZ plane turning about Y, in 2D in the XY plane
/// mirrored by the sign of the x scale.
class AIControllerSystem {
public:
    /// The World whose controllers run; not owned, null to forget it.
    void SetWorld(ECS::World* world) { m_World = world; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }
    /// The navmesh agents plan on when their component asks for it; not owned, null for straight paths.
    void SetNavmesh(const Navmesh* navmesh);
    const Navmesh* GetNavmesh() const { return m_Navmesh; }
    Pathfinder& GetPathfinder() { return m_Pathfinder; }
    void SetDebugDraw(bool enabled) { m_DebugDraw = enabled; }
    /// The lines of the last update while debug drawing is on.
    const std::vector<AIDebugLine>& DebugLines() const { return m_DebugLines; }

    /// One step of every agent; nothing while switched off or without a World.
    void Update(float dt);
    /// Forgets every agent's record: after the World is cleared its ids start again and would name new agents.
    void ClearAgentStates() { m_Agents.clear(); }
    /// The agent's record, or null before its first update.
    const AIAgentState* FindAgentState(ECS::Entity entity) const;

    /// Whether the target position lies within detection range and inside the view cone (no line of sight).
    bool CanSeeTarget(const ECS::TransformComponent& transform, const ECS::AIControllerComponent& ai,
                      const Vector3& targetPosition) const;
    /// Turns about Y towards point at most turnSpeed degrees per second; pitch and roll are dropped.
    static void RotateTowards(ECS::TransformComponent& transform, const Vector3& point, float turnSpeed, float dt);
    /// Walks the agent's path; true when there is nothing (more) to follow.
    bool FollowPath(ECS::TransformComponent& transform, const ECS::AIControllerComponent& ai, AIAgentState& state,
                    float speed, float dt) const;
    /// A navmesh path into the state; false without a navmesh or when none is found.
    bool RequestPath(AIAgentState& state, const Vector3& from, const Vector3& to);

    void UpdatePatrol(ECS::Entity entity, ECS::AIControllerComponent& ai, ECS::TransformComponent& transform,
                      AIAgentState& state, float dt);
    void UpdateChase(ECS::Entity entity, ECS::AIControllerComponent& ai, ECS::TransformComponent& transform,
                     AIAgentState& state, float dt);
    void UpdateFlee(ECS::Entity entity, ECS::AIControllerComponent& ai, ECS::TransformComponent& transform,
                    AIAgentState& state, float dt);

    void DrawDebug(const ECS::TransformComponent& transform, const ECS::AIControllerComponent& ai);
    void DrawNavmeshDebug();

private:
    void UpdateAttack(ECS::AIControllerComponent& ai, ECS::TransformComponent& transform, AIAgentState& state,
                      float dt);
    void PlanPath(const ECS::AIControllerComponent& ai, const ECS::TransformComponent& transform, AIAgentState& state,
                  const Vector3& goal);
    void DrawPath(const ECS::TransformComponent& transform, const AIAgentState& state);
    void DealDamage(const ECS::AIControllerComponent& ai);

    ECS::World* m_World = nullptr;
    bool m_Enabled = false;
    const Navmesh* m_Navmesh = nullptr;
    Pathfinder m_Pathfinder;
    std::unordered_map<ECS::Entity, AIAgentState> m_Agents;
    bool m_DebugDraw = false;
    std::vector<AIDebugLine> m_DebugLines;
};

} // namespace Orvek::AI
