#include "Animation/AnimationRenderUpdate.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Animation/AnimatorUpdate.h"
#include "Animation/IKSolvers.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/Data/Skeleton.h"
#include "ECS/World.h"

namespace Orvek::Animation {

namespace {

int32_t BoneIndex(const Skeleton& skeleton, const std::string& name)
{
    for (size_t i = 0; i < skeleton.bones.size(); ++i) {
        if (skeleton.bones[i].name == name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

/// The entity target's position when it aims at a live one with a transform, else the fixed point.
Math::Vector3 IKTarget(ECS::World& world, bool useEntity, ECS::Entity entity, const Math::Vector3& point)
{
    if (useEntity && entity != 0) {
        if (const auto* transform = world.GetComponent<ECS::TransformComponent>(entity)) {
            return transform->position;
        }
    }
    return point;
}

void ApplyLookAt(ECS::World& world, ECS::Entity entity, float dt)
{
    auto* look = world.GetComponent<ECS::LookAtIKComponent>(entity);
    if (look == nullptr || !(look->lookWeight > 0.0f)) {
        return;
    }
    const Math::Vector3 target = IKTarget(world, look->useEntityTarget, look->targetEntity, look->targetPos);
    if (const auto* transform = world.GetComponent<ECS::TransformComponent>(entity)) {
        const Math::Vector3 head = transform->position + Math::Vector3{0.0f, 1.6f, 0.0f};
        look->currentRotation =
            SolveLookAt(head, target, look->currentRotation, look->maxRotation, look->smoothSpeed, dt);
    }
}

/// Turns the bone so that the world direction from moves onto to. The turn is found in world space and carried
/// into the bone's local space through its parent, then the pose is recomputed for the next bone.
void TurnBone(AnimationPlayer& player, const Math::Matrix4& world4, int32_t bone, const std::string& name,
              const Math::Vector3& from, const Math::Vector3& to)
{
    const int32_t parent = player.skeleton->bones[bone].parentIndex;
    const Math::Matrix4 parentWorld =
        parent >= 0 && parent < bone ? world4 * player.pose.modelTransforms[parent] : world4;
    // FromMatrix gives the inverse of the matrix's rotation.
    const Math::Quaternion p = Math::Quaternion::FromMatrix(parentWorld).Conjugate();
    const Math::Quaternion local = p.Conjugate() * RotationBetween(from, to) * p * player.pose.localRotations[bone];
    player.SetBoneRotationOverride(name, local.Normalized());
    player.RecomputeMatrices();
}

/// The indices of a chain's three bones, root first; false when one is missing or has no matrix in the pose.
bool FindChain(const AnimationPlayer& player, const std::array<const std::string*, 3>& names,
               std::array<int32_t, 3>& out)
{
    const auto count = static_cast<int32_t>(player.pose.modelTransforms.size());
    for (size_t i = 0; i < names.size(); ++i) {
        out[i] = BoneIndex(*player.skeleton, *names[i]);
        if (out[i] < 0 || out[i] >= count) {
            return false;
        }
    }
    return true;
}

void ApplyTwoBone(ECS::World& world, ECS::Entity entity, ECS::AnimatorComponent& animator,
                  const WorldMatrixFunction& worldMatrix)
{
    const auto* ik = world.GetComponent<ECS::TwoBoneIKComponent>(entity);
    AnimationPlayer& player = animator.player;
    std::array<int32_t, 3> bones{};
    if (ik == nullptr || !(ik->weight > 0.0f) || !player.skeleton ||
        !FindChain(player, {&ik->rootBone, &ik->midBone, &ik->endBone}, bones)) {
        return;
    }
    const auto [root, mid, end] = bones;
    const Math::Matrix4 world4 = worldMatrix(entity);
    auto position = [&](int32_t bone) { return (world4 * player.pose.modelTransforms[bone]).GetTranslation(); };
    const Math::Vector3 rootAt = position(root);
    const Math::Vector3 target = IKTarget(world, ik->useEntityTarget, ik->targetEntity, ik->targetPos);
    const TwoBoneSolution solved =
        SolveTwoBoneIK(rootAt, position(mid), position(end), target, ik->poleVector, ik->weight);
    TurnBone(player, world4, root, ik->rootBone, position(mid) - rootAt, solved.mid - rootAt);
    // The overrides reach this frame's skin matrices: the upload reads them before the next update resamples.
    TurnBone(player, world4, mid, ik->midBone, position(end) - position(mid), solved.end - position(mid));
    animator.poseUpdated = true;
}

/// Position of the nearest interactable (carrying the tag, when one is asked for) within radius of point.
std::optional<Math::Vector3> NearestInteractable(ECS::World& world, ECS::Entity self, const Math::Vector3& point,
                                                 float radius, const std::string& tag)
{
    std::optional<Math::Vector3> nearest;
    float best = radius;
    for (const ECS::Entity candidate : world.GetEntitiesWith<ECS::InteractableComponent>()) {
        const auto* transform = world.GetComponent<ECS::TransformComponent>(candidate);
        if (candidate == self || transform == nullptr) {
            continue;
        }
        if (!tag.empty()) {
            const auto* tags = world.GetComponent<ECS::TagComponent>(candidate);
            if (tags == nullptr || !tags->HasTag(tag)) {
                continue;
            }
        }
        const float distance = (transform->position - point).Length();
        if (distance <= best) {
            best = distance;
            nearest = transform->position;
        }
    }
    return nearest;
}

/// Reaches the arm toward the nearest interactable in range: the shoulder, elbow and hand positions are solved
/// as one chain, and the shoulder and elbow turn so that the arm lies along the solved chain.
void ApplyInteraction(ECS::World& world, ECS::Entity entity, ECS::AnimatorComponent& animator,
                      const WorldMatrixFunction& worldMatrix)
{
    const auto* ik = world.GetComponent<ECS::InteractionIKComponent>(entity);
    AnimationPlayer& player = animator.player;
    std::array<int32_t, 3> bones{};
    if (ik == nullptr || !(ik->ikWeight > 0.0f) || !player.skeleton ||
        !FindChain(player, {&ik->shoulderBone, &ik->elbowBone, &ik->handBone}, bones)) {
        return;
    }
    const auto* transform = world.GetComponent<ECS::TransformComponent>(entity);
    if (transform == nullptr) {
        return;
    }
    // Where a hand held out in front of the body would be.
    const Math::Vector3 reach = transform->position + Math::Vector3{0.3f, 1.0f, 0.5f};
    const std::optional<Math::Vector3> target =
        NearestInteractable(world, entity, reach, ik->interactionRadius, ik->interactionTag);
    if (!target) {
        return;
    }
    const auto [shoulder, elbow, hand] = bones;
    const Math::Matrix4 world4 = worldMatrix(entity);
    auto position = [&](int32_t bone) { return (world4 * player.pose.modelTransforms[bone]).GetTranslation(); };
    // Kept between calls so that the chain costs no allocation a frame.
    thread_local std::vector<Math::Vector3> chain;
    chain.assign({position(shoulder), position(elbow), position(hand)});
    SolveFABRIK(chain, *target, 5);
    // The weight blends from the animated arm to the solved one.
    const float weight = std::min(ik->ikWeight, 1.0f);
    const Math::Vector3 elbowAt = position(elbow) + (chain[1] - position(elbow)) * weight;
    const Math::Vector3 handAt = position(hand) + (chain[2] - position(hand)) * weight;
    TurnBone(player, world4, shoulder, ik->shoulderBone, position(elbow) - chain[0], elbowAt - chain[0]);
    TurnBone(player, world4, elbow, ik->elbowBone, position(hand) - position(elbow), handAt - position(elbow));
    animator.poseUpdated = true;
}

void FollowBones(ECS::World& world, const WorldMatrixFunction& worldMatrix)
{
    const std::vector<ECS::Entity> attached = world.GetEntitiesWith<ECS::BoneAttachmentComponent>();
    for (const ECS::Entity entity : attached) {
        const auto* attachment = world.GetComponent<ECS::BoneAttachmentComponent>(entity);
        if (attachment == nullptr || attachment->targetEntity == 0 || attachment->targetBoneName.empty() ||
            !world.IsValid(attachment->targetEntity)) {
            continue;
        }
        const auto* animator = world.GetComponent<ECS::AnimatorComponent>(attachment->targetEntity);
        auto* transform = world.GetComponent<ECS::TransformComponent>(entity);
        if (animator == nullptr || transform == nullptr) {
            continue;
        }
        const Math::Matrix4 m =
            worldMatrix(attachment->targetEntity) * animator->player.GetBonePose(attachment->targetBoneName);
        // FromMatrix gives the inverse of the matrix's rotation; the bone's own rotation is its conjugate.
        const Math::Quaternion r = Math::Quaternion::FromMatrix(m).Conjugate();
        transform->position = m.GetTranslation() + r.Rotate(attachment->positionOffset);
        transform->rotation = r * attachment->rotationOffset;
        transform->matrixDirty = true;
    }
}

} // namespace

void TurnLookAts(ECS::World& world, float dt)
{
    const std::vector<ECS::Entity> looking = world.GetEntitiesWith<ECS::LookAtIKComponent>();
    for (const ECS::Entity entity : looking) {
        const auto* animator = world.GetComponent<ECS::AnimatorComponent>(entity);
        if (animator != nullptr && animator->player.isPlaying) {
            ApplyLookAt(world, entity, dt);
        }
    }
}

void SolveIKAndFollowBones(ECS::World& world, const WorldMatrixFunction& worldMatrix)
{
    const std::vector<ECS::Entity> animated = world.GetEntitiesWith<ECS::AnimatorComponent>();
    for (const ECS::Entity entity : animated) {
        auto* animator = world.GetComponent<ECS::AnimatorComponent>(entity);
        if (animator == nullptr) {
            continue;
        }
        UpdateAnimator(*animator, 0.0f);
        if (!animator->player.isPlaying) {
            continue;
        }
        ApplyTwoBone(world, entity, *animator, worldMatrix);
        ApplyInteraction(world, entity, *animator, worldMatrix);
    }
    FollowBones(world, worldMatrix);
}

} // namespace Orvek::Animation
