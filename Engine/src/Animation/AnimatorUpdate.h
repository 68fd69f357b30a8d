#pragma once

namespace Orvek::ECS {
class World;
struct AnimatorComponent;
} // namespace Orvek::ECS

namespace Orvek::Animation {

/// One animator's frame: its state machine, then its blend tree or its clip player; marks the pose updated.
void UpdateAnimator(ECS::AnimatorComponent& animator, float dt);

/// Advances every animator of the world in storage order. The player shell calls it with the frame's time
/// step; the render system brings each one up to date again with 0 (SolveIKAndFollowBones).
void UpdateAnimators(ECS::World& world, float dt);

} // namespace Orvek::Animation
