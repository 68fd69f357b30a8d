#include "Animation/AnimatorUpdate.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Data/AnimationSampling.h"
#include "ECS/PrefetchLine.h"
#include "ECS/World.h"

namespace Orvek::Animation {

namespace {

using ECS::PrefetchBytes;

template <typename T>
void PrefetchFirstLine(const std::vector<T>& list)
{
    if (!list.empty()) {
        ECS::PrefetchLine(list.data());
    }
}

/// What an animator's update reads first lies in blocks each found through the one before: the component names
/// its clip, the clip its tracks, a track its keys. An update that finds none of them at hand waits for each in
/// turn, so the walk asks for them ahead, a step deeper for each animator nearer the one it updates next: every
/// step reads only lines an earlier step asked for.
void PrefetchAhead(std::span<const ECS::AnimatorComponent> animators, size_t next)
{
    const size_t count = animators.size();
    if (next + 3 < count) {
        PrefetchBytes(&animators[next + 3], sizeof(ECS::AnimatorComponent));
    }
    if (next + 2 < count && animators[next + 2].player.currentClip != nullptr) {
        PrefetchBytes(animators[next + 2].player.currentClip, sizeof(AnimationClip));
    }
    if (next + 1 < count) {
        const AnimationPlayer& player = animators[next + 1].player;
        if (player.currentClip != nullptr && !player.currentClip->tracks.empty()) {
            const std::vector<AnimationTrack>& tracks = player.currentClip->tracks;
            PrefetchBytes(tracks.data(), std::min(tracks.size(), kTracksPrefetchedAhead) * sizeof(AnimationTrack));
        }
        PrefetchFirstLine(player.keyCursors);
        PrefetchFirstLine(player.pose.localPositions);
        PrefetchFirstLine(player.pose.localRotations);
        PrefetchFirstLine(player.pose.localScales);
        PrefetchFirstLine(player.pose.modelTransforms);
        PrefetchFirstLine(player.pose.skinMatrices);
    }
    if (next < count && animators[next].player.currentClip != nullptr) {
        PrefetchClipStart(*animators[next].player.currentClip, animators[next].player.keyCursors);
    }
}

} // namespace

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
    const std::span<ECS::AnimatorComponent> animators = pool->GetComponents();
    for (size_t i = 0; i < animators.size(); ++i) {
        PrefetchAhead(animators, i + 1);
        UpdateAnimator(animators[i], dt);
    }
}

} // namespace Orvek::Animation
