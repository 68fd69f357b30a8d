#pragma once

// Orvek <-> Jolt value conversions. Internal: includes Jolt.

#include <Jolt/Jolt.h>

#include "Math/MathTypes.h"

namespace Orvek::Physics {

inline JPH::Vec3 ToJolt(const Math::Vector3& v) { return JPH::Vec3(v.x, v.y, v.z); }
inline JPH::Quat ToJolt(const Math::Quaternion& q) { return JPH::Quat(q.x, q.y, q.z, q.w); }
inline Math::Vector3 FromJolt(JPH::Vec3Arg v) { return {v.GetX(), v.GetY(), v.GetZ()}; }
inline Math::Quaternion FromJolt(JPH::QuatArg q) { return {q.GetX(), q.GetY(), q.GetZ(), q.GetW()}; }

/// Jolt rejects rotations that are not unit length; a zero quaternion becomes the identity.
inline JPH::Quat ToJoltRotation(const Math::Quaternion& q) { return ToJolt(q.Normalized()); }

} // namespace Orvek::Physics
