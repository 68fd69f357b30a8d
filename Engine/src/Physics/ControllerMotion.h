#pragma once

// The small motion rules every controller shares: constant-rate approach, exponential smoothing, angle
// wrapping and the rotations built from yaw. Internal to the controller system's sources.

#include <algorithm>
#include <cmath>

#include "Math/Finite.h"
#include "Math/MathTypes.h"

namespace Orvek::Physics::Motion {

inline constexpr float kDegToRad = 0.017453292519943295f;
inline constexpr float kRadToDeg = 57.29577951308232f;

/// current moved towards target by at most maxDelta, never past it; a negative or non-finite step stays put.
inline float Approach(float current, float target, float maxDelta)
{
    if (!(maxDelta >= 0.0f) || !std::isfinite(maxDelta)) {
        return current;
    }
    const float gap = target - current;
    if (maxDelta >= std::fabs(gap)) {
        return target;
    }
    return current + (gap > 0.0f ? maxDelta : -maxDelta);
}

/// The share 1 - exp(-rate * dt) of a gap closed this frame; 0 for a negative or non-finite rate.
inline float SmoothFactor(float rate, float dt)
{
    if (!(rate >= 0.0f) || !std::isfinite(rate)) {
        return 0.0f;
    }
    return 1.0f - std::exp(-rate * dt);
}

/// An angle in degrees brought into [-180, 180] by steps of 360; 0 for a non-finite one.
inline float WrapDegrees180(float degrees)
{
    if (!std::isfinite(degrees)) {
        return 0.0f;
    }
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped > 180.0f) {
        wrapped -= 360.0f;
    } else if (wrapped < -180.0f) {
        wrapped += 360.0f;
    }
    return wrapped;
}

/// An angle in degrees brought into [0, 360); 0 for a non-finite one.
inline float WrapDegrees360(float degrees)
{
    if (!std::isfinite(degrees)) {
        return 0.0f;
    }
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) {
        wrapped += 360.0f;
    }
    return wrapped >= 360.0f ? 0.0f : wrapped;
}

inline float Sign(float value) { return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f); }

/// Rounds halves away from zero, as the grid snapping does.
inline float RoundHalfAway(float value) { return std::round(value); }

/// Rotation by degrees about +y.
inline Math::Quaternion YawRotation(float degrees) { return Math::Quaternion({0.0f, 1.0f, 0.0f}, degrees * kDegToRad); }

using Math::IsFinite;

/// The pitch held between the bounds; the minimum wins when they cross.
inline float ClampPitch(float pitch, float low, float high) { return std::max(std::min(pitch, high), low); }

/// The mouse button (GLFW's right) that turns a follow camera while it is held.
inline constexpr int kCameraTurnButton = 1;

/// The yaw (degrees) that turns towards the horizontal direction (x, z) from the rotation's own yaw, by at most
/// rotationSpeed * dt, as a rotation about +y.
Math::Quaternion TurnTowards(const Math::Quaternion& rotation, float x, float z, float rotationSpeed, float dt);

/// The rotation whose matrix has the columns right, up and back (orthonormal), normalised.
Math::Quaternion RotationFromBasis(const Math::Vector3& right, const Math::Vector3& up, const Math::Vector3& back);

/// Counts a controller's dash cooldown and dash time down and starts a dash when it may; the 2D and 3D
/// top-down controllers share the fields.
template <typename Controller>
void StepDash(Controller& c, bool dashPressed, float dt)
{
    if (c.dashCooldownTimer > 0.0f) {
        c.dashCooldownTimer -= dt;
    }
    if (c.enableDash && dashPressed && c.dashCooldownTimer <= 0.0f && !c.isDashing) {
        c.dashTimer = c.dashDuration;
        c.dashCooldownTimer = c.dashCooldown;
        c.isDashing = true;
    }
    if (c.isDashing) {
        c.dashTimer -= dt;
        if (c.dashTimer <= 0.0f) {
            c.isDashing = false;
        }
    }
}

} // namespace Orvek::Physics::Motion
