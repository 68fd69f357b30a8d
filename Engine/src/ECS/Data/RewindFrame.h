#pragma once

#include <cstdint>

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

} // namespace Orvek::Gameplay
