#pragma once

namespace Orvek::Math {

/// Single-precision machine epsilon: lengths and squared lengths at or below it count as zero.
inline constexpr float kEpsilon = 1.1920929e-7f;
/// Determinants whose magnitude is below this make a matrix count as singular.
inline constexpr float kDeterminantEpsilon = 1e-10f;
inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kTwoPi = 2.0f * kPi;
inline constexpr float kHalfPi = 0.5f * kPi;
inline constexpr float kDegToRad = kPi / 180.0f;
inline constexpr float kRadToDeg = 180.0f / kPi;

} // namespace Orvek::Math
