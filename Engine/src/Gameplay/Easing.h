#pragma once

#include <cstdint>

namespace Orvek::Gameplay {

/// The easing curve of the given code (EasingType's values) at t clamped to [0, 1]; an unknown code is linear.
float Ease(float t, uint8_t easing);

} // namespace Orvek::Gameplay
