#pragma once

#include "Math/Matrix4.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::Testing {

/// Where the projection m takes the point p, after the divide by w.
inline Math::Vector3 Project(const Math::Matrix4& m, const Math::Vector3& p)
{
    const Math::Vector4 clip = m * Math::Vector4(p, 1.0f);
    return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w};
}

} // namespace Orvek::Testing
