#pragma once

// The value types every component struct is built from, in one place so the family headers stay short.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ECS/Entity.h"
#include "Math/MathTypes.h"

namespace Orvek::ECS {

using Math::Matrix4;
using Math::Quaternion;
using Math::Vector2;
using Math::Vector3;
using Math::Vector4;

/// Collision filters start in category 1 and collide with every category.
inline constexpr uint32_t kDefaultCategoryBits = 1u;
inline constexpr uint32_t kAllBits = 0xFFFFFFFFu;

} // namespace Orvek::ECS
