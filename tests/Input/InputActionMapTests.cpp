/*
 * Checks how raw keys, mouse buttons and gamepad state become named game actions. The fixture
 * replaces the real device with a scripted one: a test edits its state, runs a frame and queries
 * the map. Pressed and released depend on the change since the previous frame, so the number and
 * order of frames in a test are part of what it checks. The later tests cover presets, rebinding,
 * display names and the key poll used without a map.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "Input/InputActionMap.h"
#include "Support/ScriptedInputDevice.h"

namespace {

using Orvek::Input;
using Orvek::InputSystem::GameAction;
using Orvek::InputSystem::InputActionMap;

// The letters have their ASCII codes.
constexpr int kW = 87, kS = 83, kD = 68, kLeftShift = 340, kEscape = 256, kF = 70;

// The map takes plain integers, which also lets the tests pass indices that no action has, such as
// 18 or -1.
int32_t Index(GameAction action) { return static_cast<int32_t>(action); }

class InputActionMapTest : public ::testing::Test {
protected:
    /// Polls the scripted state and evaluates the map, as one frame of the player does.
    void Frame()
    {
        // Polling comes first: the map evaluates the state that Input has just read, and the other
        // order would leave it one frame behind.
        Input::Update();
        map.Update();
    }
    void ConnectPad()
    {
        input.device.present[0] = true;
        input.device.pads[0].axes[4] = -1.0f; // released triggers read -1
        input.device.pads[0].axes[5] = -1.0f;
    }

    // Declared before the map, so the scripted device is in place when the map is built and is
    // removed after the map is gone.
    Orvek::Testing::ScopedScriptedInput input;
    InputActionMap map;
};

// W and S together give 0 rather than letting one win. W and D would give a vector of length 1.41,
// so both parts are scaled to 0.7071 and diagonal movement is no faster than straight.
TEST_F(InputActionMapTest, MovementCancelsOppositesAndNormalisesDiagonals)
{
    struct Case {
        std::set<int> keys;
        float x, y;
    };
    const Case cases[] = {
        {{kW, kS}, 0.0f, 0.0f},
        {{kW, kD}, 0.70710677f, 0.70710677f},
        {{kS}, 0.0f, -1.0f},
        {{}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        input.device.keys = c.keys;
        Frame();
        const Orvek::Math::Vector2 movement = map.GetMovement();
        EXPECT_NEAR(movement.x, c.x, 1e-5f);
        EXPECT_NEAR(movement.y, c.y, 1e-5f);
    }
}

// In press mode the value is 1 in the frame of the press and 0 while the button stays down,
// although IsActionDown remains true. Code that needs a held state must ask for that and not for
// the value.
TEST_F(InputActionMapTest, PressModeValueLastsOneFrameAndTriggersNeverPress)
{
    const int32_t attack = Index(GameAction::Attack);
    input.device.buttons = {0};
    Frame();
    EXPECT_EQ(map.GetActionValue(attack), 1.0f);
    EXPECT_TRUE(map.IsActionPressed(attack));
    Frame();
    EXPECT_EQ(map.GetActionValue(attack), 0.0f);
    EXPECT_TRUE(map.IsActionDown(attack));
    input.device.buttons.clear();

    // The right trigger at its 0.3 threshold is not held; just above it is, but never pressed.
    ConnectPad();
    // A frame with the mouse button up and the trigger at rest, so that what follows comes from
    // the trigger alone.
    Frame();
    // Inverts the dead zone scaling, (raw - zone) / (1 - zone), to find the raw reading that
    // scales to 0.3. With a zone of 0.2, for example, that would be 0.3 * 0.8 + 0.2 = 0.44. The
    // readings below stay slightly off the exact value so that rounding cannot decide the result.
    const float rawForScaled = [](float scaled) { return scaled * (1.0f - Input::kDeadZone) + Input::kDeadZone; }(0.3f);
    input.device.pads[0].axes[5] = rawForScaled - 1e-4f;
    Frame();
    EXPECT_FALSE(map.IsActionDown(attack));
    input.device.pads[0].axes[5] = rawForScaled + 0.01f;
    Frame();
    EXPECT_TRUE(map.IsActionDown(attack));
    EXPECT_FALSE(map.IsActionPressed(attack));
    EXPECT_EQ(map.GetActionValue(attack), 0.0f);
}

// Letting go of a pad button ends the held state without reporting a release. The Escape key at
// the end is the contrast: a keyboard binding does report one.
TEST_F(InputActionMapTest, GamepadButtonsPressButNeverRelease)
{
    ConnectPad();
    Frame();
    const int32_t jump = Index(GameAction::Jump);
    input.device.pads[0].buttons[0] = true;
    Frame();
    EXPECT_TRUE(map.IsActionPressed(jump));
    input.device.pads[0].buttons[0] = false;
    Frame();
    EXPECT_FALSE(map.IsActionReleased(jump));
    EXPECT_FALSE(map.IsActionDown(jump));

    input.device.keys = {kEscape};
    Frame();
    input.device.keys.clear();
    Frame();
    EXPECT_TRUE(map.IsActionReleased(Index(GameAction::Pause)));
}

// With the toggle on, the action's held state is the latch and not the key. The press that
// unlatches it therefore reports released, not pressed, while the key is physically down.
TEST_F(InputActionMapTest, SprintToggleFlipsOnEachPress)
{
    const int32_t sprint = Index(GameAction::Sprint);
    map.SetSprintToggle(true);
    struct Step {
        bool held;
        bool down, pressed, released;
        float value;
    };
    const Step steps[] = {
        {true, true, true, false, 1.0f},   // first press latches on
        {true, true, false, false, 1.0f},  // holding keeps it on
        {false, true, false, false, 1.0f}, // letting go changes nothing
        {true, false, false, true, 0.0f},  // the next press latches off
    };
    for (const Step& step : steps) {
        input.device.keys = step.held ? std::set<int>{kLeftShift} : std::set<int>{};
        Frame();
        EXPECT_EQ(map.IsActionDown(sprint), step.down);
        EXPECT_EQ(map.IsActionPressed(sprint), step.pressed);
        EXPECT_EQ(map.IsActionReleased(sprint), step.released);
        EXPECT_EQ(map.GetActionValue(sprint), step.value);
    }
    map.SetSprintToggle(false);
    EXPECT_FALSE(map.IsSprintToggle());
    // Switching the toggle on and off again has to leave Crouch in press mode.
    map.SetCrouchToggle(true);
    map.SetCrouchToggle(false);
    EXPECT_EQ(map.GetAction(Index(GameAction::Crouch)).mode, Orvek::InputSystem::InputActionMode::Press);
}

// The binding name shows what is bound first, and the one-handed presets leave the pad name empty
// because they bind no pad input for these actions.
TEST_F(InputActionMapTest, PresetsAndRebindingChangeTheNames)
{
    map.ApplyGamepadOnly();
    EXPECT_STREQ(map.GetBindingName(Index(GameAction::MoveForward)), "LS Up");
    EXPECT_STREQ(map.GetBindingName(Index(GameAction::Jump)), "A");
    EXPECT_STREQ(map.GetBindingName(Index(GameAction::Attack)), "RT");

    map.ApplyRightHandOnly();
    EXPECT_STREQ(map.GetBindingName(Index(GameAction::Jump)), "KP0");
    EXPECT_STREQ(map.GetGamepadBindingName(Index(GameAction::MoveForward)), "");

    map.ApplyLeftHandOnly();
    EXPECT_STREQ(map.GetBindingName(Index(GameAction::Interact)), "F");
    EXPECT_STREQ(map.GetGamepadBindingName(Index(GameAction::Interact)), "");

    // Back to the defaults first, or the rebinding would start from the left-hand preset.
    map.LoadDefaults();
    map.Rebind(Index(GameAction::Attack), kF);
    EXPECT_STREQ(map.GetBindingName(Index(GameAction::Attack)), "F");
    EXPECT_EQ(map.GetAction(Index(GameAction::Attack)).bindings.size(), 3u);
    map.Rebind(Index(GameAction::MoveForward), kF);
    // The new key goes into slot 0, the one that GetBindingName reads; slot 1 holds another
    // binding that stays usable.
    EXPECT_EQ(map.GetAction(Index(GameAction::MoveForward)).bindings[0].code, kF);
    EXPECT_EQ(map.GetAction(Index(GameAction::MoveForward)).bindings[1].code, 265);
    map.Rebind(18, kF); // ignored
}

// Samples the edges of the name ranges, where an off-by-one would show. Code 343 lies between two
// named modifiers but has no name of its own, so it falls back to its number.
TEST_F(InputActionMapTest, NamesCoverTheirTables)
{
    const std::pair<int32_t, std::string> keys[] = {
        {32, "Space"}, {48, "0"},    {90, "Z"},        {256, "Escape"}, {290, "F1"},      {301, "F12"},
        {320, "KP0"},  {329, "KP9"}, {340, "L.Shift"}, {346, "R.Alt"},  {343, "Key 343"},
    };
    for (const auto& [code, name] : keys) {
        EXPECT_EQ(InputActionMap::KeyName(code), name) << code;
    }
    // Out-of-range indices give an empty string and not a null pointer, so callers can print the
    // result directly.
    EXPECT_STREQ(map.GetBindingName(18), "");
    EXPECT_STREQ(InputActionMap::GetActionName(-1), "");
    EXPECT_STREQ(InputActionMap::GetActionName(Index(GameAction::CameraZoomOut)), "Camera Zoom Out");
    EXPECT_STREQ(InputActionMap::GamepadButtonName(15), "?");
    EXPECT_STREQ(InputActionMap::GamepadAxisName(3, false), "RS Up");
    EXPECT_STREQ(InputActionMap::MouseButtonName(4), "Mouse 4");
    // Values from either side of the category boundaries; 18 is past the last action and lands in
    // a category of its own.
    EXPECT_EQ(InputActionMap::GetActionCategory(7), 0);
    EXPECT_EQ(InputActionMap::GetActionCategory(11), 1);
    EXPECT_EQ(InputActionMap::GetActionCategory(17), 2);
    EXPECT_EQ(InputActionMap::GetActionCategory(18), 3);
}

// D (68) is reported before W (87) although both went down together. By the next poll W is held
// and no longer new, so it is never reported. The poll reads Input directly, which is why the map
// is not updated here.
TEST_F(InputActionMapTest, PollNextKeyReportsTheLowestNewKey)
{
    EXPECT_EQ(InputActionMap::PollNextKey(), -1);
    input.device.keys = {kW, kD};
    Input::Update();
    EXPECT_EQ(InputActionMap::PollNextKey(), kD);
    Input::Update();
    EXPECT_EQ(InputActionMap::PollNextKey(), -1);
}

} // namespace
