/*
 * Runs the entity controllers once per frame and holds the input reads, physics probes, grid
 * stepping and camera writing they can share. Update goes through the controller kinds in a fixed
 * order, then moves followers, lookers and 2D cameras, so that these see the positions of the same
 * frame. Input comes from the action map when one is set, else straight from keys and gamepads.
 * The physics back-ends and the render camera may be null, and the helpers here test for that
 * before using them.
 */
#include "Physics/ControllerSystem.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Input/InputActionMap.h"
#include "Physics/ControllerMotion.h"
#include "Physics/IPhysicsBackend.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Platform/Input.h"
#include "Renderer/RenderCamera.h"

namespace Orvek::Physics {

using namespace ECS;
using InputSystem::GameAction;
using Math::Vector2;
using Math::Vector3;

namespace {

constexpr int kKeySpace = 32;
constexpr int kKeyA = 65;
constexpr int kKeyD = 68;
constexpr int kKeyE = 69;
constexpr int kKeyS = 83;
constexpr int kKeyW = 87;
constexpr int kKeyRight = 262;
constexpr int kKeyLeft = 263;
constexpr int kKeyDown = 264;
constexpr int kKeyUp = 265;
constexpr int kKeyLeftShift = 340;
constexpr int kKeyRightShift = 344;

constexpr int kPadA = 0;
constexpr int kPadLeftBumper = 4;
constexpr int kPadRightBumper = 5;
constexpr int kPadLeftStickClick = 9;
constexpr int kPadDpadUp = 11;
constexpr int kPadDpadRight = 12;
constexpr int kPadDpadDown = 13;
constexpr int kPadDpadLeft = 14;

int32_t ActionIndex(GameAction action) { return static_cast<int32_t>(action); }

// Asks all connected pads, whatever gamepadIndex a controller has set, unlike the stick in
// GetMoveInput. The test is passed in so that pressed and held queries share the loop.
bool AnyPadButton(bool (*test)(int32_t, int32_t), int button)
{
    for (int pad = 0; pad < Input::kGamepadCount; ++pad) {
        if (Input::IsGamepadConnected(pad) && test(button, pad)) {
            return true;
        }
    }
    return false;
}

/// Runs its controller only for an enabled controller of an entity with a transform that no possessable
/// component holds back.
template <typename C>
TransformComponent* Eligible(World& world, Entity entity, const C& controller)
{
    if (!controller.isEnabled) {
        return nullptr;
    }
    TransformComponent* transform = world.GetComponent<TransformComponent>(entity);
    if (transform == nullptr) {
        return nullptr;
    }
    // Only a component that is present and not possessed holds the controller back; without one it
    // runs.
    if (const auto* possessable = world.GetComponent<PossessableComponent>(entity)) {
        if (!possessable->isPossessed) {
            return nullptr;
        }
    }
    return transform;
}

/// Calls update for every eligible entity with a C; checkValid skips entities queued for destruction.
template <typename C, typename F>
void ForEachController(World& world, bool checkValid, F&& update)
{
    for (const Entity entity : world.GetEntitiesWith<C>()) {
        if (checkValid && !world.IsValid(entity)) {
            continue;
        }
        C* controller = world.GetComponent<C>(entity);
        if (controller == nullptr) {
            continue;
        }
        if (TransformComponent* transform = Eligible(world, entity, *controller)) {
            update(entity, *controller, *transform);
        }
    }
}

} // namespace

namespace Motion {

// Takes the short way round: from 170 to -170 degrees the plain difference is -340, which wraps to
// 20, so a step of 5 gives 175. Within one step it lands on the target instead of swinging around
// it. The result holds yaw alone; pitch and roll of the input are lost.
Math::Quaternion TurnTowards(const Math::Quaternion& rotation, float x, float z, float rotationSpeed, float dt)
{
    const float target = std::atan2(x, z) * kRadToDeg;
    const Vector3 forward = rotation.Rotate({0.0f, 0.0f, -1.0f});
    const float current = std::atan2(-forward.x, -forward.z) * kRadToDeg;
    const float delta = WrapDegrees180(target - current);
    const float step = rotationSpeed * dt;
    const float yaw = std::fabs(delta) <= step ? target : current + Sign(delta) * step;
    return YawRotation(yaw);
}

// Solves for a large one of w, x, y and z first and divides by s, four times that value, so the
// divisor stays well away from zero. The unit axes give trace 3, s = 4 and w = 1. A half turn
// about x has trace -1, where the w formula would have a zero root; the x branch gives s = 4 and x
// = 1.
Math::Quaternion RotationFromBasis(const Vector3& right, const Vector3& up, const Vector3& back)
{
    // Matrix columns: right, up, back; m[row][column].
    const float m00 = right.x, m10 = right.y, m20 = right.z;
    const float m01 = up.x, m11 = up.y, m21 = up.z;
    const float m02 = back.x, m12 = back.y, m22 = back.z;
    const float trace = m00 + m11 + m22;
    Math::Quaternion q;
    if (trace > 0.0f && trace >= m00 && trace >= m11 && trace >= m22) {
        const float s = std::max(std::sqrt(trace + 1.0f) * 2.0f, 1e-6f);
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 >= m11 && m00 >= m22) {
        const float s = std::max(std::sqrt(std::max(1.0f + m00 - m11 - m22, 0.0f)) * 2.0f, 1e-6f);
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 >= m22) {
        const float s = std::max(std::sqrt(std::max(1.0f + m11 - m00 - m22, 0.0f)) * 2.0f, 1e-6f);
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::max(std::sqrt(std::max(1.0f + m22 - m00 - m11, 0.0f)) * 2.0f, 1e-6f);
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

} // namespace Motion

// Stored as plain pointers, so a back-end must stay alive while it is set. Either may be null: the
// 2D probes then report no hit, the 3D ground falls back to the plane y = 0 and no character is
// created.
void ControllerSystem::SetPhysics(IPhysicsBackend* physics3D, IPhysicsBackend2D* physics2D)
{
    m_Physics3D = physics3D;
    m_Physics2D = physics2D;
}

void ControllerSystem::Update(float dt)
{
    if (!m_Enabled || m_World == nullptr) {
        return;
    }
    World& world = *m_World;
    ForEachController<Platformer2DController>(
        world, true, [&](Entity, auto& c, TransformComponent& t) { UpdatePlatformer2D(c, t, dt); });
    ForEachController<TopDown2DController>(world, true,
                                           [&](Entity, auto& c, TransformComponent& t) { UpdateTopDown2D(c, t, dt); });
    ForEachController<TopDown3DController>(world, true,
                                           [&](Entity, auto& c, TransformComponent& t) { UpdateTopDown3D(c, t, dt); });
    // The third-person kind alone runs for an entity queued for destruction in this frame.
    ForEachController<ThirdPersonController>(world, false, [&](Entity e, auto& c, TransformComponent& t) {
        // Done before the update, so that a 3D back-end has been asked for this entity's character
        // by the time it runs.
        EnsureCharacter(e, t);
        UpdateThirdPerson(e, c, t, dt);
    });
    ForEachController<FirstPersonController>(world, true, [&](Entity e, auto& c, TransformComponent& t) {
        EnsureCharacter(e, t);
        UpdateFirstPerson(e, c, t, dt);
    });
    ForEachController<SurfaceAlignedController>(
        world, true, [&](Entity, auto& c, TransformComponent& t) { UpdateSurfaceAligned(c, t, dt); });
    ForEachController<VehicleController>(world, true,
                                         [&](Entity e, auto& c, TransformComponent& t) { UpdateVehicle(e, c, t, dt); });
    // Last, and in this order: lookers aim at where the followers have moved to, and 2D cameras
    // frame the positions that result.
    UpdateFollowers(dt);
    UpdateLookers(dt);
    UpdateCameras2D(dt);
}

// Creates the character once; a later change of the capsule does not reach it from here. Without a
// capsule the height is 0.8, the same as a capsule of radius 0.3 and height 1 gives: 1 / 2 + 0.3.
void ControllerSystem::EnsureCharacter(Entity e, const TransformComponent& t)
{
    if (m_Physics3D == nullptr || m_Physics3D->HasCharacterController(e)) {
        return;
    }
    float radius = 0.3f;
    float height = 0.8f;
    if (const auto* capsule = m_World->GetComponent<CapsuleColliderComponent>(e)) {
        radius = capsule->radius;
        height = capsule->height / 2.0f + capsule->radius;
    }
    m_Physics3D->CreateCharacterController(e, radius, height, t.position);
}

Vector2 ControllerSystem::GetMoveInput(const ControllerSettings& settings) const
{
    // The action map replaces everything below, including the switches in settings and the length
    // limit.
    if (m_Actions != nullptr) {
        return m_Actions->GetMovement();
    }
    Vector2 in;
    if (settings.useWASD) {
        if (Input::IsKeyDown(kKeyW)) {
            in.y = 1.0f;
        }
        if (Input::IsKeyDown(kKeyS)) {
            in.y -= 1.0f;
        }
        if (Input::IsKeyDown(kKeyA)) {
            in.x = -1.0f;
        }
        if (Input::IsKeyDown(kKeyD)) {
            in.x += 1.0f;
        }
    }
    if (settings.useArrowKeys) {
        in.y += Input::IsKeyDown(kKeyUp) ? 1.0f : 0.0f;
        in.y -= Input::IsKeyDown(kKeyDown) ? 1.0f : 0.0f;
        in.x -= Input::IsKeyDown(kKeyLeft) ? 1.0f : 0.0f;
        in.x += Input::IsKeyDown(kKeyRight) ? 1.0f : 0.0f;
    }
    const int32_t pad = settings.gamepadIndex;
    if (settings.useGamepad && Input::IsGamepadConnected(pad)) {
        const Vector2 stick = Input::GetGamepadLeftStick(pad);
        in.x += stick.x;
        in.y -= stick.y; // the stick's y grows downwards
        in.y += Input::IsGamepadButtonDown(kPadDpadUp, pad) ? 1.0f : 0.0f;
        in.y -= Input::IsGamepadButtonDown(kPadDpadDown, pad) ? 1.0f : 0.0f;
        in.x -= Input::IsGamepadButtonDown(kPadDpadLeft, pad) ? 1.0f : 0.0f;
        in.x += Input::IsGamepadButtonDown(kPadDpadRight, pad) ? 1.0f : 0.0f;
    }
    const float length = std::sqrt(in.x * in.x + in.y * in.y);
    // Scales down only what is longer than 1: W and D give (0.71, 0.71), so diagonals are no
    // faster, while a half-tilted stick keeps its 0.5.
    if (length > 1.0f) {
        in = {in.x / length, in.y / length};
    }
    return in;
}

bool ControllerSystem::IsJumpPressed() const
{
    if (m_Actions != nullptr) {
        return m_Actions->IsActionPressed(ActionIndex(GameAction::Jump));
    }
    return Input::IsKeyPressed(kKeySpace) || AnyPadButton(&Input::IsGamepadButtonPressed, kPadA);
}

bool ControllerSystem::IsSprintHeld() const
{
    if (m_Actions != nullptr) {
        return m_Actions->IsActionDown(ActionIndex(GameAction::Sprint));
    }
    return Input::IsKeyDown(kKeyLeftShift) || Input::IsKeyDown(kKeyRightShift) ||
           AnyPadButton(&Input::IsGamepadButtonDown, kPadLeftStickClick) ||
           AnyPadButton(&Input::IsGamepadButtonDown, kPadLeftBumper);
}

bool ControllerSystem::IsDashPressed() const
{
    if (m_Actions != nullptr) {
        return m_Actions->IsActionPressed(ActionIndex(GameAction::Dash));
    }
    // Left Shift also counts as sprint when no action map is set: pressing it asks for a dash,
    // holding it for a sprint.
    return Input::IsKeyPressed(kKeyLeftShift) || Input::IsKeyPressed(kKeyE) ||
           AnyPadButton(&Input::IsGamepadButtonPressed, kPadRightBumper);
}

// Casts three rays down and keeps the highest hit, so a body half over a ledge still finds it.
// sweptDown raises the start and lengthens the ray alike, to catch ground passed within one step
// while the lower end stays put: with p.y 5, h 1, r 0.3 and 0.5 swept, the rays run from 4.8 to
// 2.3. The outputs change only on true.
bool ControllerSystem::ProbeGround2D(const Vector2& p, float& groundY, Entity& groundEntity, float r, float h,
                                     float sweptDown) const
{
    if (m_Physics2D == nullptr) {
        return false;
    }
    const float swept = std::isfinite(sweptDown) && sweptDown > 0.0f ? sweptDown : 0.0f;
    const float startY = p.y - h + r + swept;
    const float offsets[3] = {-0.9f * r, 0.0f, 0.9f * r};
    float best = -1e9f;
    Entity bestEntity = kNullEntity;
    bool found = false;
    for (const float offset : offsets) {
        RaycastHit2D hit;
        // A normal with y above 0.5 means a slope under 60 degrees; steeper faces are not ground.
        if (m_Physics2D->Raycast({p.x + offset, startY}, {0.0f, -1.0f}, 2.0f + swept, hit, 0xFFFFFFFFu) &&
            hit.normal.y > 0.5f && hit.point.y > best) {
            best = hit.point.y;
            bestEntity = hit.entity;
            found = true;
        }
    }
    if (found) {
        groundY = best;
        groundEntity = bestEntity;
    }
    return found;
}

// Casts three rays along the move and keeps the nearest hit. They start swept behind the centre
// and end 0.15 past the side: with p.x 2, r 0.5 and 0.4 swept to the right they run from 1.6 to
// 2.65, so a wall crossed within the step is still found. wallX is set only on true.
bool ControllerSystem::ProbeWall2D(const Vector2& p, float moveX, float& wallX, float r, float h, float swept) const
{
    if (m_Physics2D == nullptr || moveX == 0.0f) {
        return false;
    }
    const float back = std::isfinite(swept) && swept > 0.0f ? swept : 0.0f;
    const float direction = moveX > 0.0f ? 1.0f : -1.0f;
    const float startX = p.x - direction * back;
    const float heights[3] = {p.y + h - r, p.y, p.y - h + r};
    float best = direction > 0.0f ? 1e9f : -1e9f;
    bool found = false;
    for (const float y : heights) {
        RaycastHit2D hit;
        if (!m_Physics2D->Raycast({startX, y}, {direction, 0.0f}, r + 0.15f + back, hit, 0xFFFFFFFFu) ||
            std::fabs(hit.normal.x) <= 0.5f) {
            continue;
        }
        if (direction > 0.0f ? hit.point.x < best : hit.point.x > best) {
            best = hit.point.x;
            found = true;
        }
    }
    if (found) {
        wallX = best;
    }
    return found;
}

// A ray hit wins; without one, or without physics, y = 0 acts as a floor for points at 0.1 or
// lower, those below it included. groundY stays untouched on false.
bool ControllerSystem::ProbeGroundHeight3D(const Vector3& point, float& groundY, Entity ignored) const
{
    if (m_Physics3D != nullptr) {
        RaycastHit hit;
        if (m_Physics3D->RaycastIgnoring(point, 1.0f, hit, 0xFFFFFFFFu, ignored)) {
            groundY = hit.point.y;
            return true;
        }
    }
    if (point.y <= 0.1f) {
        groundY = 0.0f;
        return true;
    }
    return false;
}

// Writes to the camera entity when it has a transform, else to the render camera. A non-finite
// input changes neither.
void ControllerSystem::SetCameraTransform(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    if (!Motion::IsFinite(eye) || !Motion::IsFinite(target) || !Motion::IsFinite(up)) {
        return;
    }
    if (m_CameraEntity != kNullEntity && m_World != nullptr) {
        if (auto* transform = m_World->GetComponent<TransformComponent>(m_CameraEntity)) {
            transform->position = eye;
            Vector3 forward = target - eye;
            // Eye and target coincide, so there is no direction: the new position stays and the
            // rotation is left as it was. The same goes below for a view parallel to up, where the
            // cross product is zero.
            if (forward.Length() <= 1e-6f) {
                return;
            }
            forward = forward.Normalized();
            Vector3 right = forward.Cross(up);
            if (right.Length() <= 1e-6f) {
                return;
            }
            right = right.Normalized();
            // Rebuilt from the other two axes, so the basis is at right angles even when up leans.
            const Vector3 trueUp = right.Cross(forward);
            transform->rotation = Motion::RotationFromBasis(right, trueUp, -forward);
            return;
        }
    }
    if (m_RenderCamera != nullptr) {
        m_RenderCamera->SetPosition(eye);
        m_RenderCamera->SetLookAt(eye, target, up);
    }
}

// Returns false only when grid movement is off; true means the grid has charge of the position,
// even when nothing moved. Input is read only between steps, so a started step is not turned or
// cut short by it.
bool ControllerSystem::StepGridMovement(ControllerSettings& s, TransformComponent& t, const Vector2& input, float dt,
                                        bool planar) const
{
    if (!s.gridMovement) {
        return false;
    }
    // The second grid axis beside x: y when planar, else z.
    const int axis = planar ? 1 : 2;
    if (s.gridMoving) {
        if (!(s.gridMoveSpeed >= 0.0f) || !std::isfinite(s.gridMoveSpeed)) {
            return true; // a step that runs backwards or away is held this frame
        }
        s.gridMoveProgress += dt * s.gridMoveSpeed;
        if (s.gridMoveProgress >= 1.0f) {
            s.gridMoveProgress = 1.0f;
            t.position = s.gridMoveTarget;
            s.gridMoving = false;
        } else {
            const float u = s.gridMoveProgress;
            // Eases in and out: a quarter of the way through, 2.5 * 0.0625 = 0.16 of the distance
            // is covered; halfway through, 0.5.
            const float eased = (3.0f - 2.0f * u) * u * u;
            t.position.x = s.gridMoveStart.x + (s.gridMoveTarget.x - s.gridMoveStart.x) * eased;
            t.position[axis] = s.gridMoveStart[axis] + (s.gridMoveTarget[axis] - s.gridMoveStart[axis]) * eased;
        }
        return true;
    }
    if (std::fabs(input.x) < 0.3f && std::fabs(input.y) < 0.3f) {
        return true;
    }
    const float cell = s.gridCellSize;
    if (!(cell > 0.0f) || !std::isfinite(cell)) {
        return true; // no cell to step into
    }
    float dx = 0.0f;
    float da = 0.0f;
    // One axis per step, the stronger one; an even diagonal goes to the second axis.
    if (std::fabs(input.x) > std::fabs(input.y)) {
        dx = input.x > 0.0f ? cell : -cell;
    } else {
        da = input.y > 0.0f ? cell : -cell;
    }
    const Vector3 snapped = t.position;
    Vector3 start = snapped;
    // Snaps to the nearest cell first, so that a step starts and ends on the grid: with cell 2,
    // origin 0 and x 3.1, 1.55 rounds to 2 and the start is 4; a step to the right ends at 6.
    start.x = Motion::RoundHalfAway((snapped.x - s.gridOrigin.x) / cell) * cell + s.gridOrigin.x;
    start[axis] = Motion::RoundHalfAway((snapped[axis] - s.gridOrigin[axis]) / cell) * cell + s.gridOrigin[axis];
    if (!Motion::IsFinite(start)) {
        return true;
    }
    t.position = start;
    s.gridMoveStart = start;
    s.gridMoveTarget = start;
    s.gridMoveTarget.x += dx;
    s.gridMoveTarget[axis] += da;
    s.gridMoveProgress = 0.0f;
    s.gridMoving = true;
    return true;
}

Vector3 ControllerSystem::CurrentCameraPosition(const Vector3& fallback) const
{
    // A camera entity settles the answer: if it has no transform, fallback is returned and the
    // render camera is not asked.
    if (m_CameraEntity != kNullEntity && m_World != nullptr) {
        if (const auto* transform = m_World->GetComponent<TransformComponent>(m_CameraEntity)) {
            return transform->position;
        }
        return fallback;
    }
    if (m_RenderCamera != nullptr) {
        return m_RenderCamera->GetPosition();
    }
    return fallback;
}

// True when sprinting is granted for this frame. The conditions that cost nothing come first, so
// standing still or a sprint that is not allowed drains no stamina; an entity without the resource
// sprints without limit.
bool ControllerSystem::SprintGate(Entity e, float moveLength, bool allowed, float dt)
{
    if (!allowed || !IsSprintHeld() || moveLength <= 0.1f) {
        return false;
    }
    auto* stamina = m_World->GetComponent<ResourceComponent>(e);
    if (stamina == nullptr) {
        return true;
    }
    // Depletion blocks the sprint even when some value has come back; nothing in this method
    // clears it.
    if (stamina->isDepleted || stamina->currentValue <= 0.0f) {
        return false;
    }
    if (!stamina->TryConsume(dt * stamina->sprintCostPerSec)) {
        // Less left than this frame costs: the rest is spent and the sprint ends, so it is never free.
        stamina->currentValue = 0.0f;
        stamina->isDepleted = true;
        stamina->regenTimer = 0.0f;
        return false;
    }
    return true;
}

} // namespace Orvek::Physics
