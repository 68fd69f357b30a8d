/*
 * Maps keys, mouse buttons and gamepad controls to a fixed list of game actions and works out each
 * action's state once a frame. Update polls every action's bindings through Input, combines them
 * and stores the results in per-action arrays, which GetMovement reads afterwards. Toggle actions
 * keep a latch between frames, so changing a mode or loading defaults has to clear it. The presets
 * start from LoadDefaults and then change binding lists, while the naming functions turn bindings
 * into text for display.
 */
#include "Input/InputActionMap.h"

#include <cmath>
#include <cstdio>

#include "Platform/Input.h"

namespace Orvek::InputSystem {

namespace {

struct ActionDefaults {
    const char* name;
    InputActionMode mode;
};

// Rows stand in GameAction order, because LoadDefaults casts the row index to the action.
// GetActionCategory depends on the same order, so inserting a row means changing its ranges too.
constexpr ActionDefaults kDefaults[InputActionMap::kActionCount] = {
    {"Move Forward", InputActionMode::Hold},    {"Move Back", InputActionMode::Hold},
    {"Move Left", InputActionMode::Hold},       {"Move Right", InputActionMode::Hold},
    {"Jump", InputActionMode::Press},           {"Sprint", InputActionMode::Hold},
    {"Crouch", InputActionMode::Press},         {"Dash", InputActionMode::Press},
    {"Interact", InputActionMode::Press},       {"Attack", InputActionMode::Press},
    {"Block", InputActionMode::Hold},           {"Pause", InputActionMode::Press},
    {"Look Up", InputActionMode::Hold},         {"Look Down", InputActionMode::Hold},
    {"Look Left", InputActionMode::Hold},       {"Look Right", InputActionMode::Hold},
    {"Camera Zoom In", InputActionMode::Press}, {"Camera Zoom Out", InputActionMode::Press},
};

constexpr int32_t kFirstGamepad = 0;
constexpr int32_t kLastGamepad = Input::kGamepadCount - 1;

// The threshold and direction matter only to axis bindings; the other kinds carry the values as
// filler.
InputBinding Key(int32_t code) { return {InputBindingType::Key, code, 0.5f, true}; }
InputBinding Mouse(int32_t button) { return {InputBindingType::MouseButton, button, 0.5f, true}; }
InputBinding Button(int32_t button) { return {InputBindingType::GamepadButton, button, 0.5f, true}; }
InputBinding Axis(int32_t axis, bool positive, float threshold = 0.5f)
{
    return {InputBindingType::GamepadAxis, axis, threshold, positive};
}

bool IsGamepadBinding(const InputBinding& binding)
{
    return binding.type == InputBindingType::GamepadButton || binding.type == InputBindingType::GamepadAxis;
}

const char* GamepadBindingName(const InputBinding& binding)
{
    return binding.type == InputBindingType::GamepadButton
               ? InputActionMap::GamepadButtonName(binding.code)
               : InputActionMap::GamepadAxisName(binding.code, binding.positive);
}

// State of one binding at this moment. A gamepad binding names no pad, so it is held when any
// connected pad holds it.
bool BindingHeld(const InputBinding& binding)
{
    switch (binding.type) {
    case InputBindingType::Key: return Input::IsKeyDown(binding.code);
    case InputBindingType::MouseButton: return Input::IsMouseButtonDown(binding.code);
    case InputBindingType::GamepadButton:
        for (int32_t pad = kFirstGamepad; pad <= kLastGamepad; ++pad) {
            if (Input::IsGamepadConnected(pad) && Input::IsGamepadButtonDown(binding.code, pad)) {
                return true;
            }
        }
        return false;
    case InputBindingType::GamepadAxis:
        for (int32_t pad = kFirstGamepad; pad <= kLastGamepad; ++pad) {
            if (!Input::IsGamepadConnected(pad)) {
                continue;
            }
            const float v = Input::GetGamepadAxis(binding.code, pad);
            // The comparison is strict and mirrored for the negative direction: with a threshold
            // of 0.5, a negative binding is held at -0.6 but not at -0.5.
            if (binding.positive ? v > binding.threshold : v < -binding.threshold) {
                return true;
            }
        }
        return false;
    }
    return false;
}

// Reports the frame on which a key or button goes down. Axis bindings take part through
// BindingHeld alone.
bool BindingPressed(const InputBinding& binding)
{
    switch (binding.type) {
    case InputBindingType::Key: return Input::IsKeyPressed(binding.code);
    case InputBindingType::MouseButton: return Input::IsMouseButtonPressed(binding.code);
    case InputBindingType::GamepadButton:
        for (int32_t pad = kFirstGamepad; pad <= kLastGamepad; ++pad) {
            if (Input::IsGamepadConnected(pad) && Input::IsGamepadButtonPressed(binding.code, pad)) {
                return true;
            }
        }
        return false;
    case InputBindingType::GamepadAxis: return false;
    }
    return false;
}

bool BindingReleased(const InputBinding& binding)
{
    switch (binding.type) {
    case InputBindingType::Key: return Input::IsKeyReleased(binding.code);
    case InputBindingType::MouseButton: return Input::IsMouseButtonReleased(binding.code);
    default: return false; // gamepads report no release edges
    }
}

bool IndexValid(int32_t index) { return index >= 0 && index < InputActionMap::kActionCount; }

} // namespace

// Bindings and modes are in place from construction, so Update can run without a separate setup
// call.
InputActionMap::InputActionMap() { LoadDefaults(); }

// Run this once a frame, after Input has been brought up to date: a second call while the same
// press is still reported would flip a Toggle latch back.
void InputActionMap::Update()
{
    for (int32_t i = 0; i < kActionCount; ++i) {
        bool held = false;
        bool pressedNow = false;
        bool releasedNow = false;
        for (const InputBinding& binding : actions[i].bindings) {
            // Bindings are alternatives, so one is enough; once a flag is set, the remaining
            // bindings are not asked for it. An action without bindings stays inactive.
            held = held || BindingHeld(binding);
            pressedNow = pressedNow || BindingPressed(binding);
            releasedNow = releasedNow || BindingReleased(binding);
        }
        switch (actions[i].mode) {
        case InputActionMode::Hold:
        case InputActionMode::Press:
        // These modes share the three state flags and differ only in which of them drives value.
        // Press therefore gives 1 only on the frame of the press, while down stays true as long as
        // the key is held.
        case InputActionMode::Release: {
            down[i] = held;
            pressed[i] = pressedNow;
            released[i] = releasedNow;
            const bool active = actions[i].mode == InputActionMode::Hold    ? held
                                : actions[i].mode == InputActionMode::Press ? pressedNow
                                                                            : releasedNow;
            value[i] = active ? 1.0f : 0.0f;
            break;
        }
        case InputActionMode::Toggle:
            // The first press turns the latch on and reports pressed; the second turns it off and
            // reports released. Letting go of the key changes nothing, so held and releasedNow are
            // ignored in this mode.
            if (pressedNow) {
                toggleLatch[i] = !toggleLatch[i];
                down[i] = toggleLatch[i];
                pressed[i] = toggleLatch[i];
                released[i] = !toggleLatch[i];
            } else {
                down[i] = toggleLatch[i];
                pressed[i] = false;
                released[i] = false;
            }
            value[i] = toggleLatch[i] ? 1.0f : 0.0f;
            break;
        }
    }
}

// Built from the down flags, so a stick past its threshold counts as fully pushed and opposite
// directions cancel out.
Math::Vector2 InputActionMap::GetMovement() const
{
    const auto flag = [this](GameAction action) { return down[static_cast<int32_t>(action)] ? 1.0f : 0.0f; };
    float y = flag(GameAction::MoveForward) - flag(GameAction::MoveBack);
    float x = flag(GameAction::MoveRight) - flag(GameAction::MoveLeft);
    const float length = std::sqrt(x * x + y * y);
    // Forward and right together give (1, 1) with length 1.414, which becomes about (0.707,
    // 0.707). The test also keeps the zero vector away from the division.
    if (length > 1.0f) {
        x /= length;
        y /= length;
    }
    return {x, y};
}

float InputActionMap::GetMouseSensitivity() const
{
    // LookUp stands for the group, because SetMouseSensitivity writes the same value to all four
    // look actions.
    return actions[static_cast<int32_t>(GameAction::LookUp)].sensitivity;
}

void InputActionMap::SetMouseSensitivity(float sensitivity)
{
    for (GameAction action : {GameAction::LookUp, GameAction::LookDown, GameAction::LookLeft, GameAction::LookRight}) {
        actions[static_cast<int32_t>(action)].sensitivity = sensitivity;
    }
}

bool InputActionMap::IsSprintToggle() const
{
    return actions[static_cast<int32_t>(GameAction::Sprint)].mode == InputActionMode::Toggle;
}

void InputActionMap::SetSprintToggle(bool toggle)
{
    const auto index = static_cast<int32_t>(GameAction::Sprint);
    // Switching the toggle off returns to Hold, the mode Sprint has in kDefaults.
    actions[index].mode = toggle ? InputActionMode::Toggle : InputActionMode::Hold;
    // A latch left on would make the action active again as soon as Toggle mode came back.
    toggleLatch[index] = false;
}

bool InputActionMap::IsCrouchToggle() const
{
    return actions[static_cast<int32_t>(GameAction::Crouch)].mode == InputActionMode::Toggle;
}

void InputActionMap::SetCrouchToggle(bool toggle)
{
    const auto index = static_cast<int32_t>(GameAction::Crouch);
    // Crouch goes back to Press, not Hold as Sprint does, matching its row in kDefaults.
    actions[index].mode = toggle ? InputActionMode::Toggle : InputActionMode::Press;
    toggleLatch[index] = false;
}

// Groups by position in the action list: Move Forward to Dash give 0, Interact to Pause 1, the
// look and zoom actions 2. An index outside the list gives 3.
int32_t InputActionMap::GetActionCategory(int32_t index)
{
    if (index >= 0 && index <= 7) {
        return 0;
    }
    if (index >= 8 && index <= 11) {
        return 1;
    }
    if (index >= 12 && index <= 17) {
        return 2;
    }
    return 3;
}

const char* InputActionMap::GetActionName(int32_t index) { return IndexValid(index) ? kDefaults[index].name : ""; }

// Returns an empty string for an invalid index, but "None" for a valid action without bindings.
const char* InputActionMap::GetBindingName(int32_t index) const
{
    if (!IndexValid(index)) {
        return "";
    }
    const std::vector<InputBinding>& bindings = actions[index].bindings;
    // Two passes make a key or mouse name win even when a gamepad binding stands earlier in the
    // list. Look Up has only an axis by default, so it falls through to "RS Up".
    for (const InputBinding& binding : bindings) {
        if (binding.type == InputBindingType::Key) {
            return KeyName(binding.code);
        }
        if (binding.type == InputBindingType::MouseButton) {
            return MouseButtonName(binding.code);
        }
    }
    for (const InputBinding& binding : bindings) {
        if (IsGamepadBinding(binding)) {
            return GamepadBindingName(binding);
        }
    }
    return "None";
}

// Gives an empty string both for an invalid index and for an action without a gamepad binding, so
// callers cannot tell the two apart.
const char* InputActionMap::GetGamepadBindingName(int32_t index) const
{
    if (!IndexValid(index)) {
        return "";
    }
    for (const InputBinding& binding : actions[index].bindings) {
        if (IsGamepadBinding(binding)) {
            return GamepadBindingName(binding);
        }
    }
    return "";
}

const char* InputActionMap::KeyName(int32_t code)
{
    // Shared by all calls: a name built here lasts only until the next one is built, so two such
    // pointers held together show the same text. The fixed names are literals and are not
    // affected.
    static char buffer[32];
    if (code == 32) {
        return "Space";
    }
    // In these two ranges the code equals the ASCII character, so 87 becomes "W" and 57 becomes
    // "9".
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
        buffer[0] = static_cast<char>(code);
        buffer[1] = '\0';
        return buffer;
    }
    if (code >= 290 && code <= 301) {
        // 290 gives "F1" and 301 gives "F12".
        std::snprintf(buffer, sizeof(buffer), "F%d", code - 289);
        return buffer;
    }
    if (code >= 320 && code <= 329) {
        // 320 gives "KP0" and 329 gives "KP9".
        std::snprintf(buffer, sizeof(buffer), "KP%d", code - 320);
        return buffer;
    }
    switch (code) {
    case 256: return "Escape";
    case 257: return "Enter";
    case 258: return "Tab";
    case 259: return "Backspace";
    case 261: return "Delete";
    case 262: return "Right";
    case 263: return "Left";
    case 264: return "Down";
    case 265: return "Up";
    case 340: return "L.Shift";
    case 341: return "L.Ctrl";
    case 342: return "L.Alt";
    case 344: return "R.Shift";
    case 345: return "R.Ctrl";
    case 346: return "R.Alt";
    default: std::snprintf(buffer, sizeof(buffer), "Key %d", code); return buffer;
    }
}

const char* InputActionMap::GamepadButtonName(int32_t code)
{
    static constexpr const char* kNames[] = {"A",     "B",  "X",  "Y",    "LB",      "RB",     "Back",  "Start",
                                             "Guide", "LS", "RS", "D-Up", "D-Right", "D-Down", "D-Left"};
    // The bound 15 is the table's length and must change together with it.
    return code >= 0 && code < 15 ? kNames[code] : "?";
}

// On the sticks' vertical axes positive means down, which is why Move Forward is bound to axis 1
// in the negative direction. The triggers have one name for either sign.
const char* InputActionMap::GamepadAxisName(int32_t code, bool positive)
{
    switch (code) {
    case 0: return positive ? "LS Right" : "LS Left";
    case 1: return positive ? "LS Down" : "LS Up";
    case 2: return positive ? "RS Right" : "RS Left";
    case 3: return positive ? "RS Down" : "RS Up";
    case 4: return "LT";
    case 5: return "RT";
    default: return "?";
    }
}

const char* InputActionMap::MouseButtonName(int32_t button)
{
    // Separate from KeyName's buffer, so formatting a key name does not overwrite a mouse button's
    // name.
    static char buffer[32];
    switch (button) {
    case 0: return "LMB";
    case 1: return "RMB";
    case 2: return "MMB";
    default: std::snprintf(buffer, sizeof(buffer), "Mouse %d", button); return buffer;
    }
}

// Drops every rebind, mode choice and sensitivity. The state arrays other than the latch keep
// their last values until the next Update.
void InputActionMap::LoadDefaults()
{
    for (int32_t i = 0; i < kActionCount; ++i) {
        actions[i].action = static_cast<GameAction>(i);
        actions[i].mode = kDefaults[i].mode;
        actions[i].bindings.clear();
        actions[i].sensitivity = 1.0f;
        toggleLatch[i] = false;
    }
    // The codes are those the naming functions spell out: 87 is W, 265 is Up and button 0 is A.
    // One control may serve several actions, as 340 does for Sprint and Dash, because Update
    // evaluates each action on its own.
    const auto set = [this](GameAction action, std::vector<InputBinding> bindings) {
        actions[static_cast<int32_t>(action)].bindings = std::move(bindings);
    };
    set(GameAction::MoveForward, {Key(87), Key(265), Axis(1, false)});
    set(GameAction::MoveBack, {Key(83), Key(264), Axis(1, true)});
    set(GameAction::MoveLeft, {Key(65), Key(263), Axis(0, false)});
    set(GameAction::MoveRight, {Key(68), Key(262), Axis(0, true)});
    set(GameAction::Jump, {Key(32), Button(0)});
    set(GameAction::Sprint, {Key(340), Key(344), Button(9), Button(4)});
    set(GameAction::Crouch, {Key(341), Key(67), Button(1)});
    set(GameAction::Dash, {Key(340), Key(69), Button(5)});
    set(GameAction::Interact, {Key(69), Button(2)});
    set(GameAction::Attack, {Mouse(0), Axis(5, true, 0.3f)});
    set(GameAction::Block, {Mouse(1), Axis(4, true, 0.3f)});
    set(GameAction::Pause, {Key(256), Button(7)});
    set(GameAction::LookUp, {Axis(3, false)});
    set(GameAction::LookDown, {Axis(3, true)});
    set(GameAction::LookLeft, {Axis(2, false)});
    set(GameAction::LookRight, {Axis(2, true)});
    set(GameAction::CameraZoomIn, {Button(11)});
    set(GameAction::CameraZoomOut, {Button(13)});
}

// Filters the defaults and keeps their order. Each action has at least one gamepad binding there,
// so none ends up without a control.
void InputActionMap::ApplyGamepadOnly()
{
    LoadDefaults();
    for (InputAction& action : actions) {
        std::vector<InputBinding> kept;
        for (const InputBinding& binding : action.bindings) {
            if (IsGamepadBinding(binding)) {
                kept.push_back(binding);
            }
        }
        action.bindings = std::move(kept);
    }
}

void InputActionMap::ApplyLeftHandOnly()
{
    LoadDefaults();
    // The assignment replaces the whole list: Interact now answers to F and R, and no longer to E
    // or the gamepad's X button.
    actions[static_cast<int32_t>(GameAction::Interact)].bindings = {Key(70), Key(82)};
}

// Moves walking, jumping and sprinting to the arrow keys, the keypad and the right-hand modifiers,
// as in Up or KP8 for forward. These six lists are replaced whole, gamepad entries included; the
// other actions keep their defaults.
void InputActionMap::ApplyRightHandOnly()
{
    LoadDefaults();
    const auto set = [this](GameAction action, std::vector<InputBinding> bindings) {
        actions[static_cast<int32_t>(action)].bindings = std::move(bindings);
    };
    set(GameAction::MoveForward, {Key(265), Key(328)});
    set(GameAction::MoveBack, {Key(264), Key(322)});
    set(GameAction::MoveLeft, {Key(263), Key(324)});
    set(GameAction::MoveRight, {Key(262), Key(326)});
    set(GameAction::Jump, {Key(320), Key(345)});
    set(GameAction::Sprint, {Key(344)});
}

// Meant to be polled while waiting for a new key: it returns -1 until one is pressed. When several
// go down in the same frame, the lowest code wins.
int32_t InputActionMap::PollNextKey()
{
    for (int32_t code = 0; code < Input::kKeyCount; ++code) {
        if (Input::IsKeyPressed(code)) {
            return code;
        }
    }
    return -1;
}

void InputActionMap::Rebind(int32_t index, int32_t keyCode)
{
    if (!IndexValid(index)) {
        return;
    }
    std::vector<InputBinding>& bindings = actions[index].bindings;
    for (InputBinding& binding : bindings) {
        if (binding.type == InputBindingType::Key) {
            // Only the first key changes: rebinding the default Move Forward to 84 turns W into T
            // and leaves Up and the stick in place. Other actions using the same key are not
            // touched.
            binding.code = keyCode;
            return;
        }
    }
    // Reached when the action has no key, as with Attack and its mouse button by default. In
    // front, the new key is also the one GetBindingName shows.
    bindings.insert(bindings.begin(), Key(keyCode));
}

} // namespace Orvek::InputSystem
