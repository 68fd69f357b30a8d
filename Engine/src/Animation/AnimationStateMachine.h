#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Orvek::Animation {

class AnimationPlayer;

/// States, transitions and parameters that decide which clip the referenced player plays.
struct AnimationStateMachine {
    /// The player it drives, not owned; inside an animator always null or that animator's own player.
    AnimationPlayer* player = nullptr;
    std::string defaultState;
    std::string currentState;
    std::map<std::string, bool> boolParams;
    std::map<std::string, float> floatParams;
    std::map<std::string, int32_t> intParams;
    std::map<std::string, bool> triggers;
};

} // namespace Orvek::Animation
