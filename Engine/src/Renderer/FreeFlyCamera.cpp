/*
 * Turns polled input into camera motion, in a fixed order: mouse look, right stick, movement, then
 * speed changes. Both look paths adjust the stored yaw and pitch and push them to the camera
 * through a look-at, so movement takes its axes from the view after turning. A speed change comes
 * last and first affects the next update's movement.
 */
#include "Renderer/FreeFlyCamera.h"

#include <algorithm>
#include <cmath>

#include "Math/MathConstants.h"
#include "Platform/Input.h"
#include "Renderer/RenderCamera.h"

namespace Orvek::Renderer {

namespace {

constexpr float kMinSpeed = 0.1f;
constexpr float kMaxSpeed = 100.0f;
// Stops short of 90 degrees, where the look direction would be parallel to the up vector given to
// SetLookAt and leave the right axis undefined.
constexpr float kPitchLimit = 89.0f;

// Yaw 0 and pitch 0 give (0, 0, -1). SyncFromCamera inverts this mapping, so the signs in both
// must change together.
Math::Vector3 LookDirection(float yawDegrees, float pitchDegrees)
{
    const float yawRad = Math::kPi * yawDegrees / 180.0f;
    const float pitchRad = Math::kPi * pitchDegrees / 180.0f;
    return {std::sin(yawRad) * std::cos(pitchRad), std::sin(pitchRad), -std::cos(yawRad) * std::cos(pitchRad)};
}

float ClampSpeed(float speed) { return std::clamp(speed, kMinSpeed, kMaxSpeed); }

} // namespace

FreeFlyCamera::FreeFlyCamera(RenderCamera* inCamera) : camera(inCamera)
{
    if (camera != nullptr) {
        SyncFromCamera();
    }
}

void FreeFlyCamera::Update(float dt)
{
    if (camera == nullptr || !enabled) {
        looking = false;
        return;
    }
    UpdateFly(dt);
}

void FreeFlyCamera::SyncFromCamera()
{
    if (camera == nullptr) {
        return;
    }
    const Math::Vector3 f = camera->GetForward();
    // The clamp keeps a component rounded slightly past 1 from making asin return NaN.
    pitch = std::asin(std::clamp(f.y, -1.0f, 1.0f)) * Math::kRadToDeg;
    yaw = std::atan2(f.x, -f.z) * Math::kRadToDeg;
    while (yaw > 180.0f) {
        yaw -= 360.0f;
    }
    while (yaw < -180.0f) {
        yaw += 360.0f;
    }
    pitch = std::clamp(pitch, -kPitchLimit, kPitchLimit);
}

// Requires a non-null camera; Update checks this before its own path gets here, but a direct
// caller must do so itself.
void FreeFlyCamera::ApplyLookAt()
{
    const Math::Vector3 eye = camera->GetPosition();
    camera->SetLookAt(eye, eye + LookDirection(yaw, pitch), {0.0f, 1.0f, 0.0f});
}

void FreeFlyCamera::MouseLook()
{
    const bool lookHeld = Input::IsMouseButtonDown(1) || Input::IsMouseButtonDown(2);
    if (!lookHeld) {
        if (looking) {
            Input::SetMouseCaptured(false);
            looking = false;
        }
        return;
    }
    if (!looking) {
        Input::SetMouseCaptured(true);
        looking = true;
        // Only the first frame of a drag reads the camera; later ones accumulate onto yaw and
        // pitch.
        SyncFromCamera();
    }
    const Math::Vector2 delta = Input::GetMouseDelta();
    yaw += lookSensitivity * delta.x;
    pitch = std::clamp(pitch - lookSensitivity * delta.y, -kPitchLimit, kPitchLimit);
    ApplyLookAt();
}

void FreeFlyCamera::UpdateFly(float dt)
{
    MouseLook();

    const bool pad = Input::IsGamepadConnected(0);
    if (pad) {
        const Math::Vector2 stick = Input::GetGamepadRightStick(0);
        if (stick.x != 0.0f || stick.y != 0.0f) {
            // A held stick is a rate, so it is scaled by dt: a deflection of 1 at sensitivity 0.1
            // turns 8 degrees per second.
            yaw += stick.x * lookSensitivity * 80.0f * dt;
            // Stick down raises the pitch, the opposite of the mouse.
            pitch = std::clamp(pitch + stick.y * lookSensitivity * 80.0f * dt, -kPitchLimit, kPitchLimit);
            ApplyLookAt();
        }
    }

    float speed = moveSpeed;
    if (Input::IsKeyDown(340) || Input::IsKeyDown(344)) {
        speed *= sprintMultiplier;
    }
    if (pad && Input::IsGamepadButtonDown(9, 0)) {
        // Key and gamepad sprint stack: with the defaults, 5 becomes 31.25.
        speed *= sprintMultiplier;
    }

    const Math::Matrix4& view = camera->GetViewMatrix();
    // Rows 0 and 2 of the view rotation are the camera's right and backward axes in world space,
    // hence the negation for forward.
    const Math::Vector3 right{view(0, 0), view(0, 1), view(0, 2)};
    const Math::Vector3 forward{-view(2, 0), -view(2, 1), -view(2, 2)};
    const Math::Vector3 up{0.0f, 1.0f, 0.0f};
    Math::Vector3 move;
    if (Input::IsKeyDown(87))
        move += forward;
    if (Input::IsKeyDown(83))
        move -= forward;
    if (Input::IsKeyDown(65))
        move -= right;
    if (Input::IsKeyDown(68))
        move += right;
    if (Input::IsKeyDown(69))
        move += up;
    if (Input::IsKeyDown(81))
        move -= up;
    if (pad) {
        const Math::Vector2 stick = Input::GetGamepadLeftStick(0);
        if (stick.x != 0.0f || stick.y != 0.0f) {
            move += right * stick.x - forward * stick.y;
        }
        const float rise = Input::GetGamepadRightTrigger(0);
        const float sink = Input::GetGamepadLeftTrigger(0);
        if (rise > 0.1f)
            move.y += rise;
        if (sink > 0.1f)
            move.y -= sink;
    }
    const float length = move.Length();
    // Dividing by the length keeps diagonals from being faster, and also cancels how far a stick
    // is pushed. The threshold avoids dividing by zero when opposite keys cancel.
    if (length > 0.001f) {
        camera->SetPosition(camera->GetPosition() + move * (speed * dt / length));
    }

    const float wheel = Input::GetScrollDelta().y;
    if (wheel != 0.0f) {
        // A scroll of 1 takes 5 to 5.5; at -10 or below the factor is no longer positive and the
        // clamp yields 0.1.
        moveSpeed = ClampSpeed(moveSpeed * (1.0f + 0.1f * wheel));
    }
    if (pad) {
        if (Input::IsGamepadButtonPressed(11, 0))
            moveSpeed = ClampSpeed(moveSpeed * 1.5f);
        if (Input::IsGamepadButtonPressed(13, 0))
            moveSpeed = ClampSpeed(moveSpeed * 0.67f);
    }
}

} // namespace Orvek::Renderer
