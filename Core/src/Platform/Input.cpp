/*
 * Keeps one process-wide snapshot of keyboard, mouse and gamepad input, which the query functions
 * read without asking the hardware again. Update refreshes it from the bound device: current key
 * and button states first become the previous ones, then new values are polled, so an edge is the
 * difference between two consecutive snapshots. Scrolling has no state to poll, so a GLFW callback
 * adds it up until the next Update takes it. Initialize or SetDevice has to bind a device first,
 * and Update should run once per frame, because a second call would erase the frame's edges.
 */
#include "Platform/Input.h"

#include <algorithm>
#include <cmath>
#include <memory>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "Logging/Logger.h"
#include "Platform/GLFWInputDevice.h"
#include "Platform/Window.h"

namespace Orvek {

namespace {

// Key codes outside 32 to 348 are not polled, so their entries stay false: IsKeyDown(400) passes
// the range check against 512 and still returns false.
constexpr int kFirstPolledKey = 32;
constexpr int kLastPolledKey = 348;

struct GamepadRecord {
    bool connected = false;
    bool buttons[Input::kGamepadButtonCount] = {};
    bool previousButtons[Input::kGamepadButtonCount] = {};
    float axes[Input::kGamepadAxisCount] = {};
};

struct InputState {
    IInputDevice* device = nullptr;
    bool keys[Input::kKeyCount] = {};
    bool previousKeys[Input::kKeyCount] = {};
    bool mouseButtons[Input::kMouseButtonCount] = {};
    bool previousMouseButtons[Input::kMouseButtonCount] = {};
    Math::Vector2 cursor{};
    Math::Vector2 previousCursor{};
    Math::Vector2 mouseDelta{};
    // True makes the next Update report a zero delta, since the previous cursor position is then
    // no basis for a movement.
    bool firstSample = true;
    Math::Vector2 scrollAccumulator{};
    Math::Vector2 scrollDelta{};
    bool mouseCaptured = false;
    GamepadRecord gamepads[Input::kGamepadCount];
};

InputState sInputState;
// The program's own device; a test device set through SetDevice is owned by the test.
std::unique_ptr<GLFWInputDevice> sGlfwDevice;

// The cast turns a negative index into a huge unsigned value, so one comparison covers both ends:
// -1 becomes 4294967295 and fails against 512.
bool InRange(int32_t index, int32_t count) { return static_cast<uint32_t>(index) < static_cast<uint32_t>(count); }

Math::Vector2 MakeVector(float x, float y)
{
    Math::Vector2 v{};
    v.x = x;
    v.y = y;
    return v;
}

Math::Vector2 ZeroVector() { return MakeVector(0.0f, 0.0f); }

void CursorPositionHook(GLFWwindow* window, double x, double y)
{
    (void)window;
    // Goes to the program's own device even while SetDevice has bound another one; it is null
    // until Initialize has created it.
    if (sGlfwDevice) {
        sGlfwDevice->OnCursorMoved(x, y);
    }
}

Math::Vector2 Stick(int32_t xAxis, int32_t yAxis, int32_t gamepad)
{
    const float x = Input::GetGamepadAxis(xAxis, gamepad);
    const float y = Input::GetGamepadAxis(yAxis, gamepad);
    const float length = std::sqrt(x * x + y * y);
    // Returning here also keeps the divisions below away from a zero length.
    if (length < Input::kDeadZone) {
        return ZeroVector();
    }
    // Both axes at 1 give a length of about 1.414; the scale is capped at 1, so the result is
    // about (0.707, 0.707) instead of leaving the unit circle.
    const float scale = std::min(1.0f, (length - Input::kDeadZone) / (1.0f - Input::kDeadZone));
    return MakeVector(x / length * scale, y / length * scale);
}

// Clears the previous arrays too, so a key that was held does not show up as released afterwards.
void ClearKeysAndButtons()
{
    std::fill(std::begin(sInputState.keys), std::end(sInputState.keys), false);
    std::fill(std::begin(sInputState.previousKeys), std::end(sInputState.previousKeys), false);
    std::fill(std::begin(sInputState.mouseButtons), std::end(sInputState.mouseButtons), false);
    std::fill(std::begin(sInputState.previousMouseButtons), std::end(sInputState.previousMouseButtons), false);
}

} // namespace

void Input::Initialize(Window* window)
{
    if (!window) {
        ORVEK_LOG_ERROR(CORE, "Input::Initialize called with null window");
        return;
    }
    // Happens before the handle check, so a window without a handle also loses the held keys while
    // the device bound earlier stays.
    ClearKeysAndButtons();
    GLFWwindow* handle = window->GetNativeWindow();
    if (!handle) {
        ORVEK_LOG_ERROR(CORE, "Failed to get GLFW window handle for input");
        return;
    }
    sGlfwDevice = std::make_unique<GLFWInputDevice>(handle);
    sInputState.device = sGlfwDevice.get();
    sInputState.cursor = sInputState.device->GetCursorPosition();
    sInputState.previousCursor = sInputState.cursor;
    sInputState.firstSample = true;
    glfwSetScrollCallback(handle, ScrollCallback);
    glfwSetCursorPosCallback(handle, CursorPositionHook);
    ORVEK_LOG_INFO(CORE, "Input system initialized");
}

void Input::SetDevice(IInputDevice* device)
{
    sInputState.device = device;
    if (device) {
        sInputState.cursor = device->GetCursorPosition();
        sInputState.previousCursor = sInputState.cursor;
        sInputState.firstSample = true;
    }
}

void Input::Update()
{
    // Copied before the null check, so without a device a held key stops counting as pressed or
    // released on the next Update rather than repeating its edge.
    std::copy(std::begin(sInputState.keys), std::end(sInputState.keys), std::begin(sInputState.previousKeys));
    std::copy(std::begin(sInputState.mouseButtons), std::end(sInputState.mouseButtons),
              std::begin(sInputState.previousMouseButtons));
    IInputDevice* device = sInputState.device;
    if (!device) {
        return;
    }

    for (int key = kFirstPolledKey; key <= kLastPolledKey; ++key) {
        sInputState.keys[key] = device->IsKeyHeld(key);
    }
    for (int button = 0; button < kMouseButtonCount; ++button) {
        sInputState.mouseButtons[button] = device->IsMouseButtonHeld(button);
    }

    sInputState.cursor = device->GetCursorPosition();
    if (sInputState.firstSample) {
        sInputState.firstSample = false;
        sInputState.mouseDelta = ZeroVector();
    } else {
        sInputState.mouseDelta = MakeVector(sInputState.cursor.x - sInputState.previousCursor.x,
                                            sInputState.cursor.y - sInputState.previousCursor.y);
    }
    sInputState.previousCursor = sInputState.cursor;

    // Two callbacks of 1.0 since the last Update give a delta of 2.0; clearing the sum makes a
    // frame without scrolling report 0.
    sInputState.scrollDelta = sInputState.scrollAccumulator;
    sInputState.scrollAccumulator = ZeroVector();

    for (int slot = 0; slot < kGamepadCount; ++slot) {
        GamepadRecord& pad = sInputState.gamepads[slot];
        std::copy(std::begin(pad.buttons), std::end(pad.buttons), std::begin(pad.previousButtons));
        if (device->IsGamepadPresent(slot)) {
            pad.connected = true;
            GamepadState state;
            // An unreadable state keeps last frame's buttons and axes.
            if (device->ReadGamepad(slot, state)) {
                std::copy(std::begin(state.buttons), std::end(state.buttons), std::begin(pad.buttons));
                std::copy(std::begin(state.axes), std::end(state.axes), std::begin(pad.axes));
            }
        } else {
            // Without the clearing, a button held while the pad was unplugged would stay down.
            pad.connected = false;
            std::fill(std::begin(pad.buttons), std::end(pad.buttons), false);
            std::fill(std::begin(pad.axes), std::end(pad.axes), 0.0f);
        }
    }
}

void Input::ResetAll()
{
    // A key still physically held reads as newly pressed at the next Update, because both of its
    // entries are cleared here. Cursor position and pad connection are left as they were.
    ClearKeysAndButtons();
    sInputState.firstSample = true;
    sInputState.mouseDelta = ZeroVector();
    sInputState.scrollDelta = ZeroVector();
    sInputState.scrollAccumulator = ZeroVector();
    for (GamepadRecord& pad : sInputState.gamepads) {
        std::fill(std::begin(pad.buttons), std::end(pad.buttons), false);
        std::fill(std::begin(pad.previousButtons), std::end(pad.previousButtons), false);
        std::fill(std::begin(pad.axes), std::end(pad.axes), 0.0f);
    }
}

bool Input::IsKeyDown(int32_t key) { return InRange(key, kKeyCount) && sInputState.keys[key]; }

bool Input::IsKeyPressed(int32_t key)
{
    // A key polled as up, down, down over three updates is pressed only after the second, while
    // IsKeyDown holds for the last two.
    return InRange(key, kKeyCount) && sInputState.keys[key] && !sInputState.previousKeys[key];
}

bool Input::IsKeyReleased(int32_t key)
{
    return InRange(key, kKeyCount) && !sInputState.keys[key] && sInputState.previousKeys[key];
}

bool Input::IsMouseButtonDown(int32_t button)
{
    return InRange(button, kMouseButtonCount) && sInputState.mouseButtons[button];
}

bool Input::IsMouseButtonPressed(int32_t button)
{
    return InRange(button, kMouseButtonCount) && sInputState.mouseButtons[button] &&
           !sInputState.previousMouseButtons[button];
}

bool Input::IsMouseButtonReleased(int32_t button)
{
    return InRange(button, kMouseButtonCount) && !sInputState.mouseButtons[button] &&
           sInputState.previousMouseButtons[button];
}

Math::Vector2 Input::GetMousePosition() { return sInputState.cursor; }

Math::Vector2 Input::GetMouseDelta() { return sInputState.mouseDelta; }

Math::Vector2 Input::GetScrollDelta() { return sInputState.scrollDelta; }

bool Input::IsMouseCaptured() { return sInputState.mouseCaptured; }

void Input::SetMouseCaptured(bool captured)
{
    sInputState.mouseCaptured = captured;
    if (!sInputState.device) {
        return;
    }
    sInputState.device->SetCursorCaptured(captured);
    if (captured) {
        // Changing the cursor mode can move the reported position, so the jump is kept out of the
        // look movement.
        sInputState.firstSample = true;
    }
}

bool Input::IsGamepadConnected(int32_t gamepad)
{
    return InRange(gamepad, kGamepadCount) && sInputState.gamepads[gamepad].connected;
}

bool Input::IsGamepadButtonDown(int32_t button, int32_t gamepad)
{
    return InRange(button, kGamepadButtonCount) && InRange(gamepad, kGamepadCount) &&
           sInputState.gamepads[gamepad].buttons[button];
}

bool Input::IsGamepadButtonPressed(int32_t button, int32_t gamepad)
{
    if (!InRange(button, kGamepadButtonCount) || !InRange(gamepad, kGamepadCount)) {
        return false;
    }
    const GamepadRecord& pad = sInputState.gamepads[gamepad];
    return pad.buttons[button] && !pad.previousButtons[button];
}

float Input::GetGamepadAxis(int32_t axis, int32_t gamepad)
{
    if (!InRange(axis, kGamepadAxisCount) || !InRange(gamepad, kGamepadCount)) {
        return 0.0f;
    }
    const float value = sInputState.gamepads[gamepad].axes[axis];
    const float magnitude = std::fabs(value);
    if (magnitude < kDeadZone) {
        return 0.0f;
    }
    // Rescaling makes the value grow from 0 at the edge of the dead zone instead of jumping to
    // 0.15: a raw 0.575 gives 0.425 / 0.85 = 0.5.
    const float scaled = (magnitude - kDeadZone) / (1.0f - kDeadZone);
    return value > 0.0f ? scaled : -scaled;
}

Math::Vector2 Input::GetGamepadLeftStick(int32_t gamepad) { return Stick(0, 1, gamepad); }

Math::Vector2 Input::GetGamepadRightStick(int32_t gamepad) { return Stick(2, 3, gamepad); }

// Maps the axis range -1 to 1 onto 0 to 1: a raw -1 gives 0, and a raw 0.575 becomes 0.5 and then
// 0.75.
float Input::GetGamepadLeftTrigger(int32_t gamepad) { return (GetGamepadAxis(4, gamepad) + 1.0f) * 0.5f; }

float Input::GetGamepadRightTrigger(int32_t gamepad) { return (GetGamepadAxis(5, gamepad) + 1.0f) * 0.5f; }

void Input::ScrollCallback(GLFWwindow* window, double xOffset, double yOffset)
{
    (void)window;
    sInputState.scrollAccumulator.x += static_cast<float>(xOffset);
    sInputState.scrollAccumulator.y += static_cast<float>(yOffset);
}

} // namespace Orvek
