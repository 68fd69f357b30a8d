#pragma once

#include <cstdint>

#include "Math/MathTypes.h"

// The math the script types and functions compute, shared by their bindings and the entity types.
namespace Orvek::Scripting::ScriptMath {

/// Euler angles (radians, x then y then z about fixed axes) of a rotation; y is clamped at the poles.
Math::Vector3 ToEuler(const Math::Quaternion& q);
Math::Quaternion Slerp(const Math::Quaternion& a, const Math::Quaternion& b, float t);
float MoveTowards(float current, float target, float maxDelta);
float Sign(float x);
/// One draw of the process-wide xorshift32 state, in [0, 1].
float Random();
int32_t RandomInt(int32_t min, int32_t max);
/// The state, for tests that check the sequence.
uint32_t& RandomState();
/// The natives of the global math functions, shared by every module that binds them.
float Abs(float x);
float Sin(float x);
float Cos(float x);
float Sqrt(float x);
float Floor(float x);
float Ceil(float x);
float Round(float x);
float Atan2(float y, float x);

} // namespace Orvek::Scripting::ScriptMath
