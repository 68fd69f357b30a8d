// The top-down 3D controller (x/z movement under a fixed overhead camera) and the third-person controller
// (orbit camera with a shoulder offset, movement relative to the view, jumping through the 3D character).
#include <cmath>
#include <cstdio>

#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Physics/ControllerMotion.h"
#include "Physics/ControllerSystem.h"
#include "Physics/IPhysicsBackend.h"
#include "Platform/Input.h"
#include "Renderer/RenderCamera.h"

namespace Orvek::Physics {

using namespace ECS;
using Math::Vector2;
using Math::Vector3;
using Motion::Approach;
using Motion::kDegToRad;

namespace {

constexpr Vector3 kUp{0.0f, 1.0f, 0.0f};

// Diagnostic lines for the first moves of the process, shared by every entity.
int g_JumpLines = 0;
int g_FallbackLines = 0;

} // namespace

// Velocity is integrated straight into the transform, with no collision test or ground probe. Grid
// mode is a separate path that returns early, so dash, sprint and acceleration don't apply to it.
void ControllerSystem::UpdateTopDown3D(TopDown3DController& c, TransformComponent& t, float dt)
{
    if (c.gridMovement) {
        StepGridMovement(c, t, GetMoveInput(c), dt, false);
        if (c.lockCameraToPlayer && m_RenderCamera != nullptr) {
            const Vector3 p = t.position;
            const Vector3 eye{p.x, p.y + c.cameraHeight, p.z + c.cameraDistance};
            // A position that isn't finite leaves the camera at its last good place.
            if (Motion::IsFinite(eye)) {
                m_RenderCamera->SetPosition(eye);
                m_RenderCamera->SetLookAt(eye, p, kUp);
            }
        }
        return;
    }

    Motion::StepDash(c, IsDashPressed(), dt);
    if (c.enableClickToMove) {
        (void)Input::IsMouseButtonPressed(0); // read, not acted on: click-to-move is not part of this controller
    }

    const Vector2 in = GetMoveInput(c);
    const float a = c.cameraAngle * kDegToRad;
    // Turns the input by cameraAngle about the vertical axis without changing its length, so speed
    // stays the same in every direction. At 0 degrees input (0, 1) gives +z; at 90 degrees input
    // (1, 0) gives +z.
    const Vector3 dir{std::cos(a) * in.x - std::sin(a) * in.y, 0.0f, std::cos(a) * in.y + std::sin(a) * in.x};
    float speed = c.moveSpeed;
    if (IsSprintHeld()) {
        speed *= c.sprintMultiplier;
    }
    const Vector3 target = c.isDashing ? dir * c.dashSpeed : dir * speed;
    const float rate = c.isDashing ? 1000.0f : c.acceleration;
    Vector3 v = c.velocity;
    if (std::sqrt(in.x * in.x + in.y * in.y) > 0.01f) {
        v.x = Approach(v.x, target.x, rate * dt);
        v.z = Approach(v.z, target.z, rate * dt);
    } else if (!c.isDashing) {
        v.x = Approach(v.x, 0.0f, c.deceleration * dt);
        v.z = Approach(v.z, 0.0f, c.deceleration * dt);
    }
    const Vector3 p = t.position + v * dt;
    if (!Motion::IsFinite(p)) {
        return;
    }
    c.velocity = v;
    t.position = p;
    // Facing follows the actual velocity, so the entity keeps turning while it brakes. Below 0.1
    // the direction is too weak to be useful and the last rotation stays.
    if (c.rotateToFaceMovement && std::sqrt(v.x * v.x + v.z * v.z) > 0.1f) {
        t.rotation = Motion::TurnTowards(t.rotation, v.x, v.z, c.rotationSpeed, dt);
    }
    if (c.lockCameraToPlayer && (m_RenderCamera != nullptr || m_CameraEntity != kNullEntity)) {
        SetCameraTransform({p.x, p.y + c.cameraHeight, p.z + c.cameraDistance}, p, kUp);
    }
}

// Look and zoom come first because movement is relative to the view. Velocity is then built, moved
// through the 3D character or the plain fallback, and stored, and the camera is placed last from
// the new position so that it doesn't trail a frame behind.
void ControllerSystem::UpdateThirdPerson(Entity e, ThirdPersonController& c, TransformComponent& t, float dt)
{
    const float k = LookSign();
    if (!c.disableMouseLook) {
        if (Input::IsMouseCaptured() || Input::IsMouseButtonDown(Motion::kCameraTurnButton)) {
            const Vector2 delta = Input::GetMouseDelta();
            // Moving the mouse right turns the view right, towards the movement's own right vector.
            c.cameraYaw -= c.cameraSensitivity * delta.x;
            c.cameraPitch = Motion::ClampPitch(c.cameraPitch + k * c.cameraSensitivity * delta.y, c.cameraMinPitch,
                                               c.cameraMaxPitch);
        }
        const int32_t pad = c.gamepadIndex;
        if (c.useGamepad && Input::IsGamepadConnected(pad)) {
            const Vector2 stick = Input::GetGamepadRightStick(pad);
            if (stick.x != 0.0f || stick.y != 0.0f) {
                // A stick gives a rate, so it is scaled by dt, while the mouse delta above is
                // already a distance per frame. Sensitivity 2 at full deflection is 200 degrees a
                // second, or 4 degrees at dt 0.02.
                const float gain = c.gamepadLookSensitivity * 100.0f * dt;
                c.cameraYaw -= stick.x * gain;
                c.cameraPitch =
                    Motion::ClampPitch(c.cameraPitch + k * stick.y * gain, c.cameraMinPitch, c.cameraMaxPitch);
            }
        }
    }
    const float scroll = Input::GetScrollDelta().y;
    if (scroll != 0.0f) {
        // Scrolling up moves the camera closer, half a unit per scroll unit: distance 5 with
        // scroll 2 becomes 4. The minimum is applied last and wins if the two limits conflict.
        c.cameraDistance =
            std::max(std::min(c.cameraDistance - 0.5f * scroll, c.cameraMaxDistance), c.cameraMinDistance);
    }

    const Vector2 in = GetMoveInput(c);
    const float yaw = c.cameraYaw * kDegToRad;
    const float pitch = c.cameraPitch * kDegToRad;
    const float d = c.cameraDistance;
    const float H = c.cameraHeight;
    const float sy = std::sin(yaw);
    const float cy = std::cos(yaw);
    const float cp = std::cos(pitch);
    const float sp = std::sin(pitch);

    // Grid steps take the raw input along the world axes, not relative to the view. A true result
    // means the step code owns the movement, so velocity, jumping and the character move are all
    // skipped.
    if (StepGridMovement(c, t, in, dt, false)) {
        const Vector3 p = t.position;
        const Vector3 orbit = p + Vector3{sy * cp * d, sp * d + H, cy * cp * d};
        const Vector3 look{p.x, p.y + H / 2.0f, p.z};
        const Vector3 from = CurrentCameraPosition(orbit);
        // The camera covers this fraction of the remaining way each frame: speed 5 at dt 0.02
        // gives a tenth. The cap at 1 prevents overshoot on long frames, and a negative or NaN
        // blend counts as 0 below.
        const float blend = std::min(dt * c.cameraLerpSpeed, 1.0f);
        SetCameraTransform(from + (orbit - from) * (blend >= 0.0f ? blend : 0.0f), look, kUp);
        const float dx = c.gridMoveTarget.x - c.gridMoveStart.x;
        const float dz = c.gridMoveTarget.z - c.gridMoveStart.z;
        if (c.rotateToFaceMovement && c.gridMoving && (dx != 0.0f || dz != 0.0f)) {
            t.rotation = Math::Quaternion(kUp, std::atan2(dx, dz));
        }
        return;
    }

    // Side 2 shifts by plus the offset, side 0 by minus, and any other value centres the camera.
    const float s = c.shoulderSide == 2 ? c.shoulderOffset : (c.shoulderSide == 0 ? -c.shoulderOffset : 0.0f);
    Vector3 forward{-sy, 0.0f, -cy};
    if (s != 0.0f) {
        // With a shoulder offset the camera looks slightly inward, so forward is the horizontal
        // line from eye to look point, not the plain yaw direction. These terms must match the eye
        // and look formulas at the end of the method. At yaw 0, pitch 0, d 4 and s 1 they give
        // (-0.7, -4), normalized to about (-0.17, -0.99).
        const float fx = 0.3f * s * cy - (cp * sy * d + s * cy);
        const float fz = -0.3f * s * sy - (cp * cy * d - s * sy);
        const float length = std::sqrt(fx * fx + fz * fz);
        if (length > 1e-4f) {
            forward = {fx / length, 0.0f, fz / length};
        }
    }
    const Vector3 right{-forward.z, 0.0f, forward.x};
    Vector3 move = right * in.x + forward * in.y;
    // Only longer vectors are shortened, so a half-pushed stick still walks slowly.
    if (move.Length() > 1.0f) {
        move = move.Normalized();
    }
    const float m = move.Length();

    c.isSprinting = SprintGate(e, m, true, dt);
    const float speed = c.moveSpeed * (c.isSprinting ? c.sprintMultiplier : 1.0f);
    Vector3 v = c.velocity;
    if (m > 0.01f) {
        v.x = Approach(v.x, move.x * speed, c.acceleration * dt);
        v.z = Approach(v.z, move.z * speed, c.acceleration * dt);
    } else {
        v.x = Approach(v.x, 0.0f, c.deceleration * dt);
        v.z = Approach(v.z, 0.0f, c.deceleration * dt);
    }
    // Runs before gravity, which therefore already acts on the launch frame: jumpForce 8 with
    // gravity 20 and dt 0.02 leaves v.y at 7.6.
    if (IsJumpPressed() && c.isGrounded) {
        v.y = c.jumpForce;
        c.isJumping = true;
        c.isGrounded = false;
    }
    if (!c.isGrounded) {
        v.y -= c.gravity * dt;
        c.isFalling = v.y < 0.0f;
    }
    if (!Motion::IsFinite(v)) {
        return;
    }

    Vector3 p = t.position;
    const auto land = [&] {
        // A rising character can still be reported as on the ground just after take-off; landing
        // it then would erase the jump.
        if (v.y <= 0.0f) {
            c.isGrounded = true;
            c.isJumping = false;
            c.isFalling = false;
            v.y = 0.0f;
        }
    };
    if (m_Physics3D != nullptr && m_Physics3D->HasCharacterController(e)) {
        const CharacterMoveResult r = m_Physics3D->MoveCharacter(e, v, dt);
        p = r.position;
        if (g_JumpLines < 10) {
            ++g_JumpLines;
            std::printf("[JUMP] ground=%d pos=(%.1f,%.1f,%.1f) vel.y=%.2f\n", r.groundState, double(p.x), double(p.y),
                        double(p.z), double(v.y));
        }
        bool landed = false;
        if (r.groundState == 0 || r.groundState == 1) {
            land();
            // Set even when land() refused because the character is rising, which leaves the flags
            // as the jump set them.
            landed = true;
        } else if (!c.isJumping && v.y > -2.0f) {
            // A step down: the character keeps its footing while the ground is just below.
            RaycastHit hit;
            float g = 0.0f;
            bool found = false;
            // The character's own body is ignored, or the ray could hit it. Without a hit, a
            // character at or below 0.1 is taken to stand on the plane y = 0, which is why g
            // starts at 0.
            if (m_Physics3D->RaycastIgnoring(r.position, 1.0f, hit, 0xFFFFFFFFu, e)) {
                g = hit.point.y;
                found = true;
            } else if (r.position.y <= 0.1f) {
                found = true;
            }
            // At height 2.1 over a floor at 2.0 the gap of 0.1 keeps the footing; a gap of 0.15 or
            // more becomes a fall.
            if (found && r.position.y - g < 0.15f) {
                land();
                landed = true;
            }
        }
        if (!landed) {
            c.isFalling = v.y < 0.0f;
            c.isGrounded = false;
        }
    } else {
        // Without a 3D character the position is integrated directly: nothing stops sideways
        // movement, and only the ground probe holds the entity up.
        p += v * dt;
        float g = 0.0f;
        const bool hit = ProbeGroundHeight3D(p, g, e);
        if (g_FallbackLines < 15) {
            ++g_FallbackLines;
            std::printf("[FALLBACK] pos=(%.1f,%.1f,%.1f) vel.y=%.2f grounded=%d groundY=%.1f checkGround=%d\n",
                        double(p.x), double(p.y), double(p.z), double(v.y), c.isGrounded ? 1 : 0,
                        double(hit ? g : 0.0f), hit ? 1 : 0);
        }
        // The 0.05 margin catches an entity hovering just above the floor as well as one that sank
        // into it. It is snapped to the floor only when not rising.
        if (hit && p.y <= g + 0.05f) {
            if (v.y <= 0.0f) {
                p.y = g;
                land();
            }
        } else if (v.y < 0.0f) {
            c.isGrounded = false;
        } else if (hit && p.y > g + 0.1f) {
            c.isGrounded = false;
        }
    }
    std::fflush(stdout);
    // A finite velocity can still lead to a position that isn't. Velocity and transform then keep
    // last frame's values, though the ground and jump flags have already changed.
    if (!Motion::IsFinite(p)) {
        return;
    }
    c.velocity = v;
    t.position = p;

    // Facing the movement wins while there is input; otherwise the entity snaps to the camera's
    // yaw if that option is on.
    if (c.rotateToFaceMovement && m > 0.1f) {
        t.rotation = Motion::TurnTowards(t.rotation, move.x, move.z, c.rotationSpeed, dt);
    } else if (c.rotateToFaceCamera) {
        t.rotation = Math::Quaternion(kUp, yaw);
    }

    // The full shoulder offset moves the eye sideways and 0.3 of it moves the look point, so the
    // view converges on the character's side. At yaw 0, pitch 0, d 4, H 2 and s 1 the eye is at p
    // + (1, 2, 4) and looks at p + (0.3, 1, 0).
    const Vector3 eye = p + Vector3{cp * sy * d + s * cy, sp * d + H, cy * cp * d - s * sy};
    const Vector3 look = p + Vector3{0.3f * s * cy, H / 2.0f, -0.3f * s * sy};
    SetCameraTransform(eye, look, kUp);
}

} // namespace Orvek::Physics
