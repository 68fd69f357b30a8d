#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ECS/Data/AnimationClip.h"
#include "Math/Vector2.h"

namespace Orvek::Animation {

class AnimationPlayer;

/// A named state and the clip it plays; only animationName affects playback.
struct AnimationState {
    std::string name;
    std::string animationName;
    float speed = 1.0f;
    AnimationPlayMode playMode = AnimationPlayMode::Loop;
    Math::Vector2 editorPosition;
};

enum class AnimatorParameterType : uint8_t { Bool = 0, Float = 1, Int = 2, Trigger = 3 };
enum class AnimatorComparison : uint8_t {
    Equals = 0,
    NotEquals = 1,
    Greater = 2,
    Less = 3,
    GreaterOrEqual = 4,
    LessOrEqual = 5
};

/// A test of one parameter; the value member that matches the type is compared, triggers ignore it.
struct AnimatorCondition {
    std::string parameterName;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    AnimatorComparison comparison = AnimatorComparison::Equals;
    bool boolValue = false;
    float floatValue = 0.0f;
    int32_t intValue = 0;
};

struct AnimatorTransition {
    std::string fromState;
    std::string toState;
    float blendTime = 0.2f; ///< seconds of crossfade
    bool hasExitTime = false;
    float exitTime = 1.0f; ///< normalised time of the current clip
    std::vector<AnimatorCondition> conditions;
};

/// States, transitions and parameters that decide which clip the referenced player plays.
struct AnimationStateMachine {
    /// The player it drives, not owned; inside an animator always null or that animator's own player.
    AnimationPlayer* player = nullptr;
    std::map<std::string, AnimationState> states;
    std::vector<AnimatorTransition> transitions; ///< in insertion order
    std::string defaultState;
    std::string currentState;
    std::map<std::string, bool> boolParams;
    std::map<std::string, float> floatParams;
    std::map<std::string, int32_t> intParams;
    std::map<std::string, bool> triggers;

    /// Stores a copy under the state's name; the first state added becomes the default unless one is set.
    void AddState(const AnimationState& state);
    void SetDefaultState(const std::string& name) { defaultState = name; }
    /// Appends a copy; transitions are tested in the order they were added.
    void AddTransition(const AnimatorTransition& transition) { transitions.push_back(transition); }
    void SetBool(const std::string& name, bool value) { boolParams[name] = value; }
    void SetFloat(const std::string& name, float value) { floatParams[name] = value; }
    void SetInt(const std::string& name, int32_t value) { intParams[name] = value; }

    /// Enters the default state once, then takes at most one transition whose guards hold.
    void Update(float dt);

    /// Whether the condition holds against the current parameters.
    bool ConditionHolds(const AnimatorCondition& condition) const;
};

} // namespace Orvek::Animation
