#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Math/MathTypes.h"

namespace Orvek::Animation {

/// One bone of a skeleton with its local bind transform.
struct Bone {
    std::string name;
    int32_t parentIndex = -1; ///< index of an earlier bone; -1 for a root
    Math::Vector3 bindPosition;
    Math::Quaternion bindRotation;
    Math::Vector3 bindScale{1.0f, 1.0f, 1.0f};
    Math::Matrix4 inverseBindMatrix; ///< inverse of the bone's bind-pose matrix
};

/// A bone hierarchy, shared by reference count between a skeleton component and the animators using it.
struct Skeleton {
    std::string name;
    std::vector<Bone> bones; ///< parents come before their children
};

} // namespace Orvek::Animation
