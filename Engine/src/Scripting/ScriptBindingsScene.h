#pragma once

#include <cstdint>

class asIScriptEngine;

namespace Orvek::ECS {
class World;
}

// The scene module: Entity_* transform and hierarchy functions and the Scene_* find, create, name, tag, destroy
// and load functions. Entities that scripts create count against one cap per running frame; entities they
// destroy are queued and handed to the World once per frame, after the scripts.
namespace Orvek::Scripting {

/// Entities scripts may create in one running frame, through this module and the prefab functions together.
inline constexpr uint32_t kEntityCreationCap = 256;
/// Destroy requests one frame may queue; later ones are dropped.
inline constexpr uint32_t kMaxDeferredDestroys = 1024;

/// The module's functions, in their fixed order; failures are logged and registration goes on.
void RegisterSceneBindings(asIScriptEngine* engine);

/// Hands the frame's destroy requests to the World (still-valid entities only; none without a World), then
/// empties the list and resets the creation counter. The player calls it once per running frame, right after the
/// scripts, with the scripts' World.
void FlushDeferredDestroys(ECS::World* world);
/// Forgets the queued destroy requests without destroying anything. The player calls it whenever a scene
/// replaces the World's contents: ids restart there, so an old request would name a new scene's entity.
void ClearDeferredDestroys();

/// True, counting one creation, while this frame's count is below the cap; else warns with caller's name.
bool CheckEntityCreationCap(const char* caller);

/// Makes newParent (0 for none) the entity's parent, refusing a change that would close a cycle; holds the
/// World's lock throughout.
void ReparentEntity(ECS::World* world, uint64_t entity, uint64_t newParent);

} // namespace Orvek::Scripting
