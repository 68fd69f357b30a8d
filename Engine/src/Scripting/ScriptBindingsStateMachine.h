#pragma once

class asIScriptEngine;

// The state-machine module: SM_* builds and drives the entity's component state machine.
namespace Orvek::Scripting {

/// The module's twenty functions; failures are logged and registration goes on.
void RegisterStateMachineBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
