#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Input/InputActionControl.h"
#include "Math/Vector2.h"

namespace Orvek::InputSystem {

/// The eighteen game actions; the value is the action's index in the map.
enum class GameAction : int32_t {
    MoveForward = 0,
    MoveBack,
    MoveLeft,
    MoveRight,
    Jump,
    Sprint,
    Crouch,
    Dash,
    Interact,
    Attack,
    Block,
    Pause,
    LookUp,
    LookDown,
    LookLeft,
    LookRight,
    CameraZoomIn,
    CameraZoomOut,
    Count
};

enum class InputBindingType : int32_t { Key = 0, MouseButton = 1, GamepadButton = 2, GamepadAxis = 3 };

/// One physical input that drives an action.
struct InputBinding {
    InputBindingType type = InputBindingType::Key;
    int32_t code = 0;       ///< key code, mouse button, gamepad button or gamepad axis
    float threshold = 0.5f; ///< axis bindings only
    bool positive = true;   ///< axis bindings: fires on the positive side
};

enum class InputActionMode : int32_t { Hold = 0, Toggle = 1, Press = 2, Release = 3 };

struct InputAction {
    GameAction action = GameAction::MoveForward;
    InputActionMode mode = InputActionMode::Hold;
    std::vector<InputBinding> bindings; ///< order matters for naming and rebinding
    float sensitivity = 1.0f;           ///< stored for consumers; the evaluation ignores it
};

/// Turns the polled keyboard, mouse and gamepad state into the game actions, once a frame.
/// Main thread only. The per-frame accessors take an index 0 to 17 that the caller has checked.
class InputActionMap final : public IInputActionControl {
public:
    static constexpr int32_t kActionCount = static_cast<int32_t>(GameAction::Count);

    InputActionMap();

    /// Evaluates every action from this frame's Input snapshot.
    void Update();

    bool IsActionDown(int32_t index) const override { return down[index]; }
    bool IsActionPressed(int32_t index) const override { return pressed[index]; }
    bool IsActionReleased(int32_t index) const override { return released[index]; }
    float GetActionValue(int32_t index) const override { return value[index]; }
    void SetSensitivity(int32_t index, float sensitivity) override { actions[index].sensitivity = sensitivity; }

    /// Movement from the four move actions' down flags; diagonals have length 1.
    Math::Vector2 GetMovement() const override;
    float GetMouseSensitivity() const override;
    /// Sets the sensitivity of the four look actions.
    void SetMouseSensitivity(float sensitivity) override;

    bool IsSprintToggle() const override;
    /// Toggle when true, Hold when false; clears Sprint's latch.
    void SetSprintToggle(bool toggle) override;
    bool IsCrouchToggle() const override;
    /// Toggle when true, Press (Crouch's default) when false; clears Crouch's latch.
    void SetCrouchToggle(bool toggle) override;

    int32_t GetActionCount() const override { return kActionCount; }
    /// 0 movement, 1 actions, 2 camera, 3 any other index.
    static int32_t GetActionCategory(int32_t index);
    /// Display name; empty outside 0 to 17.
    static const char* GetActionName(int32_t index);
    /// Name of the first key or mouse binding, else of the first gamepad binding, else "None"; valid until the
    /// next call.
    const char* GetBindingName(int32_t index) const override;
    /// Name of the first gamepad binding or empty; valid until the next call.
    const char* GetGamepadBindingName(int32_t index) const;

    /// Key name; valid until the next call for codes without a fixed name.
    static const char* KeyName(int32_t code);
    static const char* GamepadButtonName(int32_t code);
    static const char* GamepadAxisName(int32_t code, bool positive);
    /// Mouse button name; valid until the next call for buttons above 2.
    static const char* MouseButtonName(int32_t button);

    /// Restores the default bindings and modes and clears every toggle latch.
    void LoadDefaults() override;
    /// Defaults, then only the gamepad bindings.
    void ApplyGamepadOnly() override;
    /// Defaults, with Interact on F and R.
    void ApplyLeftHandOnly() override;
    /// Defaults, with movement, Jump and Sprint on the arrow keys, keypad and right-hand modifiers.
    void ApplyRightHandOnly() override;

    /// The first key code 0 to 511 that went down this frame, or -1.
    static int32_t PollNextKey();
    /// Replaces the action's first key binding, or puts a new one in front; ignored outside 0 to 17.
    void Rebind(int32_t index, int32_t keyCode) override;

    const InputAction& GetAction(int32_t index) const { return actions[index]; }

private:
    std::array<InputAction, kActionCount> actions;
    std::array<bool, kActionCount> toggleLatch{};
    std::array<bool, kActionCount> down{};
    std::array<bool, kActionCount> pressed{};
    std::array<bool, kActionCount> released{};
    std::array<float, kActionCount> value{};
};

} // namespace Orvek::InputSystem
