#pragma once

#include <functional>

#include "ECS/Entity.h"
#include "Math/Matrix4.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Animation {

/// The world matrix of an entity as the renderer draws it (the identity without a transform).
using WorldMatrixFunction = std::function<Math::Matrix4(ECS::Entity)>;

/// The look-at solvers of the playing animators turn toward their targets by dt.
void TurnLookAts(ECS::World& world, float dt);

/// The renderer's animation step, which takes no time: every animator's state and pose is brought up to date
/// (a transition asked for after the animators' step shows at once), then its two-bone and interaction solvers
/// run while it plays (the bone results reach its skin matrices at once); last, entities attached to a bone
/// follow it.
void SolveIKAndFollowBones(ECS::World& world, const WorldMatrixFunction& worldMatrix);

} // namespace Orvek::Animation
