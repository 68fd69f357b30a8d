#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "ECS/Components/ComponentValueTypes.h"
#include "ECS/Data/AnimationPlayer.h"
#include "ECS/Data/AnimationStateMachine.h"
#include "ECS/Data/Skeleton.h"
#include "ECS/IComponent.h"

namespace Orvek::ECS {

/// The animator's members, copied and moved member by member. New fields go here: AnimatorComponent's
/// copies and moves then carry them and re-point the state machine afterwards.
struct AnimatorFields {
    Animation::AnimationPlayer player;
    Animation::AnimationStateMachine stateMachine;
    Animation::BlendTree1D blendTree;
    std::map<std::string, float> blendParameters;
    bool poseUpdated = true; ///< set by every animator update; the bone upload reads it
};

/// Clip player plus the state machine that drives it. The state machine refers to this component's own
/// player, so every copy and move re-points it; moves are noexcept so that pool growth moves, not copies.
struct AnimatorComponent : IComponent, AnimatorFields {
    AnimatorComponent() = default;
    AnimatorComponent(const AnimatorComponent& other) : IComponent(other), AnimatorFields(other) { BindStateMachine(); }
    AnimatorComponent(AnimatorComponent&& other) noexcept
        : IComponent(std::move(other)), AnimatorFields(std::move(other))
    {
        BindStateMachine();
    }
    AnimatorComponent& operator=(const AnimatorComponent& other)
    {
        if (this != &other) {
            AnimatorFields::operator=(other);
            BindStateMachine();
        }
        return *this;
    }
    AnimatorComponent& operator=(AnimatorComponent&& other) noexcept
    {
        if (this != &other) {
            AnimatorFields::operator=(std::move(other));
            BindStateMachine();
        }
        return *this;
    }
    ~AnimatorComponent() override = default;

    /// Attaches the skeleton to the player, then points the state machine at that player.
    void SetSkeleton(std::shared_ptr<Animation::Skeleton> skeleton)
    {
        player.SetSkeleton(std::move(skeleton));
        BindStateMachine();
    }

    /// Points the state machine at this component's own player.
    void BindStateMachine() { stateMachine.player = &player; }
};

static_assert(std::is_nothrow_move_constructible_v<AnimatorFields> && std::is_nothrow_move_assignable_v<AnimatorFields>,
              "every animator member must move without throwing, or pool growth would copy");

/// The entity's bone hierarchy; the skeleton is shared with the animator that plays on it.
struct SkeletonComponent : IComponent {
    std::shared_ptr<Animation::Skeleton> skeleton;
    std::string sourceAssetPath; ///< asset the skeleton came from
};

/// Makes the entity follow a bone of another entity's skeleton.
struct BoneAttachmentComponent {
    Entity targetEntity{}; ///< entity whose skeleton carries the bone
    std::string targetBoneName;
    Vector3 positionOffset; ///< in the bone's space
    Quaternion rotationOffset;
};

/// Turns head and neck toward a point or an entity.
struct LookAtIKComponent {
    std::string headBone;
    std::string neckBone;
    Entity targetEntity{}; ///< used when useEntityTarget is set
    Vector3 targetPos;     ///< also the fallback when the target entity has no transform
    bool useEntityTarget = false;
    float maxRotation = 45.0f; ///< degrees
    float smoothSpeed = 5.0f;
    float lookWeight = 1.0f;    ///< 0 or less switches the component off
    Quaternion currentRotation; ///< the smoothed look rotation, kept between frames
};

/// Bends a two-bone limb so that its end reaches a point.
struct TwoBoneIKComponent {
    std::string rootBone; ///< shoulder or hip
    std::string midBone;  ///< elbow or knee
    std::string endBone;  ///< hand or foot
    Vector3 targetPos;
    Entity targetEntity{};
    bool useEntityTarget = false;
    float weight = 1.0f;                  ///< 0 or less switches the component off
    Vector3 poleVector{0.0f, 0.0f, 1.0f}; ///< direction the middle joint bends toward
};

/// Reaches a hand toward nearby objects carrying a tag.
struct InteractionIKComponent {
    std::string handBone;
    std::string elbowBone;
    std::string shoulderBone;
    float interactionRadius = 1.5f;
    float ikWeight = 1.0f; ///< 0 or less switches the component off
    float smoothSpeed = 3.0f;
    std::string interactionTag; ///< empty: any entity
};

struct AnimationRecorderComponent {
    std::string recordedAnimName = "Recorded";
    float recordInterval = 1.0f / 30.0f; ///< seconds between samples
    int32_t recordCount = 0;
};

} // namespace Orvek::ECS
