#pragma once

#include <cstdint>
#include <cstring>

#include "Math/Quaternion.h"
#include "Math/Vector3.h"

namespace Orvek::Math {

/// The bits of a float, for comparisons to the bit.
inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

/// Equal to the bit: a NaN equals itself, and -0 differs from 0. Change checks use it, so that a value written
/// again unchanged is no change and a NaN does not look changed every frame.
inline bool SameBits(const Vector3& a, const Vector3& b)
{
    return ((FloatBits(a.x) ^ FloatBits(b.x)) | (FloatBits(a.y) ^ FloatBits(b.y)) |
            (FloatBits(a.z) ^ FloatBits(b.z))) == 0;
}

inline bool SameBits(const Quaternion& a, const Quaternion& b)
{
    return ((FloatBits(a.x) ^ FloatBits(b.x)) | (FloatBits(a.y) ^ FloatBits(b.y)) | (FloatBits(a.z) ^ FloatBits(b.z)) |
            (FloatBits(a.w) ^ FloatBits(b.w))) == 0;
}

} // namespace Orvek::Math
