// The surface-aligned walker of small spherical worlds and the arcade car. Both move the transform directly;
// neither uses a character or a physics body.
#include <algorithm>
#include <cmath>

#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/World.h"
#include "Physics/ControllerMotion.h"
#include "Physics/ControllerSystem.h"
#include "Physics/IPhysicsBackend.h"
#include "Platform/Input.h"

namespace Orvek::Physics {

using namespace ECS;
using Math::Quaternion;
using Math::Vector2;
using Math::Vector3;
using Motion::Approach;
using Motion::kDegToRad;

namespace {

/// The shortest rotation taking +y to up (unit).
Quaternion RotationFromUp(const Vector3& up)
{
    // The dot product d is the cosine of the angle between +y and up; the two ends of its range
    // need their own handling.
    const Vector3 from{0.0f, 1.0f, 0.0f};
    const Vector3 to = up.Normalized();
    const float d = from.Dot(to);
    if (d > 0.9999f) {
        return {};
    }
    // Near -y the cross product shrinks to zero and gives no axis, so a half turn about a fixed
    // horizontal axis is used.
    if (d < -0.9999f) {
        return Quaternion({0.0f, 0.0f, -1.0f}, 3.14159265f);
    }
    // The cross product with 1 + d as the scalar part is a scaled half-angle quaternion, so
    // normalising it yields the rotation without trigonometry. For up = +x, d is 0 and the axis is
    // -z, giving a quarter turn.
    const Vector3 axis = from.Cross(to);
    return Quaternion(axis.x, axis.y, axis.z, 1.0f + d).Normalized();
}

} // namespace

// Runs in a fixed order: gravity and up, alignment, look, walking and jumping, hold on the sphere,
// then transform and camera. Position and velocity are worked on as local copies and stored only
// if finite; alignment, view angles and ground flags are written along the way.
void ControllerSystem::UpdateSurfaceAligned(SurfaceAlignedController& c, TransformComponent& t, float dt)
{
    Vector3 p = t.position;

    // The strongest containing point-gravity zone pulls towards its centre.
    Vector3 g{0.0f, -9.81f, 0.0f};
    // Zones compete by priority, not by gravity strength. Starting at -1 lets priority 0 win, and
    // on equal priority the zone found first stays.
    int32_t best = -1;
    for (const Entity zoneEntity : m_World->GetEntitiesWith<GravityZoneComponent>()) {
        const auto* zone = m_World->GetComponent<GravityZoneComponent>(zoneEntity);
        const auto* zoneTransform = m_World->GetComponent<TransformComponent>(zoneEntity);
        if (zone == nullptr || zoneTransform == nullptr || !zone->isActive ||
            zone->mode != GravityZoneMode::TowardsCentre || !zone->Contains(zoneTransform->position, p) ||
            zone->priority <= best) {
            continue;
        }
        best = zone->priority;
        const Vector3 toCentre = zoneTransform->position - p;
        const float distance = toCentre.Length();
        // At the centre there is no direction to pull in, so gravity is zero instead of a division
        // by zero.
        g = distance <= 0.001f ? Vector3{} : toCentre / distance * zone->gravityStrength;
    }
    // With zero gravity the last surfaceUp is kept, so the walker still has a valid up direction.
    if (g.Length() > 0.001f) {
        c.surfaceUp = -g / g.Length();
    }
    const Quaternion targetAlignment = RotationFromUp(c.surfaceUp);
    const Quaternion aligned =
        Math::Slerp(c.alignment, targetAlignment, Motion::SmoothFactor(c.alignSpeed, dt)).Normalized();
    // A non-finite blend is dropped; stored, it would spoil every later frame, as each blend
    // starts from the last alignment.
    if (Motion::IsFinite(aligned)) {
        c.alignment = aligned;
    }

    if (!c.disableMouseLook) {
        // The sign applies to pitch only; yaw is unaffected by it.
        const float k = LookSign();
        if (Input::IsMouseCaptured() || Input::IsMouseButtonDown(Motion::kCameraTurnButton)) {
            const Vector2 delta = Input::GetMouseDelta();
            c.cameraYaw -= c.cameraSensitivity * delta.x; // right turns the view right
            c.cameraPitch = Motion::ClampPitch(c.cameraPitch + k * c.cameraSensitivity * delta.y, c.cameraMinPitch,
                                               c.cameraMaxPitch);
        }
        const int32_t pad = c.gamepadIndex;
        if (c.useGamepad && Input::IsGamepadConnected(pad)) {
            const Vector2 stick = Input::GetGamepadRightStick(pad);
            if (stick.x != 0.0f || stick.y != 0.0f) {
                // The stick gives a rate and is scaled by dt, while the mouse delta is already an
                // amount per frame. Sensitivity 2 at dt 0.016 turns 3.2 degrees with the stick
                // fully over.
                const float gain = c.gamepadLookSensitivity * 100.0f * dt;
                c.cameraYaw -= stick.x * gain;
                c.cameraPitch =
                    Motion::ClampPitch(c.cameraPitch + k * stick.y * gain, c.cameraMinPitch, c.cameraMaxPitch);
            }
        }
    }

    const Vector2 in = GetMoveInput(c);
    // The alignment's x and z axes span the plane the walker moves in, so input never points into
    // or away from the aligned ground.
    const Vector3 R = c.alignment.Rotate({1.0f, 0.0f, 0.0f});
    const Vector3 B = c.alignment.Rotate({0.0f, 0.0f, 1.0f});
    const float yaw = c.cameraYaw * kDegToRad;
    const float s = std::sin(yaw);
    const float k = std::cos(yaw);
    // At yaw 0 forward is -B and right is R; at yaw 90 forward is -R and right is -B.
    const Vector3 forward = R * -s - B * k;
    const Vector3 right = R * k - B * s; // the camera's own right, so a right press walks right
    Vector3 move = forward * in.y + right * in.x;
    // Caps a diagonal press, whose length would be 1.41, yet keeps the slower speed of a
    // half-tilted stick.
    if (move.Length() > 1.0f) {
        move = move.Normalized();
    }
    const float m = move.Length();
    const float speed = c.moveSpeed * (IsSprintHeld() && m > 0.1f ? c.sprintMultiplier : 1.0f);

    Vector3 v = c.velocity;
    const Vector3 target = m > 0.01f ? move * speed : Vector3{};
    const float rate = (m > 0.01f ? c.acceleration : c.deceleration) * dt;
    v = {Approach(v.x, target.x, rate), Approach(v.y, target.y, rate), Approach(v.z, target.z, rate)};
    // Uses the ground flag from the previous frame. Clearing it here makes gravity act in the same
    // frame as the jump.
    if (IsJumpPressed() && c.isGrounded) {
        v += c.surfaceUp * c.jumpForce;
        c.isJumping = true;
        c.isGrounded = false;
    }
    if (!c.isGrounded) {
        v += g * dt;
        c.isFalling = v.Dot(c.surfaceUp) < 0.0f;
    }
    p += v * dt;
    // Contact has to be proved again each frame by the loop below; outside any zone the walker
    // stays airborne.
    c.isGrounded = false;

    // Held on the sphere of the first containing zone, unless moving away from its centre.
    for (const Entity zoneEntity : m_World->GetEntitiesWith<GravityZoneComponent>()) {
        const auto* zone = m_World->GetComponent<GravityZoneComponent>(zoneEntity);
        const auto* zoneTransform = m_World->GetComponent<TransformComponent>(zoneEntity);
        if (zone == nullptr || zoneTransform == nullptr || !zone->isActive ||
            zone->mode != GravityZoneMode::TowardsCentre || !zone->Contains(zoneTransform->position, p)) {
            continue;
        }
        const Vector3 z = zoneTransform->position;
        const float D = (z - p).Length();
        // The walkable sphere has a radius of 0.4 times the zone's x half extent: 50 gives 20.
        const float S = 0.4f * zone->halfExtents.x;
        const float normalSpeed = v.Dot(c.surfaceUp);
        // D - S is the height above that sphere, negative when below it, so a sunken walker is
        // lifted too. The speed test lets a jump leave the ground instead of being pulled back at
        // once.
        if (c.groundCheckDistance >= D - S && normalSpeed <= 0.0f) {
            // Removes only the inward part of the velocity; speed along the surface is kept.
            v -= c.surfaceUp * normalSpeed;
            if (D > 0.001f) {
                p = z - (z - p) / D * S;
            }
            c.isGrounded = true;
            c.isJumping = false;
            c.isFalling = false;
        }
        break;
    }
    // Drops the whole move, leaving the last good position and velocity, and skips the camera as
    // well.
    if (!Motion::IsFinite(p) || !Motion::IsFinite(v)) {
        return;
    }
    c.velocity = v;
    t.position = p;

    if (m > 0.1f) {
        const float angle = -std::atan2(move.Dot(R), move.Dot(B));
        t.rotation = (c.alignment * Quaternion(c.surfaceUp, angle)).Normalized();
    } else {
        t.rotation = c.alignment;
    }

    const float pitch = c.cameraPitch * kDegToRad;
    const float d = c.cameraDistance;
    const float H = c.cameraHeight;
    // The offset is built in the aligned frame, so the camera tilts with the ground. At yaw and
    // pitch 0, distance 5 and height 2 give (0, 2, 5), behind the walker, looking at a point 1
    // above it.
    const Vector3 eye =
        p + c.alignment.Rotate({s * std::cos(pitch) * d, std::sin(pitch) * d + H, k * std::cos(pitch) * d});
    SetCameraTransform(eye, p + c.surfaceUp * (H / 2.0f), c.surfaceUp);
}

void ControllerSystem::UpdateVehicle(Entity e, VehicleController& c, TransformComponent& t, float dt)
{
    // The negated comparison also rejects NaN.
    if (!(c.maxSpeed > 0.0f) || !std::isfinite(c.maxSpeed)) {
        return; // every speed ratio of the car divides by its top speed
    }
    const Vector2 in = GetMoveInput(c);
    const float throttle = in.y;
    // A right press must turn the car right: heading grows to the left, so the steering takes -x.
    const float steerInput = -in.x;
    c.handbrake = IsJumpPressed();
    c.isBraking = false;
    c.isReversing = false;

    // The order of the branches sets priority: the handbrake overrides the throttle, and throttle
    // against the direction of travel brakes before it drives.
    float v = c.currentSpeed;
    if (c.handbrake) {
        v = Approach(v, 0.0f, c.brakeForce * 1.5f * dt);
        c.isBraking = true;
    } else if (throttle > 0.01f && v < 0.0f) {
        v = Approach(v, 0.0f, c.brakeForce * dt);
        c.isBraking = true;
    } else if (throttle > 0.01f) {
        // The throttle scales the target speed, not the acceleration: half throttle with a top
        // speed of 40 settles at 20.
        v = Approach(v, throttle * c.maxSpeed, c.acceleration * dt);
    } else if (throttle < -0.01f && v > 0.5f) {
        // Above 0.5 a backward press brakes; at or below it, the next branch takes over and
        // reverses with half the acceleration.
        v = Approach(v, 0.0f, c.brakeForce * dt);
        c.isBraking = true;
    } else if (throttle < -0.01f) {
        v = Approach(v, throttle * c.reverseMaxSpeed, 0.5f * c.acceleration * dt);
        c.isReversing = true;
    } else {
        v = Approach(v, 0.0f, c.engineBrake * dt);
    }

    c.currentSteerAngle = std::fabs(steerInput) > 0.01f
                              ? Approach(c.currentSteerAngle, steerInput * c.maxSteerAngle, c.steerSpeed * dt)
                              : Approach(c.currentSteerAngle, 0.0f, c.steerReturnSpeed * dt);
    // Steering loses up to half its angle with speed: 30 degrees becomes 22.5 at half the top
    // speed and 15 at full.
    const float f = std::clamp(std::fabs(v) / c.maxSpeed, 0.0f, 1.0f);
    const float steer = (1.0f - 0.5f * f) * c.currentSteerAngle;
    const float steerRad = steer * kDegToRad;
    float yawRate = 0.0f;
    if (std::fabs(steerRad) > 0.001f && c.wheelBase > 0.0f && std::isfinite(c.wheelBase)) {
        // Turning rate of a car with steered front wheels, in radians per second. A standing car
        // does not turn, and in reverse the negative v swings the heading the other way.
        yawRate = std::tan(steerRad) * v / c.wheelBase;
    }
    const float heading = Motion::WrapDegrees360(c.heading + yawRate * dt * Motion::kRadToDeg);
    const float h = heading * kDegToRad;
    // Heading 0 faces -z and 90 faces -x; lateralAxis is the car's left.
    const Vector3 forward{-std::sin(h), 0.0f, -std::cos(h)};
    const Vector3 lateralAxis{-std::cos(h), 0.0f, std::sin(h)};

    // The share of sideways speed kept per sixtieth of a second. The exponent makes it independent
    // of frame rate: a base of 0.5 leaves 0.25 after a thirtieth. The handbrake weakens the loss,
    // so the car slides longer. Clamping keeps a negative base away from pow.
    const float base = std::clamp(1.0f - c.driftFactor * (c.handbrake ? 0.3f : 1.0f), 0.0f, 1.0f);
    const float lateral = std::pow(base, 60.0f * dt) * c.velocity.Dot(lateralAxis);
    const Vector3 velocity = forward * v + lateralAxis * lateral;

    Vector3 p = t.position;
    p.x += velocity.x * dt;
    p.z += velocity.z * dt;
    bool grounded = false;
    RaycastHit hit;
    // Looks up to 1 below the car, with its own body excluded. The car snaps to the hit only
    // within 0.1 of it and otherwise keeps its height. With no hit or no back-end, the plane y = 0
    // serves as ground.
    if (m_Physics3D != nullptr && m_Physics3D->RaycastIgnoring(p, 1.0f, hit, 0xFFFFFFFFu, e)) {
        if (p.y <= hit.point.y + 0.1f) {
            p.y = hit.point.y;
            grounded = true;
        }
    } else if (p.y <= 0.1f) {
        p.y = 0.0f;
        grounded = true;
    }
    // Speed, heading, velocity and position are stored together or not at all; the steering angle
    // and pedal flags are already updated.
    if (!Motion::IsFinite(p) || !Motion::IsFinite(velocity) || !std::isfinite(v)) {
        return;
    }
    c.currentSpeed = v;
    c.heading = heading;
    c.forward = forward;
    c.velocity = velocity;
    c.lateral = lateralAxis * lateral;
    c.isDrifting = std::fabs(lateral) > 1.0f;
    c.isGrounded = grounded;
    t.position = p;

    float roll = 0.0f;
    float pitch = 0.0f;
    // Reduced motion drops only the cosmetic roll and pitch; the heading still applies.
    if (!m_Options.reducedMotion) {
        if (c.maxSteerAngle != 0.0f) {
            // Uses the speed-reduced angle, so full lock at top speed rolls by half of
            // bodyRollAmount.
            roll = -steer / c.maxSteerAngle * c.bodyRollAmount * f;
        }
        if (c.isBraking) {
            // The lower clamp gives no nose dip when braking out of reverse, where v is negative.
            pitch = c.bodyPitchAmount * std::clamp(v / c.maxSpeed, 0.0f, 1.0f);
        } else if (std::fabs(throttle) > 0.01f && v > 0.0f) {
            pitch = -0.5f * c.bodyPitchAmount * throttle;
        }
    }
    // The rightmost factor acts first: roll, then pitch, then heading. h is already in radians;
    // the other two are in degrees.
    const Quaternion rotation = (Quaternion({0.0f, 1.0f, 0.0f}, h) * Quaternion({1.0f, 0.0f, 0.0f}, pitch * kDegToRad) *
                                 Quaternion({0.0f, 0.0f, 1.0f}, roll * kDegToRad))
                                    .Normalized();
    if (Motion::IsFinite(rotation)) {
        t.rotation = rotation;
    }
    // Idles at 800 until about 13 percent of top speed, then rises linearly to 6000.
    c.engineRpm = std::max(800.0f, std::fabs(v) / c.maxSpeed * 6000.0f);

    const Vector3 desired = p - forward * c.cameraDistance + Vector3{0.0f, c.cameraHeight, 0.0f};
    // The look-ahead follows the signed speed, so in reverse the view shifts behind the car's
    // centre. Only the camera position is smoothed; the look target is set directly.
    const Vector3 look =
        p + forward * (c.cameraLookAhead * (v / c.maxSpeed)) + Vector3{0.0f, 0.3f * c.cameraHeight, 0.0f};
    const Vector3 from = CurrentCameraPosition(desired);
    SetCameraTransform(from + (desired - from) * Motion::SmoothFactor(c.cameraLerpSpeed, dt), look, {0.0f, 1.0f, 0.0f});
}

} // namespace Orvek::Physics
