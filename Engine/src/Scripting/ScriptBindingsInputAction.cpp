/*
 * Gives scripts the player's game actions: querying them, rebinding keys, adjusting sensitivity
 * and toggles, and applying presets. Each call fetches the action map from the active script
 * services, so a change of that service takes effect on the next call. Functions that take an
 * action index go through one lookup, which yields null for a bad index as well as for an absent
 * map; the others test the service themselves. Without a map, setters do nothing and getters
 * return a neutral fallback. Registration adds the GameAction enum first and the functions after
 * it.
 */
#include <angelscript.h>

#include <cstdint>
#include <string>

#include "Input/InputActionMap.h"
#include "Platform/Input.h"
#include "Scripting/ScriptBindingsInput.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using InputSystem::IInputActionControl;
using InputSystem::InputActionMap;
using Math::Vector2;

/// The map when the index names one of its actions. Compared unsigned, so -1 is refused like 18.
IInputActionControl* ActionsFor(int32_t index)
{
    // One null covers both a bad index and a missing map. Callers therefore need a single test,
    // and an index outside the range is never forwarded to the map.
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(InputActionMap::kActionCount)
               ? ActiveScriptServices().inputActions
               : nullptr;
}

bool InputAction_IsDown(int32_t action)
{
    const IInputActionControl* map = ActionsFor(action);
    // The && stops before the call when there is no map, so an invalid action simply reads as not
    // down.
    return map != nullptr && map->IsActionDown(action);
}
bool InputAction_IsPressed(int32_t action)
{
    const IInputActionControl* map = ActionsFor(action);
    return map != nullptr && map->IsActionPressed(action);
}
bool InputAction_IsReleased(int32_t action)
{
    const IInputActionControl* map = ActionsFor(action);
    return map != nullptr && map->IsActionReleased(action);
}
float InputAction_GetValue(int32_t action)
{
    const IInputActionControl* map = ActionsFor(action);
    // A script cannot tell this fallback from a valid action whose value happens to be 0.
    return map != nullptr ? map->GetActionValue(action) : 0.0f;
}
Vector2 InputAction_GetMovement()
{
    const ScriptServices& services = ActiveScriptServices();
    // No index is involved, so only the service is tested; the fallback is a default-constructed
    // Vector2.
    return services.inputActions != nullptr ? services.inputActions->GetMovement() : Vector2{};
}
void InputAction_SetSensitivity(int32_t action, float sensitivity)
{
    if (IInputActionControl* map = ActionsFor(action)) {
        // The index has been checked by now, but the sensitivity is passed on as given, with no
        // range applied here.
        map->SetSensitivity(action, sensitivity);
    }
}
float InputAction_GetMouseSensitivity()
{
    const ScriptServices& services = ActiveScriptServices();
    // The fallback is 1 and not 0, so a script that multiplies look input by it leaves that input
    // unscaled instead of cancelling it.
    return services.inputActions != nullptr ? services.inputActions->GetMouseSensitivity() : 1.0f;
}
void InputAction_SetMouseSensitivity(float sensitivity)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.inputActions != nullptr) {
        services.inputActions->SetMouseSensitivity(sensitivity);
    }
}
bool InputAction_IsSprintToggle()
{
    const ScriptServices& services = ActiveScriptServices();
    // False means either hold-to-sprint or no map.
    return services.inputActions != nullptr && services.inputActions->IsSprintToggle();
}
void InputAction_SetSprintToggle(bool toggle)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.inputActions != nullptr) {
        services.inputActions->SetSprintToggle(toggle);
    }
}
bool InputAction_IsCrouchToggle()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.inputActions != nullptr && services.inputActions->IsCrouchToggle();
}
void InputAction_SetCrouchToggle(bool toggle)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.inputActions != nullptr) {
        services.inputActions->SetCrouchToggle(toggle);
    }
}
void InputAction_Rebind(int32_t action, int32_t keyCode)
{
    // A code no key has would leave the action without a usable key.
    IInputActionControl* map = ActionsFor(action);
    // The key code is compared unsigned like the action index, so -1 is refused. In that case
    // Rebind is not called and the old binding stays.
    if (map != nullptr && static_cast<uint32_t>(keyCode) < static_cast<uint32_t>(Input::kKeyCount)) {
        map->Rebind(action, keyCode);
    }
}
int32_t InputAction_PollNextKey()
{
    // The poll is called on the class, not on the service's object; the service is tested only so
    // that scripts without a map get -1. InputAction_Rebind refuses -1, so a script may pass this
    // result straight on.
    return ActiveScriptServices().inputActions != nullptr ? InputActionMap::PollNextKey() : -1;
}
int32_t InputAction_GetCount()
{
    const ScriptServices& services = ActiveScriptServices();
    // 0 without a map makes a script's loop over the actions run zero times.
    return services.inputActions != nullptr ? services.inputActions->GetActionCount() : 0;
}
std::string InputAction_GetName(int32_t index)
{
    // The name comes from the class and needs no map object. It is still withheld when there is no
    // map, in step with InputAction_GetCount returning 0.
    return ActionsFor(index) != nullptr ? std::string(InputActionMap::GetActionName(index)) : std::string();
}
std::string InputAction_GetBindingName(int32_t index)
{
    // The map's text lives only until its next call: the script gets its own copy.
    const IInputActionControl* map = ActionsFor(index);
    return map != nullptr ? std::string(map->GetBindingName(index)) : std::string();
}
void InputAction_ApplyLeftHandOnly()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.inputActions != nullptr) {
        services.inputActions->ApplyLeftHandOnly();
    }
}
void InputAction_ApplyRightHandOnly()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.inputActions != nullptr) {
        services.inputActions->ApplyRightHandOnly();
    }
}
void InputAction_ApplyGamepadOnly()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.inputActions != nullptr) {
        services.inputActions->ApplyGamepadOnly();
    }
}
void InputAction_ResetDefaults()
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.inputActions != nullptr) {
        // The script's "reset" is the map's LoadDefaults, called on the live map.
        services.inputActions->LoadDefaults();
    }
}

// The values are the indices that ActionsFor checks, running from 0 to 17 without a gap. They are
// written out by hand, so a change to the map's action order or count has to be repeated here;
// otherwise GameAction::Jump would still send 4 while the map's Jump had moved.
constexpr EnumValueRow kGameActions[] = {
    {"MoveForward", 0}, {"MoveBack", 1},      {"MoveLeft", 2},       {"MoveRight", 3}, {"Jump", 4},
    {"Sprint", 5},      {"Crouch", 6},        {"Dash", 7},           {"Interact", 8},  {"Attack", 9},
    {"Block", 10},      {"Pause", 11},        {"LookUp", 12},        {"LookDown", 13}, {"LookLeft", 14},
    {"LookRight", 15},  {"CameraZoomIn", 16}, {"CameraZoomOut", 17},
};

} // namespace

void RegisterInputActionBindings(asIScriptEngine* engine)
{
    constexpr const char* kFunction = "Orvek::Scripting::RegisterInputActionBindings";
    static const EnumRow kEnums[] = {ORVEK_SCRIPT_ENUM("GameAction", kGameActions)};
    // The functions below take int, so GameAction::Dash arrives in them as 7.
    RegisterEnums(engine, kFunction, kEnums);

    // Because the parameters are int, scripts can also count from 0 up to InputAction_GetCount()
    // and ask for each name. Vector2 and string appear in the declarations and must be registered
    // with the engine beforehand.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("bool InputAction_IsDown(int action)", InputAction_IsDown),
        ORVEK_SCRIPT_ROW("bool InputAction_IsPressed(int action)", InputAction_IsPressed),
        ORVEK_SCRIPT_ROW("bool InputAction_IsReleased(int action)", InputAction_IsReleased),
        ORVEK_SCRIPT_ROW("float InputAction_GetValue(int action)", InputAction_GetValue),
        ORVEK_SCRIPT_ROW("Vector2 InputAction_GetMovement()", InputAction_GetMovement),
        ORVEK_SCRIPT_ROW("void InputAction_SetSensitivity(int action, float sensitivity)", InputAction_SetSensitivity),
        ORVEK_SCRIPT_ROW("float InputAction_GetMouseSensitivity()", InputAction_GetMouseSensitivity),
        ORVEK_SCRIPT_ROW("void InputAction_SetMouseSensitivity(float sens)", InputAction_SetMouseSensitivity),
        ORVEK_SCRIPT_ROW("bool InputAction_IsSprintToggle()", InputAction_IsSprintToggle),
        ORVEK_SCRIPT_ROW("void InputAction_SetSprintToggle(bool toggle)", InputAction_SetSprintToggle),
        ORVEK_SCRIPT_ROW("bool InputAction_IsCrouchToggle()", InputAction_IsCrouchToggle),
        ORVEK_SCRIPT_ROW("void InputAction_SetCrouchToggle(bool toggle)", InputAction_SetCrouchToggle),
        ORVEK_SCRIPT_ROW("void InputAction_Rebind(int actionIndex, int keyCode)", InputAction_Rebind),
        ORVEK_SCRIPT_ROW("int InputAction_PollNextKey()", InputAction_PollNextKey),
        ORVEK_SCRIPT_ROW("int InputAction_GetCount()", InputAction_GetCount),
        ORVEK_SCRIPT_ROW("string InputAction_GetName(int index)", InputAction_GetName),
        ORVEK_SCRIPT_ROW("string InputAction_GetBindingName(int index)", InputAction_GetBindingName),
        ORVEK_SCRIPT_ROW("void InputAction_ApplyLeftHandOnly()", InputAction_ApplyLeftHandOnly),
        ORVEK_SCRIPT_ROW("void InputAction_ApplyRightHandOnly()", InputAction_ApplyRightHandOnly),
        ORVEK_SCRIPT_ROW("void InputAction_ApplyGamepadOnly()", InputAction_ApplyGamepadOnly),
        ORVEK_SCRIPT_ROW("void InputAction_ResetDefaults()", InputAction_ResetDefaults),
    };
    RegisterGlobalFunctions(engine, kFunction, kRows);
}

} // namespace Orvek::Scripting
