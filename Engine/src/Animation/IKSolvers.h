#pragma once

#include <vector>

#include "Math/MathTypes.h"

// Stateless solvers the render system applies to skeletal poses before their bone matrices go to the GPU.
namespace Orvek::Animation {

/// The rotation that turns +Z toward forward with +Y as near to up as it allows (columns r, u, f).
Math::Quaternion LookRotation(const Math::Vector3& forward, const Math::Vector3& up);

/// The look rotation from head toward target, limited to maxRotationDegrees from current and smoothed by
/// smoothSpeed x dt. A target at the head keeps current.
Math::Quaternion SolveLookAt(const Math::Vector3& head, const Math::Vector3& target, const Math::Quaternion& current,
                             float maxRotationDegrees, float smoothSpeed, float dt);

/// Moves the chain's joints (in place, root first) toward target, keeping every segment's length.
void SolveFABRIK(std::vector<Math::Vector3>& joints, const Math::Vector3& target, int iterations);

struct TwoBoneSolution {
    Math::Vector3 mid;
    Math::Vector3 end;
};

/// Bends root-mid-end toward target, the middle joint toward pole; weight blends from the old positions
/// (and is not clamped).
TwoBoneSolution SolveTwoBoneIK(const Math::Vector3& root, const Math::Vector3& mid, const Math::Vector3& end,
                               const Math::Vector3& target, const Math::Vector3& pole, float weight);

/// The shortest rotation that turns the direction of from into the direction of to; the identity when either
/// is 1e-4 long or shorter, or they are parallel.
Math::Quaternion RotationBetween(const Math::Vector3& from, const Math::Vector3& to);

} // namespace Orvek::Animation
