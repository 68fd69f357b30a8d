#pragma once

#include <set>

#include "Platform/Input.h"
#include "Platform/InputDevice.h"

namespace Orvek::Testing {

/// Input hardware whose state a test scripts between polls; install it with Input::SetDevice.
class ScriptedInputDevice final : public IInputDevice {
public:
    std::set<int> keys;
    std::set<int> buttons;
    Math::Vector2 cursor{};
    bool present[4] = {};
    GamepadState pads[4];

    bool IsKeyHeld(int key) override { return keys.count(key) > 0; }
    bool IsMouseButtonHeld(int button) override { return buttons.count(button) > 0; }
    Math::Vector2 GetCursorPosition() override { return cursor; }
    bool IsGamepadPresent(int slot) override { return present[slot]; }
    bool ReadGamepad(int slot, GamepadState& outState) override
    {
        outState = pads[slot];
        return true;
    }
    void SetCursorCaptured(bool) override {}
};

/// Installs a scripted device for the test's lifetime and clears Input around it.
class ScopedScriptedInput {
public:
    ScopedScriptedInput()
    {
        Input::ResetAll();
        Input::SetDevice(&device);
        Input::Update();
    }
    ~ScopedScriptedInput()
    {
        Input::SetDevice(nullptr);
        Input::ResetAll();
    }
    ScopedScriptedInput(const ScopedScriptedInput&) = delete;
    ScopedScriptedInput& operator=(const ScopedScriptedInput&) = delete;

    ScriptedInputDevice device;
};

} // namespace Orvek::Testing
