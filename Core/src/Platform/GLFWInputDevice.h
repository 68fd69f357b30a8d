#pragma once

#include "Platform/InputDevice.h"

struct GLFWwindow;

namespace Orvek {

/// Reads keyboard, mouse and gamepads of one GLFW window.
class GLFWInputDevice final : public IInputDevice {
public:
    explicit GLFWInputDevice(GLFWwindow* window) : m_Window(window) {}

    bool IsKeyHeld(int key) override;
    bool IsMouseButtonHeld(int button) override;
    Math::Vector2 GetCursorPosition() override;
    bool IsGamepadPresent(int slot) override;
    bool ReadGamepad(int slot, GamepadState& outState) override;
    void SetCursorCaptured(bool captured) override;

private:
    GLFWwindow* m_Window;
};

} // namespace Orvek
