#pragma once

#include <string>

namespace Orvek::Animation {

/// One named clip of an animation player's clip table.
struct AnimationClip {
    std::string name;
    float duration = 0.0f; ///< seconds
};

} // namespace Orvek::Animation
