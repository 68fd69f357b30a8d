#pragma once

#include <cstdint>

class asIScriptEngine;

namespace Orvek::ECS {
class World;
}
namespace Orvek::Math {
struct Vector3;
}

// The tween module: the enum EasingType and the Tween_* functions. Every function that starts a tween goes
// through AddTween.
namespace Orvek::Scripting {

/// The enum EasingType and the ten Tween_* functions; failures are logged and registration goes on.
void RegisterTweenBindings(asIScriptEngine* engine);

/// Appends a started tween to the entity's TweenComponent (added, not auto-playing, when missing) and returns
/// its index in the list; 0 without a World (null). A duration at or below 0 (or NaN) becomes 0.001 s. With
/// useCurrentAsStart the start is read now from the transform or material (rotation as Euler radians).
uint32_t AddTween(ECS::World* world, uint64_t entity, uint8_t property, const Math::Vector3& start,
                  const Math::Vector3& end, float duration, int32_t easing, uint8_t useCurrentAsStart);

} // namespace Orvek::Scripting
