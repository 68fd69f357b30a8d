#pragma once

#include <cmath>

#include "Math/MathConstants.h"
#include "Math/Vector3.h"

namespace Orvek::Math {

struct Matrix4;

/// Rotation as x, y, z (vector part) and w (scalar part); identity (0, 0, 0, 1).
/// Products compose right to left: a * b rotates by b first, then by a.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    /// Rotation about axis (normalised here; a zero axis gives (0, 0, 0, cos(angle/2))) by angle in radians.
    Quaternion(const Vector3& axis, float angle);

    /// Hamilton product.
    constexpr Quaternion operator*(const Quaternion& b) const
    {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    constexpr Quaternion& operator*=(const Quaternion& b) { return *this = *this * b; }
    /// v rotated by this quaternion.
    Vector3 operator*(const Vector3& v) const { return Rotate(v); }
    constexpr Quaternion operator+(const Quaternion& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Quaternion operator-(const Quaternion& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Quaternion operator-() const { return {-x, -y, -z, -w}; }
    constexpr Quaternion operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr bool operator==(const Quaternion& o) const = default;

    constexpr float Dot(const Quaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    constexpr float LengthSquared() const { return Dot(*this); }
    float Length() const { return std::sqrt(LengthSquared()); }
    constexpr Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    constexpr Vector3 VectorPart() const { return {x, y, z}; }

    /// Conjugate divided by the squared length; the identity when that is at or below kEpsilon.
    constexpr Quaternion Inverse() const
    {
        const float n = LengthSquared();
        if (n > kEpsilon) {
            const float inv = 1.0f / n;
            return {-x * inv, -y * inv, -z * inv, w * inv};
        }
        return {};
    }
    static constexpr Quaternion Inverse(const Quaternion& q) { return q.Inverse(); }

    /// Unit quaternion; the identity when the length is at or below kEpsilon.
    Quaternion Normalized() const;
    static Quaternion Normalized(const Quaternion& q) { return q.Normalized(); }

    /// v rotated by q; a non-unit q rotates without scaling.
    Vector3 Rotate(const Vector3& v) const;
    static Vector3 Rotate(const Quaternion& q, const Vector3& v) { return q.Rotate(v); }

    /// Rotation matrix of this (unit) quaternion.
    Matrix4 ToMatrix() const;
    static Matrix4 ToMatrix(const Quaternion& q);

    static constexpr Quaternion Identity() { return {}; }
    /// Rotation about X by angles.x first, then Y by angles.y, then Z by angles.z (radians).
    static Quaternion FromEuler(const Vector3& angles);
    static Quaternion FromAxisAngle(const Vector3& axis, float angle) { return Quaternion(axis, angle); }
    /// Rotation of the transpose of m's upper 3 x 3 block with column scales removed, i.e. the inverse
    /// of m's own rotation: FromMatrix(ToMatrix(q)) is q's conjugate. For a view matrix this is the
    /// camera's orientation.
    static Quaternion FromMatrix(const Matrix4& m);
};

constexpr float Dot(const Quaternion& a, const Quaternion& b) { return a.Dot(b); }

/// Spherical interpolation from a (t = 0) to b (t = 1), the shorter way round.
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);

static_assert(sizeof(Quaternion) == 4 * sizeof(float));

} // namespace Orvek::Math
