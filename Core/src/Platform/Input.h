#pragma once

#include <cstdint>

#include "Math/MathTypes.h"

struct GLFWwindow;

namespace Orvek {

class IInputDevice;
class Window;

/// Polled keyboard, mouse and four gamepads: one snapshot per frame, taken by Update.
/// Main thread only; all state is process-wide.
class Input {
public:
    static constexpr int kKeyCount = 512;
    static constexpr int kMouseButtonCount = 8;
    static constexpr int kGamepadCount = 4;
    static constexpr int kGamepadButtonCount = 15;
    static constexpr int kGamepadAxisCount = 6;
    static constexpr float kDeadZone = 0.15f;

    /// Binds input to the window's GLFW handle and installs the scroll hook.
    static void Initialize(Window* window);
    /// Replaces the device that Update polls (tests inject one); null unbinds. The caller keeps ownership.
    static void SetDevice(IInputDevice* device);
    /// Takes this frame's snapshot: pressed/released edges are relative to the previous Update.
    static void Update();
    /// Releases every key, button and gamepad state at once (on focus loss).
    static void ResetAll();

    static bool IsKeyDown(int32_t key);
    static bool IsKeyPressed(int32_t key);
    static bool IsKeyReleased(int32_t key);
    static bool IsMouseButtonDown(int32_t button);
    static bool IsMouseButtonPressed(int32_t button);
    static bool IsMouseButtonReleased(int32_t button);

    static Math::Vector2 GetMousePosition();
    static Math::Vector2 GetMouseDelta();
    static Math::Vector2 GetScrollDelta();
    static bool IsMouseCaptured();
    /// Captures the cursor for mouse look; the first delta afterwards is (0, 0).
    static void SetMouseCaptured(bool captured);

    static bool IsGamepadConnected(int32_t gamepad);
    static bool IsGamepadButtonDown(int32_t button, int32_t gamepad);
    static bool IsGamepadButtonPressed(int32_t button, int32_t gamepad);
    /// Axis with the 0.15 dead zone removed and the rest rescaled to 0..1 in magnitude; 0 out of range.
    static float GetGamepadAxis(int32_t axis, int32_t gamepad);
    /// Stick direction with a radial dead zone, magnitude capped at 1.
    static Math::Vector2 GetGamepadLeftStick(int32_t gamepad);
    static Math::Vector2 GetGamepadRightStick(int32_t gamepad);
    /// Trigger from 0 (released) to 1 (fully pressed).
    static float GetGamepadLeftTrigger(int32_t gamepad);
    static float GetGamepadRightTrigger(int32_t gamepad);

    /// GLFW's scroll hook: offsets add up until the next Update.
    static void ScrollCallback(GLFWwindow* window, double xOffset, double yOffset);
};

} // namespace Orvek
