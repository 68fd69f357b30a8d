#pragma once

class asIScriptEngine;

// The input modules: Input_* (the raw keyboard, mouse and gamepads polled once per frame) with the Key, MouseBtn,
// GamepadBtn and GamepadAx enums, and InputAction_* (the player's rebindable game actions) with the GameAction
// enum. Value names repeat across the raw enums (A, Left, ...), so scripts qualify them: Key::A.
namespace Orvek::Scripting {

/// Needs no service: Input is process-wide and answers from the start.
void RegisterInputBindings(asIScriptEngine* engine);
void RegisterInputActionBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
