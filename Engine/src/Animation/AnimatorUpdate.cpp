#include "Animation/AnimatorUpdate.h"

#include <mutex>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/World.h"

namespace Orvek::Animation {

void UpdateAnimator(ECS::AnimatorComponent& animator, float dt)
{
    animator.stateMachine.Update(dt);
    const BlendTree1D& tree = animator.blendTree;
    if (tree.enabled && !tree.parameterName.empty() && tree.nodes.size() >= 2) {
        const auto found = animator.blendParameters.find(tree.parameterName);
        const float value = found != animator.blendParameters.end() ? found->second : 0.0f;
        animator.player.UpdateBlend1D(tree, value, dt);
    } else {
        animator.player.Update(dt);
    }
    animator.poseUpdated = true;
}

void UpdateAnimators(ECS::World& world, float dt)
{
    // Held for the walk: nothing an animator update calls reaches back into the world.
    std::lock_guard lock(world.GetMutex());
    ECS::ComponentPool<ECS::AnimatorComponent>* pool = world.FindPool<ECS::AnimatorComponent>();
    if (pool == nullptr) {
        return;
    }
    for (ECS::AnimatorComponent& animator : pool->GetComponents()) {
        UpdateAnimator(animator, dt);
    }
}

} // namespace Orvek::Animation
