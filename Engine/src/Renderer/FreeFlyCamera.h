#pragma once

namespace Orvek::Renderer {

class RenderCamera;

/// Flies the player's camera with keyboard and mouse or the first gamepad when the game has no controller of
/// its own. Keeps its own yaw and pitch in degrees (yaw 0 looks along -Z, yaw 90 along +X, pitch up positive).
class FreeFlyCamera {
public:
    /// camera is not owned and may be null; yaw and pitch start from its orientation.
    explicit FreeFlyCamera(RenderCamera* camera);

    /// One frame of control; dt in seconds. Does nothing (and stops looking) while disabled.
    void Update(float dt);
    /// Reads yaw and pitch back from the camera, so a camera turned by something else does not jump.
    void SyncFromCamera();
    /// Points the camera along yaw and pitch from where it stands.
    void ApplyLookAt();
    void UpdateFly(float dt);

    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }
    float GetYaw() const { return yaw; }
    float GetPitch() const { return pitch; }
    float GetMoveSpeed() const { return moveSpeed; }
    bool IsLooking() const { return looking; }

    RenderCamera* camera = nullptr;
    bool enabled = true;
    float moveSpeed = 5.0f; ///< units per second, kept within [0.1, 100]
    float sprintMultiplier = 2.5f;
    float lookSensitivity = 0.1f; ///< degrees per pixel
    float yaw = -90.0f;
    float pitch = 0.0f;   ///< within [-89, 89]
    bool looking = false; ///< holds the mouse captured for looking

private:
    void MouseLook();
};

} // namespace Orvek::Renderer
