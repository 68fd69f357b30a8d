#pragma once

#include "Math/MathTypes.h"

namespace Orvek {

/// One gamepad's state in GLFW's standard layout: 15 buttons, 6 raw axes (-1 to 1, released trigger -1).
struct GamepadState {
    bool buttons[15] = {};
    float axes[6] = {};
};

/// Where Input reads the hardware from: GLFW in the program, a scripted device in tests.
class IInputDevice {
public:
    virtual ~IInputDevice() = default;

    /// Whether the GLFW key code is held.
    virtual bool IsKeyHeld(int key) = 0;
    /// Whether mouse button 0 to 7 is held.
    virtual bool IsMouseButtonHeld(int button) = 0;
    /// Cursor position in window coordinates (origin top-left, y down).
    virtual Math::Vector2 GetCursorPosition() = 0;
    /// Whether joystick slot 0 to 3 is present and has a gamepad mapping.
    virtual bool IsGamepadPresent(int slot) = 0;
    /// Reads a present gamepad's state; false when it cannot be read this poll.
    virtual bool ReadGamepad(int slot, GamepadState& outState) = 0;
    /// Hides and locks the cursor for mouse look, or shows it again.
    virtual void SetCursorCaptured(bool captured) = 0;
};

} // namespace Orvek
