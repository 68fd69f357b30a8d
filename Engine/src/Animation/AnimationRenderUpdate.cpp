#include "Animation/AnimationRenderUpdate.h"

#include <string>
#include <vector>

#include "Animation/AnimatorUpdate.h"
#include "Animation/IKSolvers.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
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

void ApplyTwoBone(ECS::World& world, ECS::Entity entity, ECS::AnimatorComponent& animator,
                  const WorldMatrixFunction& worldMatrix)
{
    const auto* ik = world.GetComponent<ECS::TwoBoneIKComponent>(entity);
    AnimationPlayer& player = animator.player;
    if (ik == nullptr || !(ik->weight > 0.0f) || !player.skeleton) {
        return;
    }
    const int32_t root = BoneIndex(*player.skeleton, ik->rootBone);
    const int32_t mid = BoneIndex(*player.skeleton, ik->midBone);
    const int32_t end = BoneIndex(*player.skeleton, ik->endBone);
    const auto count = static_cast<int32_t>(player.pose.modelTransforms.size());
    if (root < 0 || mid < 0 || end < 0 || root >= count || mid >= count || end >= count) {
        return;
    }
    const Math::Matrix4 world4 = worldMatrix(entity);
    const Skeleton& skeleton = *player.skeleton;
    auto position = [&](int32_t bone) { return (world4 * player.pose.modelTransforms[bone]).GetTranslation(); };
    // World rotation of the bone's parent (the entity's own for a root); FromMatrix gives its inverse.
    auto parentRotation = [&](int32_t bone) {
        const int32_t parent = skeleton.bones[bone].parentIndex;
        const Math::Matrix4 m = parent >= 0 && parent < bone ? world4 * player.pose.modelTransforms[parent] : world4;
        return Math::Quaternion::FromMatrix(m).Conjugate();
    };
    // Turns the bone so that the world direction from moves onto to. The turn is found in world space and
    // carried into the bone's local space through its parent, then the pose is recomputed for the next bone.
    auto turn = [&](int32_t bone, const std::string& name, const Math::Vector3& from, const Math::Vector3& to) {
        const Math::Quaternion p = parentRotation(bone);
        const Math::Quaternion local = p.Conjugate() * RotationBetween(from, to) * p * player.pose.localRotations[bone];
        player.SetBoneRotationOverride(name, local.Normalized());
        player.RecomputeMatrices();
    };
    const Math::Vector3 rootAt = position(root);
    const Math::Vector3 target = IKTarget(world, ik->useEntityTarget, ik->targetEntity, ik->targetPos);
    const TwoBoneSolution solved =
        SolveTwoBoneIK(rootAt, position(mid), position(end), target, ik->poleVector, ik->weight);
    turn(root, ik->rootBone, position(mid) - rootAt, solved.mid - rootAt);
    // The overrides reach this frame's skin matrices: the upload reads them before the next update resamples.
    turn(mid, ik->midBone, position(end) - position(mid), solved.end - position(mid));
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

void UpdateAnimationAndIK(ECS::World& world, float dt, const WorldMatrixFunction& worldMatrix)
{
    const std::vector<ECS::Entity> animated = world.GetEntitiesWith<ECS::AnimatorComponent>();
    for (const ECS::Entity entity : animated) {
        auto* animator = world.GetComponent<ECS::AnimatorComponent>(entity);
        if (animator == nullptr) {
            continue;
        }
        UpdateAnimator(*animator, dt);
        if (!animator->player.isPlaying) {
            continue;
        }
        ApplyLookAt(world, entity, dt);
        ApplyTwoBone(world, entity, *animator, worldMatrix);
    }
    FollowBones(world, worldMatrix);
}

} // namespace Orvek::Animation
