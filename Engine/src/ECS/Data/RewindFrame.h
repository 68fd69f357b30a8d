#pragma once

#include <cstdint>
#include <vector>

#include "ECS/Entity.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

namespace Orvek::Gameplay {

/// Channel bits of a recording.
enum RewindChannel : uint32_t {
    RewindChannelTransform = 1,
    RewindChannelController = 2,
    RewindChannelHealth = 4,
    RewindChannelAnimator = 8,
};

/// One recorded state of one entity; fields of channels it was not captured with keep these values.
struct RewindFrame {
    ECS::Entity entity{};
    uint32_t channels = 0; ///< the channel bits it was captured with
    Math::Vector3 position;
    Math::Quaternion rotation;
    Math::Vector3 scale{1.0f, 1.0f, 1.0f};
    bool visible = true;
    Math::Vector3 velocity;
    float currentHealth = 0.0f;
    float currentShield = 0.0f;
    bool isDead = false;
};

/// One scene snapshot: every transformed entity (a keyframe) or those that changed since the last one.
struct RewindSnapshot {
    float time = 0.0f; ///< the recording's time when it was taken
    bool isKeyframe = false;
    std::vector<RewindFrame> frames; ///< in the order the entities were visited
};

} // namespace Orvek::Gameplay
