// The first-person controller: mouse and stick look, walking relative to the look yaw, sprint with stamina,
// crouch, jump, head bob, the sprint field-of-view kick, and the grid modes (the dungeon-crawler one turns in
// steps and is blocked by box colliders).
#include <cmath>

#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Input/InputActionMap.h"
#include "Physics/ControllerMotion.h"
#include "Physics/ControllerSystem.h"
#include "Physics/IPhysicsBackend.h"
#include "Platform/Input.h"

namespace Orvek::Physics {

using namespace ECS;
using Math::Vector2;
using Math::Vector3;
using Motion::Approach;
using Motion::kDegToRad;

namespace {

// Fallback crouch bindings, read only when no action map is set.
constexpr int kLeftMouseButton = 0;
constexpr int kKeyC = 67;
constexpr int kKeyLeftControl = 341;
constexpr int kPadB = 1;

// Zero counts as negative, so a grid direction built from it always has length 1.
float SignOrMinus(float value) { return value > 0.0f ? 1.0f : -1.0f; }

/// Whether (x, z) lies inside any solid box collider, tested unrotated on x and z only.
bool InsideSolidBox(World& world, float x, float z)
{
    for (const Entity entity : world.GetEntitiesWith<BoxColliderComponent>()) {
        const auto* box = world.GetComponent<BoxColliderComponent>(entity);
        const auto* transform = world.GetComponent<TransformComponent>(entity);
        // Triggers don't block, and a collider without a transform has no place to test.
        if (box == nullptr || box->isTrigger || transform == nullptr) {
            continue;
        }
        const float cx = transform->position.x + box->center.x;
        const float cz = transform->position.z + box->center.z;
        // The size is a full width, hence the halving: size 2 at scale 3 reaches 3 units either
        // side of the centre.
        const float w = box->size.x * transform->scale.x / 2.0f;
        const float l = box->size.z * transform->scale.z / 2.0f;
        if (x >= cx - w && x <= cx + w && z >= cz - l && z <= cz + l) {
            return true;
        }
    }
    return false;
}

} // namespace

// Look input comes first, because both the walk direction and the camera are built from the yaw it
// leaves. Grid movement then takes its own branch and returns, while free movement works on local
// copies of velocity and position and stores them only once both are finite.
void ControllerSystem::UpdateFirstPerson(Entity e, FirstPersonController& c, TransformComponent& t, float dt)
{
    // Crawler mode on the grid ignores free yaw, since it turns in fixed steps further down; pitch
    // stays free.
    const bool snap = c.dungeonCrawlerMode && c.gridMovement;
    // The two invert settings cancel each other: when they are equal a positive input raises the
    // pitch, when only one is set it lowers it.
    const bool agree = c.invertY == m_Options.invertMouseY;
    const auto applyPitch = [&](float v) {
        c.pitch = Motion::ClampPitch(agree ? c.pitch + v : c.pitch - v, c.minPitch, c.maxPitch);
    };
    if (!c.disableMouseLook) {
        if (Input::IsMouseCaptured() || Input::IsMouseButtonDown(kLeftMouseButton)) {
            const Vector2 delta = Input::GetMouseDelta();
            if (!snap) {
                c.yaw -= delta.x * c.mouseSensitivity;
            }
            // A mouse delta is a distance already covered, so it isn't scaled by dt; the stick
            // below is a rate and is. Full stick at sensitivity 1 turns 100 degrees a second.
            applyPitch(c.mouseSensitivity * delta.y);
        }
        const int32_t pad = c.gamepadIndex;
        if (c.useGamepad && Input::IsGamepadConnected(pad)) {
            const Vector2 stick = Input::GetGamepadRightStick(pad);
            if (stick.x != 0.0f || stick.y != 0.0f) {
                const float gain = c.gamepadLookSensitivity * 100.0f * dt;
                if (!snap) {
                    c.yaw -= stick.x * gain;
                }
                applyPitch(stick.y * gain);
            }
        }
    }

    if (c.enableCrouch) {
        bool crouchPressed = false;
        // An action map replaces the fixed keys and pad button altogether, so rebinding crouch
        // leaves no old key active.
        if (m_Actions != nullptr) {
            crouchPressed = m_Actions->IsActionPressed(static_cast<int32_t>(InputSystem::GameAction::Crouch));
        } else {
            crouchPressed = Input::IsKeyPressed(kKeyLeftControl) || Input::IsKeyPressed(kKeyC);
            for (int pad = 0; pad < Input::kGamepadCount && !crouchPressed; ++pad) {
                crouchPressed = Input::IsGamepadConnected(pad) && Input::IsGamepadButtonPressed(kPadB, pad);
            }
        }
        if (crouchPressed) {
            c.isCrouching = !c.isCrouching;
        }
    }
    c.currentHeight = Approach(c.currentHeight, c.isCrouching ? c.crouchingHeight : c.standingHeight, 5.0f * dt);

    const Vector2 in = GetMoveInput(c);
    // Yaw and pitch are read when this is called, not here, so a snap turn made later in the frame
    // still reaches the camera. Zero yaw and pitch look along (0, 0, -1).
    const auto lookDirection = [&] {
        const float yaw = c.yaw * kDegToRad;
        const float pitch = c.pitch * kDegToRad;
        return Vector3{-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
    };
    const auto eyeAt = [&](const Vector3& p) { return Vector3{p.x, p.y + c.currentHeight, p.z}; };

    if (c.gridMovement) {
        Vector2 step = in;
        if (c.dungeonCrawlerMode) {
            // The latch gives one turn per push: a stick held at 0.8 turns once, and must come
            // back to 0.3 or less before it can turn again.
            if (std::fabs(in.x) > 0.3f && !c.snapTurnLatched) {
                c.snapTurnLatched = true;
                // A lower yaw turns right (the look is (-sin yaw, ., -cos yaw)): a left press raises it.
                c.yaw += in.x < 0.0f ? c.snapTurnAngle : -c.snapTurnAngle;
                c.yaw = Motion::WrapDegrees360(c.yaw);
            } else if (std::fabs(in.x) <= 0.3f) {
                c.snapTurnLatched = false;
            }
            // Sideways input has been spent on turning, so it must not also move the player.
            step = {0.0f, 0.0f};
            if (std::fabs(in.y) > 0.3f && !c.gridMoving) {
                const float yaw = c.yaw * kDegToRad;
                const float fx = -std::sin(yaw);
                const float fz = -std::cos(yaw);
                // Steps follow the grid axis nearest to the look. At yaw 30 the forward vector is
                // about (-0.5, -0.87), so the step goes to -z; pulling back reverses it without
                // turning.
                Vector2 dir =
                    std::fabs(fx) > std::fabs(fz) ? Vector2{SignOrMinus(fx), 0.0f} : Vector2{0.0f, SignOrMinus(fz)};
                if (in.y < 0.0f) {
                    dir = {-dir.x, -dir.y};
                }
                const float cell = c.gridCellSize;
                if (m_World != nullptr && cell > 0.0f && std::isfinite(cell)) {
                    // Rounds to the nearest cell centre, counted from the grid origin. With cell
                    // 2, origin 0 and x = 4.6 this gives 4, so a step towards +x is tested at 5
                    // and 6.
                    const float cx =
                        Motion::RoundHalfAway((t.position.x - c.gridOrigin.x) / cell) * cell + c.gridOrigin.x;
                    const float cz =
                        Motion::RoundHalfAway((t.position.z - c.gridOrigin.z) / cell) * cell + c.gridOrigin.z;
                    const float nx = cx + dir.x * cell;
                    const float nz = cz + dir.y * cell;
                    // The midpoint finds a thin wall standing between two cells, the far point a
                    // box that fills the target cell.
                    if (InsideSolidBox(*m_World, (cx + nx) / 2.0f, (cz + nz) / 2.0f) ||
                        InsideSolidBox(*m_World, nx, nz)) {
                        dir = {0.0f, 0.0f};
                    }
                }
                step = dir; // its y is the step along z
            }
        }
        // Runs with a zero step too, which is what crawler mode passes while a move is under way.
        StepGridMovement(c, t, step, dt, false);
        const Vector3 eye = eyeAt(t.position);
        SetCameraTransform(eye, eye + lookDirection(), {0.0f, 1.0f, 0.0f});
        if (c.dungeonCrawlerMode) {
            t.rotation = Motion::YawRotation(c.yaw);
        }
        return;
    }

    const float yaw = c.yaw * kDegToRad;
    const float sy = std::sin(yaw);
    const float cy = std::cos(yaw);
    // Turns the input by the yaw: at yaw 0 forward input gives (0, 0, -1) and right input (1, 0,
    // 0).
    Vector3 move{-sy * in.y + cy * in.x, 0.0f, -sy * in.x - cy * in.y};
    // Only lengths above 1 are cut, so a diagonal (1, 1) is no faster than straight ahead and a
    // half-pushed stick still walks slowly.
    if (move.Length() > 1.0f) {
        move = move.Normalized();
    }
    const float m = move.Length();

    c.isSprinting = SprintGate(e, m, !c.isCrouching, dt);
    const float speed =
        c.moveSpeed * (c.isSprinting ? c.sprintMultiplier : 1.0f) * (c.isCrouching ? c.crouchSpeed : 1.0f);
    Vector3 v = c.velocity;
    if (m > 0.01f) {
        v.x = Approach(v.x, move.x * speed, c.acceleration * dt);
        v.z = Approach(v.z, move.z * speed, c.acceleration * dt);
    } else {
        v.x = Approach(v.x, 0.0f, c.deceleration * dt);
        v.z = Approach(v.z, 0.0f, c.deceleration * dt);
    }
    if (IsJumpPressed() && c.isGrounded && !c.isCrouching) {
        auto* stamina = m_World->GetComponent<ResourceComponent>(e);
        // Stamina is asked last, after the key, ground and crouch tests, so a press that can't
        // jump costs nothing. Without a ResourceComponent or a positive cost the jump is free.
        const bool refused = stamina != nullptr && stamina->jumpCost > 0.0f && !stamina->TryConsume(stamina->jumpCost);
        if (!refused) {
            v.y = c.jumpForce;
            c.isJumping = true;
            c.isGrounded = false;
        }
    }
    // A jump has just cleared isGrounded, so gravity already acts in its first frame: force 5,
    // gravity 10 and dt 0.02 leave 4.8.
    if (!c.isGrounded) {
        v.y -= c.gravity * dt;
        c.isFalling = v.y < 0.0f;
    }
    // Leaving before the write-back keeps a NaN or infinity out of the stored velocity and the
    // physics back-end.
    if (!Motion::IsFinite(v)) {
        return;
    }

    Vector3 p = t.position;
    if (m_Physics3D != nullptr && m_Physics3D->HasCharacterController(e)) {
        const CharacterMoveResult r = m_Physics3D->MoveCharacter(e, v, dt);
        p = r.position;
        if (r.groundState == 0) {
            // Landing clears downward speed only; upward speed is kept.
            if (v.y <= 0.0f) {
                v.y = 0.0f;
            }
            c.isJumping = false;
            c.isFalling = false;
            c.isGrounded = true;
        } else {
            c.isGrounded = false;
        }
    } else {
        p += v * dt;
        float g = 0.0f;
        // Without a character controller, feet at or below the probed ground are lifted onto it,
        // say from -0.05 to 0. While v.y is above 0 nothing snaps, so rising isn't cut short.
        if (ProbeGroundHeight3D(p, g, e) && g >= p.y) {
            if (v.y <= 0.0f) {
                p.y = g;
                v.y = 0.0f;
                c.isGrounded = true;
                c.isJumping = false;
                c.isFalling = false;
            }
        } else if (v.y < 0.0f) {
            c.isGrounded = false;
        }
    }
    if (!Motion::IsFinite(p)) {
        return;
    }
    c.velocity = v;
    t.position = p;

    // The timer stands still in the air or at rest, so the bob carries on from the same phase.
    if (c.enableHeadBob && !m_Options.reducedMotion && c.isGrounded && m > 0.1f) {
        c.headBobTimer += (c.isSprinting ? 1.5f : 1.0f) * dt * c.headBobFrequency;
    }
    Vector3 eye = eyeAt(p);
    if (c.enableHeadBob && std::isfinite(c.headBobTimer)) {
        eye.y += std::sin(c.headBobTimer) * c.headBobAmplitude;
    }
    SetCameraTransform(eye, eye + lookDirection(), {0.0f, 1.0f, 0.0f});

    CameraComponent* lens = nullptr;
    if (m_World != nullptr && m_CameraEntity != kNullEntity && m_World->IsValid(m_CameraEntity)) {
        lens = m_World->GetComponent<CameraComponent>(m_CameraEntity);
    }
    if (c.sprintFOVIncrease > 0.0f && std::isfinite(c.sprintFOVIncrease) && !m_Options.disableFOVEffects &&
        !m_Options.reducedMotion && m_World != nullptr) {
        // The kick builds up or fades in a quarter of a second: with an increase of 10 and dt 0.05
        // the offset moves by 2 a frame.
        const float step = c.sprintFOVIncrease * dt * 4.0f;
        const float offset = c.isSprinting ? std::min(c.sprintFOVOffset + step, c.sprintFOVIncrease)
                                           : std::max(c.sprintFOVOffset - step, 0.0f);
        if (lens != nullptr) {
            // Only the change since last frame is added, so the lens keeps its own base angle and
            // other changes made to it. sprintFOVOffset must therefore match what has been added
            // so far.
            lens->fieldOfView += offset - c.sprintFOVOffset;
        }
        c.sprintFOVOffset = offset;
    } else if (c.sprintFOVOffset > 0.0f) {
        // Effects switched off mid-sprint: the added degrees go back at once.
        if (lens != nullptr) {
            lens->fieldOfView -= c.sprintFOVOffset;
        }
        c.sprintFOVOffset = 0.0f;
    }

    // The body turns by yaw alone; pitch goes to the camera only.
    t.rotation = Motion::YawRotation(c.yaw);
}

} // namespace Orvek::Physics
