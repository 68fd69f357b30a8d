#pragma once

class asIScriptEngine;

namespace Orvek::AI {
class Navmesh;
class Pathfinder;
} // namespace Orvek::AI

// The AI module: AI_* (the entity's AI controller), BT_* (its behaviour tree and blackboard) and Navmesh_*
// (path queries, with the last found path kept for scripts to read).
namespace Orvek::Scripting {

/// The enum AIState and the module's functions; failures are logged and registration goes on.
void RegisterAIBindings(asIScriptEngine* engine);

/// The navmesh and path finder the Navmesh_* functions query; not owned, null for none. The player sets
/// neither, so there the functions answer as without a navmesh.
void SetNavmeshContext(const AI::Navmesh* navmesh, AI::Pathfinder* pathfinder);

} // namespace Orvek::Scripting
