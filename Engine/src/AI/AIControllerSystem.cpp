/*
 * Steps the AI agents of a World: Update refreshes the last known target position, then runs the
 * handler of the agent's state, which may switch state, plan a path and walk it by writing the
 * transform. The handlers share the component, with its state and tuning, and an AIAgentState in
 * m_Agents, with path, timers and patrol direction. Paths come from the navmesh when the agent
 * asks for it and one is found, otherwise they are straight lines. No transition here leads into
 * flee or dead, so an agent is in them only when its component was set so.
 */
#include "AI/AIControllerSystem.h"

#include <algorithm>
#include <cmath>

#include "AI/Navmesh.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/World.h"
#include "Math/MathConstants.h"

namespace Orvek::AI {

using ECS::AIControllerComponent;
using ECS::AIState;
using ECS::TransformComponent;

namespace {

using Math::kPi;
constexpr float kLoseTargetSeconds = 3.0f;
constexpr float kFleeSeconds = 5.0f;

/// Distance in the plane the agent walks in: XZ in 3D, XY in 2D.
float WalkingDistance(const Vector3& a, const Vector3& b, bool is2D)
{
    const float dx = b.x - a.x;
    const float other = is2D ? b.y - a.y : b.z - a.z;
    return std::sqrt(dx * dx + other * other);
}

// Clearing both path flags makes the next state plan towards its own goal instead of walking on
// along the old path. The timers and the waiting flag survive, so a patrol pause broken off by a
// chase is resumed afterwards.
void Enter(AIControllerComponent& ai, AIAgentState& state, AIState next)
{
    ai.state = next;
    ai.stateTime = 0.0f;
    state.pathRequested = false;
    state.pathActive = false;
}

// Stands in for a navmesh path with two waypoints, the start and the goal. Cost and polygons are
// not written, so they still describe the last navmesh path.
void DirectPath(AIAgentState& state, const Vector3& from, const Vector3& to)
{
    state.waypoints = {from, to};
    state.pathSuccess = true;
    state.currentWaypoint = 0;
}

/// A 2D agent faces the way its x scale points; it turns to face point horizontally.
void FaceHorizontally(TransformComponent& transform, float dx)
{
    // Only the sign changes: a scale of 2 becomes -2 for a negative dx, and a dx of 0 faces right.
    transform.scale.x = dx < 0.0f ? -std::fabs(transform.scale.x) : std::fabs(transform.scale.x);
}

// The distance passed in is the full 3D one, while CanSeeTarget measures in the walking plane, so
// height counts here. A target 3 across and 4 up is 5 away and fails a detection range of 4.
bool SeesTarget(const AIControllerComponent& ai, const AIControllerSystem& system, const TransformComponent& transform,
                float distance)
{
    return ai.target != ECS::kNullEntity && distance <= ai.detectionRange &&
           system.CanSeeTarget(transform, ai, ai.targetPosition);
}

/// The patrol point of the current index; an index past a list that shrank at run time wraps.
const Vector3& CurrentPatrolPoint(const AIControllerComponent& ai)
{
    // The list must not be empty, or the modulo divides by zero; UpdatePatrol checks that first.
    return ai.patrolPoints[ai.patrolIndex % ai.patrolPoints.size()];
}

void AddLine(std::vector<AIDebugLine>& lines, const Vector3& from, const Vector3& to, const Vector3& colour)
{
    lines.push_back({from, to, colour});
}

Vector3 StateColour(AIState state)
{
    switch (state) {
    case AIState::AI_IDLE: return {0.5f, 0.5f, 0.5f};
    case AIState::AI_PATROL: return {0.0f, 0.5f, 1.0f};
    case AIState::AI_CHASE: return {1.0f, 0.5f, 0.0f};
    case AIState::AI_ATTACK: return {1.0f, 0.0f, 0.0f};
    case AIState::AI_FLEE: return {1.0f, 1.0f, 0.0f};
    case AIState::AI_DEAD: return {0.3f, 0.3f, 0.3f};
    default: return {0.0f, 0.0f, 0.0f};
    }
}

} // namespace

// The pathfinder holds its own pointer, so both have to change together: m_Navmesh decides whether
// to plan, the pathfinder's copy is what gets searched. Paths already planned are kept.
void AIControllerSystem::SetNavmesh(const Navmesh* navmesh)
{
    m_Navmesh = navmesh;
    m_Pathfinder.navmesh = navmesh;
}

// The pointer leads into m_Agents; it survives other agents being added, but not Update dropping
// this record or ClearAgentStates.
const AIAgentState* AIControllerSystem::FindAgentState(ECS::Entity entity) const
{
    const auto found = m_Agents.find(entity);
    return found != m_Agents.end() ? &found->second : nullptr;
}

void AIControllerSystem::Update(float dt)
{
    if (!m_Enabled || m_World == nullptr) {
        return;
    }
    // Cleared even with debug drawing off, so switching it off leaves no stale lines after the
    // next update.
    m_DebugLines.clear();
    if (m_DebugDraw && m_Navmesh != nullptr) {
        DrawNavmeshDebug();
    }
    const std::vector<ECS::Entity> agents = m_World->GetEntitiesWith<AIControllerComponent>();
    for (const ECS::Entity entity : agents) {
        if (!m_World->IsValid(entity)) {
            continue;
        }
        AIControllerComponent* ai = m_World->GetComponent<AIControllerComponent>(entity);
        TransformComponent* transform = m_World->GetComponent<TransformComponent>(entity);
        if (ai == nullptr || transform == nullptr) {
            continue;
        }
        // Creates a default record on first sight. The reference stays good through the handlers
        // because nothing is erased from the map until the loop has ended.
        AIAgentState& state = m_Agents[entity];
        if (ai->target != ECS::kNullEntity && m_World->IsValid(ai->target)) {
            // A destroyed target is chased to where it was last seen.
            if (const auto* target = m_World->GetComponent<TransformComponent>(ai->target)) {
                ai->targetPosition = target->position;
            }
        }
        // Counted before the handler runs, so a state entered in this update starts from zero and
        // first grows in the next one.
        ai->stateTime += dt;
        const float distance = Math::Distance(transform->position, ai->targetPosition);
        switch (ai->state) {
        case AIState::AI_IDLE:
            if (SeesTarget(*ai, *this, *transform, distance)) {
                Enter(*ai, state, AIState::AI_CHASE);
                state.lostTimer = 0.0f;
            } else if (!ai->patrolPoints.empty()) {
                Enter(*ai, state, AIState::AI_PATROL);
            }
            break;
        case AIState::AI_PATROL: UpdatePatrol(entity, *ai, *transform, state, dt); break;
        case AIState::AI_CHASE: UpdateChase(entity, *ai, *transform, state, dt); break;
        case AIState::AI_ATTACK: UpdateAttack(*ai, *transform, state, dt); break;
        case AIState::AI_FLEE: UpdateFlee(entity, *ai, *transform, state, dt); break;
        default: break; // dead, and any value above it
        }
        if (m_DebugDraw) {
            DrawDebug(*transform, *ai);
            if (state.pathRequested && state.pathActive && !state.waypoints.empty()) {
                DrawPath(*transform, state);
            }
        }
    }
    // Drops the records of destroyed entities. An entity that merely lost its controller keeps its
    // record and would pick it up again.
    std::erase_if(m_Agents, [this](const auto& entry) { return !m_World->IsValid(entry.first); });
}

// Alternates between walking to the current point and pausing there; the index advances when the
// pause ends, not on arrival. Seeing the target is tested first, so it interrupts a pause as well
// as a walk.
void AIControllerSystem::UpdatePatrol(ECS::Entity /*entity*/, AIControllerComponent& ai, TransformComponent& transform,
                                      AIAgentState& state, float dt)
{
    if (SeesTarget(ai, *this, transform, Math::Distance(transform.position, ai.targetPosition))) {
        Enter(ai, state, AIState::AI_CHASE);
        state.lostTimer = 0.0f;
        return;
    }
    if (ai.patrolPoints.empty()) {
        ai.state = AIState::AI_IDLE;
        ai.stateTime = 0.0f;
        return;
    }
    const uint64_t count = ai.patrolPoints.size();
    if (state.waiting) {
        state.waitTimer += dt;
        if (state.waitTimer < ai.patrolWaitTime) {
            return;
        }
        state.waiting = false;
        // Wrapped before use because the list may have shrunk; the branches below then step from a
        // valid index.
        const uint64_t index = ai.patrolIndex % count;
        if (ai.patrolLoop) {
            ai.patrolIndex = (index + 1) % count;
        } else if (state.patrolForward) {
            // Without looping the patrol runs back and forth: three points give 0, 1, 2, 1, 0. At
            // index 2 going forward, 3 is past the end, so the direction flips and 1 follows. A
            // new record starts with patrolForward false, so at index 0 it first flips to forward
            // and then goes to 1. A single point stays at 0.
            if (index + 1 < count) {
                ai.patrolIndex = index + 1;
            } else {
                state.patrolForward = false;
                if (index > 0) {
                    ai.patrolIndex = index - 1;
                }
            }
        } else if (index > 0) {
            ai.patrolIndex = index - 1;
        } else {
            state.patrolForward = true;
            if (count > 1) {
                ai.patrolIndex = index + 1;
            }
        }
        // The finished path led to the former point; with the flags down, the next update plans to
        // the new one.
        state.pathRequested = false;
        state.pathActive = false;
        return;
    }
    if (!state.pathRequested || !state.pathActive) {
        PlanPath(ai, transform, state, CurrentPatrolPoint(ai));
    }
    if (FollowPath(transform, ai, state, ai.moveSpeed, dt)) {
        state.waiting = true;
        state.waitTimer = 0.0f;
        state.pathRequested = false;
        state.pathActive = false;
    }
}

// Chases the last known position until it is within attack range or the target has been too far
// away for too long.
void AIControllerSystem::UpdateChase(ECS::Entity /*entity*/, AIControllerComponent& ai, TransformComponent& transform,
                                     AIAgentState& state, float dt)
{
    // An agent returning to patrol continues at the patrolIndex it left, since chasing does not
    // touch it.
    const AIState giveUp = ai.patrolPoints.empty() ? AIState::AI_IDLE : AIState::AI_PATROL;
    if (ai.target == ECS::kNullEntity) {
        Enter(ai, state, giveUp);
        return;
    }
    const float distance = Math::Distance(transform.position, ai.targetPosition);
    if (distance <= ai.attackRange) {
        Enter(ai, state, AIState::AI_ATTACK);
        return;
    }
    if (distance > ai.loseTargetRange) {
        // The seconds must be unbroken: one update back within loseTargetRange sets the timer to
        // zero. Until it runs out, the agent keeps chasing.
        state.lostTimer += dt;
        if (state.lostTimer > kLoseTargetSeconds) {
            Enter(ai, state, giveUp);
            state.lostTimer = 0.0f;
            return;
        }
    } else {
        state.lostTimer = 0.0f;
    }
    state.repathTimer += dt;
    // Between plans the agent walks to where the target was at the last one, so repathInterval
    // trades accuracy against path searches. A path walked to its end has pathRequested cleared
    // and is replaced at once.
    if (!state.pathActive || !state.pathRequested || state.repathTimer >= ai.repathInterval) {
        state.repathTimer = 0.0f;
        PlanPath(ai, transform, state, ai.targetPosition);
    }
    FollowPath(transform, ai, state, ai.chaseSpeed, dt);
}

void AIControllerSystem::UpdateAttack(AIControllerComponent& ai, TransformComponent& transform, AIAgentState& state,
                                      float dt)
{
    if (ai.target == ECS::kNullEntity) {
        ai.state = AIState::AI_IDLE;
        ai.stateTime = 0.0f;
        return;
    }
    if (ai.is2D) {
        // Turning about Y would stand a sprite edge-on to the camera; a 2D agent faces by its x scale.
        if (std::fabs(ai.targetPosition.x - transform.position.x) > 0.001f) {
            FaceHorizontally(transform, ai.targetPosition.x - transform.position.x);
        }
    } else {
        RotateTowards(transform, ai.targetPosition, ai.turnSpeed, dt);
    }
    // Leaving at 1.5 times the range that UpdateChase enters at keeps the agent from flickering
    // between the two states: with a range of 2 it attacks at 2 and chases again beyond 3. Tested
    // before the timer, so a target that has got away is not hit.
    if (Math::Distance(transform.position, ai.targetPosition) > 1.5f * ai.attackRange) {
        Enter(ai, state, AIState::AI_CHASE);
        return;
    }
    // The timer is not reset on entering the state: a new attack comes at once only after the last cooldown.
    state.attackTimer -= dt;
    // The timer runs down only in this state. In a new record it is zero, so the first attack
    // lands on the first update here.
    if (state.attackTimer <= 0.0f) {
        DealDamage(ai);
        state.attackTimer = ai.attackCooldown;
    }
}

// Resistance scales the damage before the shield takes its share, and only the rest reaches
// health. With damage 30, multiplier 0.5 and shield 10, 15 arrive, the shield drops to 0 and
// health loses 5.
void AIControllerSystem::DealDamage(const AIControllerComponent& ai)
{
    if (!m_World->IsValid(ai.target)) {
        return;
    }
    auto* health = m_World->GetComponent<ECS::HealthComponent>(ai.target);
    if (health == nullptr || health->isDead || health->isInvulnerable) {
        return;
    }
    float amount = ai.attackDamage;
    if (const auto* resistance = m_World->GetComponent<ECS::DamageResistanceComponent>(ai.target)) {
        amount *= resistance->physicalMult;
    }
    if (health->currentShield > 0.0f) {
        const float absorbed = std::min(health->currentShield, amount);
        health->currentShield -= absorbed;
        amount -= absorbed;
    }
    health->currentHealth -= amount;
    // Restarted even when the shield absorbed the whole hit.
    health->timeSinceLastDamage = 0.0f;
    if (health->currentHealth <= 0.0f) {
        health->currentHealth = 0.0f;
        health->isDead = true;
    }
}

// Plans one escape path and keeps to it, wherever the target moves meanwhile. Whoever sets an
// agent to flee should zero stateTime, because time already counted there goes against the limit
// of kFleeSeconds.
void AIControllerSystem::UpdateFlee(ECS::Entity /*entity*/, AIControllerComponent& ai, TransformComponent& transform,
                                    AIAgentState& state, float dt)
{
    if (!state.pathRequested || !state.pathActive) {
        Vector3 away =
            ai.target != ECS::kNullEntity ? transform.position - ai.targetPosition : Vector3{1.0f, 0.0f, 0.0f};
        // Without a target the agent flees along +X; standing on the target's position it takes
        // +Z, as a near-zero vector has no direction to normalise.
        const float length = away.Length();
        away = length > 0.001f ? away / length : Vector3{0.0f, 0.0f, 1.0f};
        Vector3 goal = transform.position + away * ai.fleeDistance;
        if (ai.useNavmesh && m_Navmesh != nullptr) {
            // The raw goal can lie off the mesh, where a path search could fail, so it is moved to
            // the mesh's closest point.
            goal = m_Navmesh->ClosestPoint(goal);
        }
        PlanPath(ai, transform, state, goal);
    }
    if (FollowPath(transform, ai, state, ai.fleeSpeed, dt) || ai.stateTime > kFleeSeconds) {
        ai.state = AIState::AI_IDLE;
        ai.stateTime = 0.0f;
        state.pathRequested = false;
        state.pathActive = false;
    }
}

// The order of the conditions matters: RequestPath runs only if a navmesh is wanted and set, and
// any failure falls back to the straight line. Both flags are set afterwards because a failed
// request has lowered pathActive.
void AIControllerSystem::PlanPath(const AIControllerComponent& ai, const TransformComponent& transform,
                                  AIAgentState& state, const Vector3& goal)
{
    if (!(ai.useNavmesh && m_Navmesh != nullptr && RequestPath(state, transform.position, goal))) {
        DirectPath(state, transform.position, goal);
    }
    state.pathActive = true;
    state.pathRequested = true;
}

bool AIControllerSystem::RequestPath(AIAgentState& state, const Vector3& from, const Vector3& to)
{
    if (m_Navmesh == nullptr) {
        return false;
    }
    PathResult path = m_Pathfinder.FindPath(from, to);
    // A success without waypoints counts as failure, since FollowPath would report an empty path
    // as already completed.
    if (!path.success || path.waypoints.empty()) {
        state.pathActive = false;
        return false;
    }
    state.pathSuccess = path.success;
    state.waypoints = std::move(path.waypoints);
    state.cost = path.cost;
    state.polygons = std::move(path.polygons);
    state.currentWaypoint = 0;
    state.pathActive = true;
    return true;
}

// Moves at most one step and advances at most one waypoint per call. True means the path is
// finished or there was none; patrol takes it as arrival and flee as the end of the escape, while
// chase ignores it and replans through the cleared pathRequested.
bool AIControllerSystem::FollowPath(TransformComponent& transform, const AIControllerComponent& ai, AIAgentState& state,
                                    float speed, float dt) const
{
    if (!state.pathActive || state.waypoints.empty()) {
        return true;
    }
    const std::size_t count = state.waypoints.size();
    if (state.currentWaypoint == 0 && count >= 2) {
        state.currentWaypoint = 1; // waypoint 0 is where the agent started
    }
    if (state.currentWaypoint < count) {
        const Vector3 waypoint = state.waypoints[state.currentWaypoint];
        Vector3& position = transform.position;
        const float dx = waypoint.x - position.x;
        const float dOther = ai.is2D ? waypoint.y - position.y : waypoint.z - position.z;
        const float length = std::sqrt(dx * dx + dOther * dOther);
        if (length >= 0.001f) {
            float step = speed * dt;
            // Applies at each waypoint, not just the last. With speed 4 and dt 0.1 the step is
            // 0.4; at 1 from the waypoint and a stoppingDistance of 2 it halves to 0.2.
            if (length < ai.stoppingDistance) {
                step *= length / ai.stoppingDistance; // slow down on arrival
            }
            // Never steps past the waypoint, which would make a fast agent swing back and forth
            // around it.
            step = std::min(step, length);
            position.x += dx / length * step;
            (ai.is2D ? position.y : position.z) += dOther / length * step;
            if (ai.is2D) {
                // When movement is nearly vertical the sprite keeps its facing, so a tiny dx
                // cannot make it flip.
                if (std::fabs(dx) / length > 0.1f) {
                    FaceHorizontally(transform, dx);
                }
            } else {
                RotateTowards(transform, waypoint, ai.turnSpeed, dt);
            }
        }
        // Arrival is measured where the agent walks: a waypoint above or below it counts as reached.
        if (WalkingDistance(position, waypoint, ai.is2D) >= ai.arrivalRadius) {
            return false;
        }
        ++state.currentWaypoint;
        if (state.currentWaypoint < count) {
            return false;
        }
    }
    // pathActive stays true, but the planners test both flags, so this one is enough to ask for a
    // new path.
    state.pathRequested = false;
    return true;
}

// Compares the angle between facing and target with half of fieldOfView, which is the full width
// of the cone in degrees. Facing +Z with the target at x 1, z 2, the cosine is 0.894 and the angle
// about 26.6, inside a field of 90.
bool AIControllerSystem::CanSeeTarget(const TransformComponent& transform, const AIControllerComponent& ai,
                                      const Vector3& targetPosition) const
{
    const float dx = targetPosition.x - transform.position.x;
    const float dOther = ai.is2D ? targetPosition.y - transform.position.y : targetPosition.z - transform.position.z;
    const float distance = std::sqrt(dx * dx + dOther * dOther);
    if (distance > ai.detectionRange) {
        return false;
    }
    // Practically on the same spot there is no direction to measure, and the division below would
    // be by almost zero.
    if (distance < 0.001f) {
        return true;
    }
    float facingX = 0.0f;
    float facingOther = 0.0f;
    if (ai.is2D) {
        // A 2D agent looks along x, the way its sprite is mirrored.
        facingX = transform.scale.x < 0.0f ? -1.0f : 1.0f;
    } else {
        const Vector3 forward = transform.rotation.Rotate(Vector3::UnitZ());
        // Flattening the forward vector shortens it when the agent is pitched; normalising
        // restores the length the cosine needs.
        const float length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
        if (length > 0.001f) {
            facingX = forward.x / length;
            facingOther = forward.z / length;
        } else {
            facingOther = -1.0f;
        }
    }
    // Rounding can push the ratio slightly past 1, where acos returns NaN and a target straight
    // ahead would count as unseen.
    const float cosine = std::clamp((facingX * dx + facingOther * dOther) / distance, -1.0f, 1.0f);
    return std::acos(cosine) * 180.0f / kPi <= ai.fieldOfView * 0.5f;
}

// Yaw is atan2(x, z), so zero faces +Z. turnSpeed and dt must not be negative, or the clamp below
// gets its bounds reversed.
void AIControllerSystem::RotateTowards(TransformComponent& transform, const Vector3& point, float turnSpeed, float dt)
{
    const float dx = point.x - transform.position.x;
    const float dz = point.z - transform.position.z;
    if (std::sqrt(dx * dx + dz * dz) < 0.001f) {
        return;
    }
    const Vector3 forward = transform.rotation.Rotate(Vector3::UnitZ());
    const float current = std::atan2(forward.x, forward.z);
    float difference = std::atan2(dx, dz) - current;
    // Takes the shorter way round: from 170 to -170 degrees the raw difference is -340, which
    // becomes +20. At 180 degrees per second and dt 0.1 the turn is then limited to 18.
    while (difference > kPi) {
        difference -= 2.0f * kPi;
    }
    while (difference < -kPi) {
        difference += 2.0f * kPi;
    }
    const float limit = turnSpeed * kPi / 180.0f * dt;
    const float yaw = current + std::clamp(difference, -limit, limit);
    transform.rotation = Math::Quaternion(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f));
}

// Adds the range rings and the edges of the view cone under one component switch, and an upright
// line coloured by state under the other.
void AIControllerSystem::DrawDebug(const TransformComponent& transform, const AIControllerComponent& ai)
{
    const Vector3 base = transform.position + Vector3{0.0f, 0.1f, 0.0f};
    if (ai.debugDrawDetection) {
        constexpr int kSegments = 24;
        for (const auto& [radius, colour] : {std::pair{ai.detectionRange, Vector3{0.0f, 1.0f, 0.0f}},
                                             std::pair{ai.attackRange, Vector3{1.0f, 0.0f, 0.0f}}}) {
            for (int i = 0; i < kSegments; ++i) {
                // Each of the 24 segments spans 15 degrees, and the last one ends where the first
                // began.
                const float a0 = 2.0f * kPi * static_cast<float>(i) / kSegments;
                const float a1 = 2.0f * kPi * static_cast<float>(i + 1) / kSegments;
                AddLine(m_DebugLines, base + Vector3{std::cos(a0) * radius, 0.0f, std::sin(a0) * radius},
                        base + Vector3{std::cos(a1) * radius, 0.0f, std::sin(a1) * radius}, colour);
            }
        }
        const Vector3 forward = transform.rotation.Rotate(Vector3::UnitZ());
        const float yaw = std::atan2(forward.x, forward.z);
        const float half = ai.fieldOfView * 0.5f * kPi / 180.0f;
        // Sine goes to x and cosine to z, matching the atan2(x, z) yaw above.
        for (const float edge : {yaw - half, yaw + half}) {
            AddLine(m_DebugLines, base,
                    base + Vector3{std::sin(edge) * ai.detectionRange, 0.0f, std::cos(edge) * ai.detectionRange},
                    {0.8f, 0.8f, 0.0f});
        }
    }
    if (ai.debugDrawPath) {
        AddLine(m_DebugLines, base, transform.position + Vector3{0.0f, 1.6f, 0.0f}, StateColour(ai.state));
    }
}

// Drawn only for a path still under way. While waypoint 2 is approached, the segments 0 to 1 and 1
// to 2 are grey, later ones yellow, and a slightly higher green line joins the agent to waypoint
// 2.
void AIControllerSystem::DrawPath(const TransformComponent& transform, const AIAgentState& state)
{
    const Vector3 lift{0.0f, 0.1f, 0.0f};
    if (state.currentWaypoint < state.waypoints.size()) {
        const Vector3 high{0.0f, 0.15f, 0.0f};
        AddLine(m_DebugLines, transform.position + high, state.waypoints[state.currentWaypoint] + high,
                {0.0f, 1.0f, 0.0f});
    }
    for (std::size_t i = 0; i + 1 < state.waypoints.size(); ++i) {
        const Vector3 colour = i < state.currentWaypoint ? Vector3{0.5f, 0.5f, 0.5f} : Vector3{1.0f, 1.0f, 0.0f};
        AddLine(m_DebugLines, state.waypoints[i] + lift, state.waypoints[i + 1] + lift, colour);
    }
    for (const Vector3& waypoint : state.waypoints) {
        const Vector3 at = waypoint + lift;
        AddLine(m_DebugLines, at - Vector3{0.15f, 0.0f, 0.0f}, at + Vector3{0.15f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.0f});
        AddLine(m_DebugLines, at - Vector3{0.0f, 0.0f, 0.15f}, at + Vector3{0.0f, 0.0f, 0.15f}, {1.0f, 0.5f, 0.0f});
    }
}

// Needs a navmesh to be set, which Update checks before calling. Lines are appended, so clearing
// the list is left to the caller.
void AIControllerSystem::DrawNavmeshDebug()
{
    const Vector3 edgeLift{0.0f, 0.05f, 0.0f};
    const Vector3 linkLift{0.0f, 0.1f, 0.0f};
    for (const NavPolygon& polygon : m_Navmesh->GetPolygons()) {
        const Vector3 colour = polygon.walkable ? Vector3{0.2f, 0.6f, 0.9f} : Vector3{0.8f, 0.2f, 0.2f};
        for (std::size_t i = 0; i < polygon.vertices.size(); ++i) {
            AddLine(m_DebugLines, polygon.vertices[i] + edgeLift,
                    polygon.vertices[(i + 1) % polygon.vertices.size()] + edgeLift, colour);
        }
        for (const uint32_t neighbor : polygon.neighbors) {
            const NavPolygon* other = m_Navmesh->GetPolygon(neighbor);
            // A link listed by both polygons is drawn once, from the lower id: 2 and 5 give a line
            // while visiting 2 and none while visiting 5.
            if (other != nullptr && neighbor > polygon.id) {
                AddLine(m_DebugLines, polygon.center + linkLift, other->center + linkLift, {0.4f, 0.4f, 0.4f});
            }
        }
    }
}

} // namespace Orvek::AI
