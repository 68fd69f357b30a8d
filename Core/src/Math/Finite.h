#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Math/Matrix4.h"
#include "Math/Quaternion.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

namespace Orvek::Math {

/// Whether every component is a number other than infinity or NaN: the check values from game data or scripts
/// pass before they reach a solver or the GPU.
inline bool IsFinite(float value) { return std::isfinite(value); }
inline bool IsFinite(const Vector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
inline bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFinite(const Quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
inline bool IsFinite(const Matrix4& matrix)
{
    return std::all_of(std::begin(matrix.m), std::end(matrix.m), [](float value) { return std::isfinite(value); });
}

/// The value, or the fallback in its place when the value is infinite or NaN.
inline float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

} // namespace Orvek::Math
