#pragma once

#include <cstdint>

#include "Math/Vector2.h"

namespace Orvek::InputSystem {

/// The input actions as game code reaches them: each action's state this frame, the look and toggle choices, the
/// binding presets and a rebind. Indices outside the action list are the caller's to refuse. Its owner
/// evaluates the actions each frame.
class IInputActionControl {
public:
    virtual ~IInputActionControl() = default;

    virtual bool IsActionDown(int32_t index) const = 0;
    virtual bool IsActionPressed(int32_t index) const = 0;
    virtual bool IsActionReleased(int32_t index) const = 0;
    virtual float GetActionValue(int32_t index) const = 0;
    virtual void SetSensitivity(int32_t index, float sensitivity) = 0;
    /// Movement from the four move actions; diagonals have length 1.
    virtual Math::Vector2 GetMovement() const = 0;
    virtual float GetMouseSensitivity() const = 0;
    /// Sets the sensitivity of the four look actions.
    virtual void SetMouseSensitivity(float sensitivity) = 0;
    virtual bool IsSprintToggle() const = 0;
    virtual void SetSprintToggle(bool toggle) = 0;
    virtual bool IsCrouchToggle() const = 0;
    virtual void SetCrouchToggle(bool toggle) = 0;
    virtual int32_t GetActionCount() const = 0;
    /// Name of the action's first binding, "None" without one; valid until the next call.
    virtual const char* GetBindingName(int32_t index) const = 0;

    /// Restores the default bindings and modes.
    virtual void LoadDefaults() = 0;
    virtual void ApplyGamepadOnly() = 0;
    virtual void ApplyLeftHandOnly() = 0;
    virtual void ApplyRightHandOnly() = 0;
    /// Replaces the action's first key binding, or puts a new one in front.
    virtual void Rebind(int32_t index, int32_t keyCode) = 0;
};

} // namespace Orvek::InputSystem
