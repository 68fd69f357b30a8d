#pragma once

#include "Platform/InputDevice.h"

struct GLFWwindow;

namespace Orvek {

/// Reads keyboard, mouse and gamepads of one GLFW window. The cursor position is the one the window's
/// cursor events last reported: asking the X server each frame costs a round trip that waits behind the
/// presents queued on the same connection.
class GLFWInputDevice final : public IInputDevice {
public:
    /// Reads the cursor's present position once.
    explicit GLFWInputDevice(GLFWwindow* window);

    bool IsKeyHeld(int key) override;
    bool IsMouseButtonHeld(int button) override;
    Math::Vector2 GetCursorPosition() override;
    bool IsGamepadPresent(int slot) override;
    bool ReadGamepad(int slot, GamepadState& outState) override;
    void SetCursorCaptured(bool captured) override;
    /// Feed of the window's cursor-position callback, in window coordinates.
    void OnCursorMoved(double x, double y);

private:
    GLFWwindow* m_Window;
    double m_CursorX = 0.0;
    double m_CursorY = 0.0;
};

} // namespace Orvek
