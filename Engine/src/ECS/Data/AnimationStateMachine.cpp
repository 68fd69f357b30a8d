/*
 * Picks the clip an animator plays by moving between named states along conditional transitions.
 * Update enters the default state when none is current, then takes the first transition out of the
 * current state whose exit time and conditions hold, and starts the blend on the player. Clip time
 * is not advanced here: it moves in the player's own Update, and exit times read the result.
 */
#include "ECS/Data/AnimationStateMachine.h"

#include <cmath>

#include "ECS/Data/AnimationPlayer.h"

namespace Orvek::Animation {

namespace {

// A name missing from the map reads as the fallback, and the lookup adds no entry.
template <typename T>
T ParameterOr(const std::map<std::string, T>& params, const std::string& name, T fallback)
{
    const auto it = params.find(name);
    return it != params.end() ? it->second : fallback;
}

template <typename T>
bool Compare(AnimatorComparison comparison, T p, T v)
{
    switch (comparison) {
    case AnimatorComparison::Equals: return p == v;
    case AnimatorComparison::NotEquals: return p != v;
    case AnimatorComparison::Greater: return p > v;
    case AnimatorComparison::Less: return p < v;
    case AnimatorComparison::GreaterOrEqual: return p >= v;
    case AnimatorComparison::LessOrEqual: return p <= v;
    }
    return false;
}

} // namespace

void AnimationStateMachine::AddState(const AnimationState& state)
{
    // A state of the same name is replaced. The first one added becomes the default unless a
    // default is already set.
    states[state.name] = state;
    if (defaultState.empty()) {
        defaultState = state.name;
    }
}

bool AnimationStateMachine::ConditionHolds(const AnimatorCondition& condition) const
{
    switch (condition.type) {
    case AnimatorParameterType::Bool: {
        const bool p = ParameterOr(boolParams, condition.parameterName, false);
        if (condition.comparison == AnimatorComparison::Equals) {
            return p == condition.boolValue;
        }
        if (condition.comparison == AnimatorComparison::NotEquals) {
            return p != condition.boolValue;
        }
        return false;
    }
    case AnimatorParameterType::Float: {
        const float p = ParameterOr(floatParams, condition.parameterName, 0.0f);
        const float v = condition.floatValue;
        // Equality has a tolerance, the ordered comparisons do not: 1.0005 against 1.0 holds for
        // Equals and for Greater alike.
        if (condition.comparison == AnimatorComparison::Equals) {
            return std::fabs(p - v) < 0.001f;
        }
        if (condition.comparison == AnimatorComparison::NotEquals) {
            return std::fabs(p - v) >= 0.001f;
        }
        return Compare(condition.comparison, p, v);
    }
    case AnimatorParameterType::Int:
        return Compare(condition.comparison, ParameterOr(intParams, condition.parameterName, int32_t{0}),
                       condition.intValue);
    case AnimatorParameterType::Trigger: {
        // The comparison field plays no part for a trigger; being set is enough.
        const auto it = triggers.find(condition.parameterName);
        return it != triggers.end() && it->second;
    }
    }
    return false; // a type byte past the known ones
}

void AnimationStateMachine::Update(float /*dt*/)
{
    if (player == nullptr) {
        return;
    }
    // Play resets normalizedTime to 0, so a transition with an exit time above 0 cannot fire in
    // this same call, while one without may.
    if (currentState.empty() && !defaultState.empty()) {
        currentState = defaultState;
        const auto state = states.find(currentState);
        if (state != states.end() && player->HasClip(state->second.animationName)) {
            player->Play(state->second.animationName, 0.0f);
        }
    }
    // List order is priority, and the return below limits a call to one transition. An empty
    // condition list counts as holding.
    for (const AnimatorTransition& transition : transitions) {
        if (transition.fromState != currentState) {
            continue;
        }
        if (transition.hasExitTime && player->normalizedTime < transition.exitTime) {
            continue;
        }
        bool allHold = true;
        for (const AnimatorCondition& condition : transition.conditions) {
            if (!ConditionHolds(condition)) {
                allHold = false;
                break;
            }
        }
        if (!allHold) {
            continue;
        }
        const AnimatorTransition& taken = transition;
        currentState = taken.toState;
        // currentState has already changed, so a target without an entry leaves the player on its
        // present clip.
        if (const auto state = states.find(currentState); state != states.end()) {
            player->CrossFade(state->second.animationName, taken.blendTime);
        }
        // Only the taken transition's triggers are used up; others stay set for later calls.
        for (const AnimatorCondition& condition : taken.conditions) {
            if (condition.type == AnimatorParameterType::Trigger) {
                triggers[condition.parameterName] = false;
            }
        }
        return;
    }
}

} // namespace Orvek::Animation
