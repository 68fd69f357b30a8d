#pragma once

class asIScriptEngine;

// The AI module: AI_* (the entity's AI controller), BT_* (its behaviour tree and blackboard) and Navmesh_*
// (path queries, with the last found path kept for scripts to read).
namespace Orvek::Scripting {

/// The enum AIState and the module's functions; failures are logged and registration goes on.
void RegisterAIBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
