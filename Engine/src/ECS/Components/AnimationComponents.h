#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "Animation/AnimationPlayer.h"
#include "Animation/AnimationStateMachine.h"
#include "ECS/IComponent.h"

namespace Orvek::ECS {

/// The animator's members, copied and moved member by member. New fields go here: AnimatorComponent's
/// copies and moves then carry them and re-point the state machine afterwards.
struct AnimatorFields {
    Animation::AnimationPlayer player;
    Animation::AnimationStateMachine stateMachine;
    std::map<std::string, float> blendParameters;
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

    /// Points the state machine at this component's own player.
    void BindStateMachine() { stateMachine.player = &player; }
};

static_assert(std::is_nothrow_move_constructible_v<AnimatorFields> && std::is_nothrow_move_assignable_v<AnimatorFields>,
              "every animator member must move without throwing, or pool growth would copy");

} // namespace Orvek::ECS
