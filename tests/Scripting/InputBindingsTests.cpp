/*
 * Feeds a scripted device into the real Input, runs one update per simulated frame and reads the
 * result back through scripts. Pressed and released answers depend on the difference between two
 * frames, so the tests set the device first, poll next and run the script last. A second fixture
 * adds an action map of its own, updated after Input in each frame, and tests naming, values,
 * rebinding and presets on it. That map is bound to the host inside each test, so the answers
 * without it can be checked too.
 */
#include <string>
#include <vector>

#include "Input/InputActionMap.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsInput.h"
#include "Support/ScriptedInputDevice.h"

namespace Orvek::Scripting {
namespace {

using InputSystem::GameAction;
using InputSystem::InputActionMap;
using InputSystem::InputActionMode;
using InputSystem::InputBindingType;
using Strings = std::vector<std::string>;

/// Scripts over the real Input fed by a scripted device; each Poll is one frame's Input::Update.
class InputBindingsTest : public Testing::ScriptFixture {
protected:
    void Poll() { Input::Update(); }
    // Tests change the device inside this object, but a script sees the change only after the next
    // Poll.
    Orvek::Testing::ScopedScriptedInput input;
};

TEST_F(InputBindingsTest, SpaceHeldPressedAndReleasedOverThreeFrames)
{
    const std::string probe =
        "Trace('' + Input_GetKey(Key::Space) + ' ' + Input_GetKeyDown(Key::Space) + ' ' + Input_GetKeyUp(Key::Space));";
    // Key code 32 is Space. Assigning the set replaces what was held before, so this is the whole
    // keyboard state for the coming frame.
    input.device.keys = {32};
    Poll();
    EXPECT_EQ(RunSnippet(probe), Strings{"true true false"});
    // The device is unchanged, so this second frame keeps the key held while the pressed answer,
    // true for one frame only, falls back to false.
    Poll();
    EXPECT_EQ(RunSnippet(probe), Strings{"true false false"});
    input.device.keys.clear();
    Poll();
    EXPECT_EQ(RunSnippet(probe), Strings{"false false true"});
}

TEST_F(InputBindingsTest, OutOfRangeIndicesReadFalseOrZero)
{
    // Everything held and deflected, so only the range check can answer false or zero.
    for (int key = 0; key < 512; ++key) {
        input.device.keys.insert(key);
    }
    for (int button = 0; button < 8; ++button) {
        input.device.buttons.insert(button);
    }
    for (int pad = 0; pad < 4; ++pad) {
        input.device.present[pad] = true;
        // Both loops run over the pad's own arrays, so they cover every button and axis whatever
        // the array sizes are.
        for (bool& button : input.device.pads[pad].buttons) {
            button = true;
        }
        for (float& axis : input.device.pads[pad].axes) {
            axis = 1.0f;
        }
    }
    // A single poll makes this the frame in which everything went down, so the Down functions
    // would answer true for valid indices as well.
    Poll();
    // Most rows sit just past a limit: keys end at 511, mouse buttons at 7, pads at 3, pad buttons
    // at 14 and axes at 5. The button or axis is the first argument and the pad the second, so (0,
    // 4) tests the pad and (15, 0) the button.
    const char* const cases[] = {
        "Input_GetKey(600)",
        "Input_GetKey(-1)",
        "Input_GetKeyDown(512)",
        "Input_GetMouseButton(8)",
        "Input_GetMouseButton(-1)",
        "Input_GetGamepadButton(0, 4)",
        "Input_GetGamepadButton(15, 0)",
        "Input_GetGamepadButton(-1, 0)",
        "Input_GetGamepadButtonDown(0, -1)",
        "Input_IsGamepadConnected(4)",
        "Input_GetGamepadAxis(6, 0)",
        "Input_GetGamepadAxis(0, 4)",
        "Input_GetGamepadLeftStick(4).x",
        "Input_GetGamepadRightStick(-1).y",
    };
    for (const char* expression : cases) {
        const Strings result = RunSnippet(std::string("Trace('' + ") + expression + ");");
        // The list mixes functions that return a bool with ones that return a number, so either
        // form of nothing is accepted.
        EXPECT_TRUE(result == Strings{"false"} || result == Strings{"0"}) << expression << " gave " << result[0];
    }
    // The same calls in range do see the state.
    EXPECT_EQ(
        RunSnippet(
            "Trace('' + Input_GetKey(Key::RightAlt) + Input_GetGamepadButton(14, 3) + Input_GetGamepadAxis(5, 3));"),
        Strings{"truetrue1"});
}

TEST_F(InputBindingsTest, GamepadAxesTriggersAndTheUnnamedButton)
{
    input.device.present[0] = true;
    struct Case {
        float raw;
        const char* expected;
    };
    // The values fit a dead zone of 0.15 with the rest stretched back to the full range: 0.1 falls
    // inside and gives 0, while (0.575 - 0.15) / 0.85 gives 0.5. Full deflection keeps its sign
    // and size.
    const Case axes[] = {{0.1f, "0"}, {0.575f, "0.5"}, {-1.0f, "-1"}};
    for (const Case& c : axes) {
        input.device.pads[0].axes[0] = c.raw;
        Poll();
        EXPECT_EQ(RunSnippet("Trace('' + Input_GetGamepadAxis(GamepadAx::LeftX, 0));"), Strings{c.expected}) << c.raw;
    }

    const std::string triggers = "Trace('' + Input_GetGamepadLeftTrigger(0) + ' ' + Input_GetGamepadRightTrigger(0));";
    // Axes 4 and 5 are the triggers, whose raw range of -1 to 1 is mapped to 0 to 1. A raw -1 must
    // therefore read as 0, not as a negative pull.
    input.device.pads[0].axes[4] = -1.0f;
    input.device.pads[0].axes[5] = -1.0f;
    Poll();
    EXPECT_EQ(RunSnippet(triggers), Strings{"0 0"});
    input.device.pads[0].axes[4] = 1.0f;
    input.device.pads[0].axes[5] = 1.0f;
    Poll();
    EXPECT_EQ(RunSnippet(triggers), Strings{"1 1"});

    // Button 8 (guide) has no enum name; the number reaches it. Button first, gamepad second.
    input.device.pads[0].buttons[8] = true;
    Poll();
    // The second call swaps the arguments and asks for button 0 on pad 8, which does not exist, so
    // it gives false. Reading the numbers the wrong way round would turn the first two answers
    // over.
    EXPECT_EQ(RunSnippet("Trace('' + Input_GetGamepadButton(8, 0) + Input_GetGamepadButton(0, 8) + "
                         "Input_GetGamepadButtonDown(8, 0) + Input_GetGamepadButton(GamepadBtn::A, 0));"),
              Strings{"truefalsetruefalse"});
}

TEST_F(InputBindingsTest, CaptureMakesTheNextDeltaZero)
{
    // The first poll only sets a starting position. The second gives the measured delta: 130 - 100
    // is 30 and 90 - 100 is -10.
    input.device.cursor = {100.0f, 100.0f};
    Poll();
    input.device.cursor = {130.0f, 90.0f};
    Poll();
    EXPECT_EQ(RunSnippet("Vector2 d = Input_GetMouseDelta(); Trace(d.x + ',' + d.y + ' ' + Input_IsMouseCaptured());"
                         "Input_SetMouseCaptured(true); Trace('' + Input_IsMouseCaptured());"),
              (Strings{"30,-10 false", "true"}));
    // The cursor jumps by 270 and 210 after the capture, as it may when the mode changes. The
    // delta hides the jump so a camera would not swing, while the position still reports the new
    // place.
    input.device.cursor = {400.0f, 300.0f};
    Poll();
    EXPECT_EQ(RunSnippet("Vector2 d = Input_GetMouseDelta(); Vector2 p = Input_GetMousePosition();"
                         "Trace(d.x + ',' + d.y + ' ' + p.x + ',' + p.y);"),
              Strings{"0,0 400,300"});
    // Capture is a state of Input, not of this fixture, so the test switches it off again when
    // done.
    RunSnippet("Input_SetMouseCaptured(false);");
}

/// The input-action functions over a map of their own, fed by the same scripted device.
class InputActionBindingsTest : public InputBindingsTest {
protected:
    void TearDown() override
    {
        // The map is a member of this fixture, so the host must let go of it before it is
        // destroyed.
        host.Services().inputActions = nullptr;
        InputBindingsTest::TearDown();
    }
    void Frame()
    {
        // Input has to be polled first because the action map takes its state from it. In the
        // other order the actions would lag one frame behind the keys.
        Poll();
        actions.Update();
    }
    InputActionMap actions;
};

TEST_F(InputActionBindingsTest, CountNamesAndIndicesOnlyWithTheContext)
{
    const std::string probe = "Trace('' + InputAction_GetCount() + ' [' + InputAction_GetName(GameAction::Jump) + "
                              "'] ' + InputAction_GetMouseSensitivity() + ' ' + InputAction_PollNextKey());";
    // Without a map the sensitivity still reads 1, a neutral factor, and the key poll gives -1,
    // its value for no key. Both look the same once the map is bound, so the count and the name
    // are what show the difference.
    EXPECT_EQ(RunSnippet(probe), Strings{"0 [] 1 -1"});
    host.Services().inputActions = &actions;
    EXPECT_EQ(RunSnippet(probe), Strings{"18 [Jump] 1 -1"});

    input.device.keys = {87}; // W, MoveForward's key
    Frame();
    struct Case {
        const char* index;
        const char* expected;
    };
    // The 18 actions have indices 0 to 17, so the rows test both ends and one step past each. Out
    // of range, both names are empty and only the two separating spaces remain after false.
    const Case cases[] = {
        {"-1", "false  "}, {"0", "true Move Forward W"}, {"17", "false Camera Zoom Out "}, {"18", "false  "}};
    for (const Case& c : cases) {
        const std::string i = c.index;
        const Strings result = RunSnippet("Trace('' + InputAction_IsDown(" + i + ") + ' ' + InputAction_GetName(" + i +
                                          ") + ' ' + InputAction_GetBindingName(" + i + "));");
        // Camera Zoom Out is bound to the scroll wheel or a pad, never a key: only its name is checked.
        if (i == "17") {
            EXPECT_EQ(result[0].rfind("false Camera Zoom Out ", 0), 0u) << result[0];
        } else {
            EXPECT_EQ(result, Strings{c.expected}) << i;
        }
    }
    EXPECT_EQ(RunSnippet("Trace('' + InputAction_IsPressed(-1) + InputAction_IsReleased(18) + "
                         "InputAction_GetValue(-1) + InputAction_IsPressed(0) + InputAction_GetValue(0));"),
              Strings{"falsefalse0true1"});
    // An action index out of range changes nothing either.
    RunSnippet("InputAction_SetSensitivity(-1, 9); InputAction_SetSensitivity(18, 9); InputAction_Rebind(-1, 71);");
    // The check covers all actions, not just the ends, because a bad index that was clamped or
    // wrapped would have changed one of them to 9.
    for (int i = 0; i < InputActionMap::kActionCount; ++i) {
        EXPECT_FLOAT_EQ(actions.GetAction(i).sensitivity, 1.0f) << i;
    }
}

TEST_F(InputActionBindingsTest, MovementSensitivitiesAndToggles)
{
    host.Services().inputActions = &actions;
    input.device.keys = {87, 68}; // W and D
    Frame();
    // W and D together point along (1, 1), whose length is the square root of 2. Scaled to length
    // 1, each part is about 0.7071, so diagonal movement is no faster than straight movement.
    EXPECT_EQ(RunSnippet("Vector2 m = InputAction_GetMovement(); Trace('' + (Abs(m.x - 0.70710677f) < 1e-5f) + "
                         "(Abs(m.y - 0.70710677f) < 1e-5f));"),
              Strings{"truetrue"});

    // The mouse setter writes more than one look action, but the getter reads LookUp. Changing
    // LookUp alone to 0.5 therefore changes the answer, while LookRight still holds the 2.5 set
    // before.
    EXPECT_EQ(RunSnippet("InputAction_SetMouseSensitivity(2.5f); Trace('' + InputAction_GetMouseSensitivity());"
                         "InputAction_SetSensitivity(GameAction::LookUp, 0.5f);"
                         "Trace('' + InputAction_GetMouseSensitivity());"),
              (Strings{"2.5", "0.5"}));
    EXPECT_FLOAT_EQ(actions.GetAction(static_cast<int>(GameAction::LookRight)).sensitivity, 2.5f);

    EXPECT_EQ(RunSnippet("InputAction_SetSprintToggle(true); InputAction_SetCrouchToggle(true);"
                         "Trace('' + InputAction_IsSprintToggle() + InputAction_IsCrouchToggle());"
                         "InputAction_SetSprintToggle(false); InputAction_SetCrouchToggle(false);"
                         "Trace('' + InputAction_IsSprintToggle() + InputAction_IsCrouchToggle());"),
              (Strings{"truetrue", "falsefalse"}));
    // Crouch goes back to acting on press, Sprint to being held.
    EXPECT_EQ(actions.GetAction(static_cast<int>(GameAction::Crouch)).mode, InputActionMode::Press);
    EXPECT_EQ(actions.GetAction(static_cast<int>(GameAction::Sprint)).mode, InputActionMode::Hold);
}

TEST_F(InputActionBindingsTest, RebindingAndPresets)
{
    host.Services().inputActions = &actions;
    const int jump = static_cast<int>(GameAction::Jump);
    // Jump has index 4, so the name can be read by number as well as by enum. Key G has code 71,
    // the number the checks below compare with.
    EXPECT_EQ(RunSnippet("InputAction_Rebind(GameAction::Jump, Key::G); Trace(InputAction_GetBindingName(4));"),
              Strings{"G"});
    // A code no key has changes nothing.
    RunSnippet("InputAction_Rebind(GameAction::Jump, 512); InputAction_Rebind(GameAction::Jump, -1);");
    // G is still in front, so neither 512, one past the last key, nor -1 replaced the earlier
    // binding.
    EXPECT_EQ(actions.GetAction(jump).bindings.front().code, 71);

    // On a gamepad-only action the key goes in front of its pad bindings.
    RunSnippet("InputAction_ApplyGamepadOnly();");
    // The count is copied before the rebind, because the script below changes the list it comes
    // from.
    const std::size_t padBindings = actions.GetAction(jump).bindings.size();
    EXPECT_EQ(RunSnippet("Trace(InputAction_GetBindingName(GameAction::MoveForward));"
                         "InputAction_Rebind(GameAction::Jump, Key::G); Trace(InputAction_GetBindingName(4));"),
              (Strings{"LS Up", "G"}));
    // One binding more than before means the key was inserted and the pad bindings were kept. The
    // check also guards the calls to front below.
    ASSERT_EQ(actions.GetAction(jump).bindings.size(), padBindings + 1);
    EXPECT_EQ(actions.GetAction(jump).bindings.front().type, InputBindingType::Key);
    EXPECT_EQ(actions.GetAction(jump).bindings.front().code, 71);

    // Presets start from the defaults, so the right-hand one leaves nothing of the left-hand one.
    const InputActionMap defaults;
    const int interact = static_cast<int>(GameAction::Interact);
    RunSnippet("InputAction_ApplyLeftHandOnly();");
    // Interact moves to F in the left-hand preset, so there is a visible change that the next
    // preset has to undo.
    EXPECT_EQ(RunSnippet("Trace(InputAction_GetBindingName(GameAction::Interact));"), Strings{"F"});
    RunSnippet("InputAction_ApplyRightHandOnly();");
    // This refers to the live list inside the map, so the comparison must finish before the reset
    // at the end of the test changes it.
    const auto& bindings = actions.GetAction(interact).bindings;
    const auto& expected = defaults.GetAction(interact).bindings;
    ASSERT_EQ(bindings.size(), expected.size());
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        EXPECT_EQ(bindings[i].code, expected[i].code) << i;
    }
    EXPECT_EQ(RunSnippet("Trace(InputAction_GetBindingName(GameAction::MoveForward));"
                         "InputAction_ResetDefaults(); Trace(InputAction_GetBindingName(GameAction::MoveForward));"),
              (Strings{"Up", "W"}));
}

TEST_F(InputActionBindingsTest, PollNextKeyGivesTheKeyThatWentDown)
{
    host.Services().inputActions = &actions;
    // A frame without keys comes first, so that G is up in one frame and down in the next and
    // counts as newly pressed.
    Frame();
    EXPECT_EQ(RunSnippet("Trace('' + InputAction_PollNextKey());"), Strings{"-1"});
    input.device.keys = {71};
    Frame();
    EXPECT_EQ(RunSnippet("Trace('' + (InputAction_PollNextKey() == Key::G));"), Strings{"true"});
}

} // namespace
} // namespace Orvek::Scripting
