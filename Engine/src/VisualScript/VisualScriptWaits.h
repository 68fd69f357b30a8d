#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Entity.h"
#include "VisualScript/GraphIndex.h"

namespace Orvek::ECS {
class World;
}

// The latent nodes (a delay, the end of a sound or an animation): a flow stops at one and resumes at its exit
// once the wait's condition holds.
namespace Orvek::VisualScript {

/// The wait role of a node type; Body for every node that does not wait.
NodeRole WaitRole(const std::string& typeId);
/// A delay's seconds from its first input: a Float, an Int, else 1.
float DelaySeconds(const std::vector<Value>& inputs);
/// The wait a latent node stores: a delay counts its seconds down; the others poll the entity of their first
/// input (an Id other than 0), else self. It resumes at the node's first execution output (0 when it has none).
ECS::VisualScriptLatentWait StartWait(NodeRole role, const std::vector<Value>& inputs, ECS::Entity self,
                                      const std::vector<uint32_t>& exits);
/// True when the wait's condition holds this frame; a delay counts dt off first.
bool WaitFinished(ECS::World& world, ECS::Entity self, NodeRole role, ECS::VisualScriptLatentWait& wait, float dt);

} // namespace Orvek::VisualScript
