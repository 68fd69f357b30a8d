/*
 * Exposes the raw input devices to scripts. Four enums give names to key, button and axis codes,
 * and a table then ties each Input_* declaration directly to an operation of Input, with no
 * wrapper in between. The functions are declared with plain int parameters, so a script may pass
 * an enum value or a bare number. The tables here are constant, and the device state stays in
 * Input.
 */
#include "Scripting/ScriptBindingsInput.h"

#include <angelscript.h>

#include "Platform/Input.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

namespace {

// The window library's codes, which Input takes as indices.
// clang-format off
constexpr EnumValueRow kKeys[] = {
    {"A", 65}, {"B", 66}, {"C", 67}, {"D", 68}, {"E", 69}, {"F", 70}, {"G", 71}, {"H", 72}, {"I", 73},
    {"J", 74}, {"K", 75}, {"L", 76}, {"M", 77}, {"N", 78}, {"O", 79}, {"P", 80}, {"Q", 81}, {"R", 82},
    {"S", 83}, {"T", 84}, {"U", 85}, {"V", 86}, {"W", 87}, {"X", 88}, {"Y", 89}, {"Z", 90},
    {"Num0", 48}, {"Num1", 49}, {"Num2", 50}, {"Num3", 51}, {"Num4", 52},
    {"Num5", 53}, {"Num6", 54}, {"Num7", 55}, {"Num8", 56}, {"Num9", 57},
    {"F1", 290}, {"F2", 291}, {"F3", 292}, {"F4", 293}, {"F5", 294}, {"F6", 295},
    {"F7", 296}, {"F8", 297}, {"F9", 298}, {"F10", 299}, {"F11", 300}, {"F12", 301},
    {"Space", 32}, {"Escape", 256}, {"Enter", 257}, {"Tab", 258}, {"Backspace", 259}, {"Insert", 260},
    {"Delete", 261}, {"Right", 262}, {"Left", 263}, {"Down", 264}, {"Up", 265},
    {"LeftShift", 340}, {"LeftControl", 341}, {"LeftAlt", 342},
    {"RightShift", 344}, {"RightControl", 345}, {"RightAlt", 346}, // 343 has no name
};
// clang-format on

constexpr EnumValueRow kMouseButtons[] = {{"Left", 0}, {"Right", 1}, {"Middle", 2}};

// 8 to 10 (guide and the stick clicks) have no name; scripts pass the numbers.
constexpr EnumValueRow kGamepadButtons[] = {
    {"A", 0},    {"B", 1},     {"X", 2},       {"Y", 3},          {"LeftBumper", 4}, {"RightBumper", 5},
    {"Back", 6}, {"Start", 7}, {"DPadUp", 11}, {"DPadRight", 12}, {"DPadDown", 13},  {"DPadLeft", 14},
};

// The sticks take 0 to 3 as x and y pairs, and the triggers follow at 4 and 5. These are the
// numbers Input_GetGamepadAxis takes as its first argument.
constexpr EnumValueRow kGamepadAxes[] = {{"LeftX", 0},  {"LeftY", 1},       {"RightX", 2},
                                         {"RightY", 3}, {"LeftTrigger", 4}, {"RightTrigger", 5}};

} // namespace

// Several declarations return Vector2, so the engine must already know that type:
// RegisterMathTypes has to run before this.
void RegisterInputBindings(asIScriptEngine* engine)
{
    // One label for both registration calls below, so enums and functions carry the same registrar
    // name.
    constexpr const char* kFunction = "Orvek::Scripting::RegisterInputBindings";
    // The same name has different values in different enums: Key::A is 65 but GamepadBtn::A is 0,
    // and Key::Left is 263 but MouseBtn::Left is 0.
    static const EnumRow kEnums[] = {
        ORVEK_SCRIPT_ENUM("Key", kKeys),
        ORVEK_SCRIPT_ENUM("MouseBtn", kMouseButtons),
        ORVEK_SCRIPT_ENUM("GamepadBtn", kGamepadButtons),
        ORVEK_SCRIPT_ENUM("GamepadAx", kGamepadAxes),
    };
    // A script's Key::Space converts to int on the call and reaches Input as 32.
    RegisterEnums(engine, kFunction, kEnums);

    // Input's own operations: they check every index themselves and keep no state a script could break.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("bool Input_GetKey(int)", Input::IsKeyDown),
        ORVEK_SCRIPT_ROW("bool Input_GetKeyDown(int)", Input::IsKeyPressed),
        ORVEK_SCRIPT_ROW("bool Input_GetKeyUp(int)", Input::IsKeyReleased),
        ORVEK_SCRIPT_ROW("bool Input_GetMouseButton(int)", Input::IsMouseButtonDown),
        ORVEK_SCRIPT_ROW("bool Input_GetMouseButtonDown(int)", Input::IsMouseButtonPressed),
        ORVEK_SCRIPT_ROW("bool Input_GetMouseButtonUp(int)", Input::IsMouseButtonReleased),
        ORVEK_SCRIPT_ROW("Vector2 Input_GetMousePosition()", Input::GetMousePosition),
        ORVEK_SCRIPT_ROW("Vector2 Input_GetMouseDelta()", Input::GetMouseDelta),
        ORVEK_SCRIPT_ROW("Vector2 Input_GetScrollDelta()", Input::GetScrollDelta),
        ORVEK_SCRIPT_ROW("bool Input_IsMouseCaptured()", Input::IsMouseCaptured),
        ORVEK_SCRIPT_ROW("void Input_SetMouseCaptured(bool)", Input::SetMouseCaptured),
        ORVEK_SCRIPT_ROW("bool Input_IsGamepadConnected(int)", Input::IsGamepadConnected),
        // Button (or axis) first, gamepad second, as Input takes them.
        ORVEK_SCRIPT_ROW("bool Input_GetGamepadButton(int, int)", Input::IsGamepadButtonDown),
        ORVEK_SCRIPT_ROW("bool Input_GetGamepadButtonDown(int, int)", Input::IsGamepadButtonPressed),
        ORVEK_SCRIPT_ROW("float Input_GetGamepadAxis(int, int)", Input::GetGamepadAxis),
        ORVEK_SCRIPT_ROW("Vector2 Input_GetGamepadLeftStick(int)", Input::GetGamepadLeftStick),
        ORVEK_SCRIPT_ROW("Vector2 Input_GetGamepadRightStick(int)", Input::GetGamepadRightStick),
        ORVEK_SCRIPT_ROW("float Input_GetGamepadLeftTrigger(int)", Input::GetGamepadLeftTrigger),
        ORVEK_SCRIPT_ROW("float Input_GetGamepadRightTrigger(int)", Input::GetGamepadRightTrigger),
    };
    // "Down" differs between the two sides of these rows: the script's GetKey is Input's
    // IsKeyDown, while GetKeyDown is IsKeyPressed and GetKeyUp is IsKeyReleased. The mouse and
    // gamepad rows follow the same pattern, so match rows by function, not by similar names.
    RegisterGlobalFunctions(engine, kFunction, kRows);
}

} // namespace Orvek::Scripting
