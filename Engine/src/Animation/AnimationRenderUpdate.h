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

/// The renderer's animation step: every animator advances by dt, then its look-at, two-bone and interaction
/// solvers run while it plays (the bone results reach its skin matrices at once); last, entities attached to a
/// bone follow it.
void UpdateAnimationAndIK(ECS::World& world, float dt, const WorldMatrixFunction& worldMatrix);

} // namespace Orvek::Animation
