/*
 * Arithmetic on four-float values, with a bridge to Vector3: one constructor appends w to a
 * Vector3 and XYZ drops it again. w is treated as a fourth component like the others in the
 * operators, the dot product, the length and the normalisation; nothing here gives it a special
 * role. The free functions repeat the member operations in function form.
 */
#pragma once

#include <cmath>

#include "Math/MathConstants.h"
#include "Math/Vector3.h"

namespace Orvek::Math {

/// Four floats, tightly packed.
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4(const Vector3& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}
    // Sets w as well, so Vector4(1.0f) is (1, 1, 1, 1). Being explicit, it keeps a bare float from
    // turning into a vector unnoticed.
    constexpr explicit Vector4(float scalar) : x(scalar), y(scalar), z(scalar), w(scalar) {}

    // 0, 1 and 2 give x, y and z; each other index gives w.
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    constexpr Vector4 operator-() const { return {-x, -y, -z, -w}; }
    constexpr Vector4 operator+(const Vector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4 operator-(const Vector4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    /// Component-wise product.
    constexpr Vector4 operator*(const Vector4& o) const { return {x * o.x, y * o.y, z * o.z, w * o.w}; }
    constexpr Vector4 operator/(const Vector4& o) const { return {x / o.x, y / o.y, z / o.z, w / o.w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vector4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    constexpr Vector4& operator+=(const Vector4& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    constexpr Vector4& operator-=(const Vector4& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    constexpr Vector4& operator*=(const Vector4& o)
    {
        x *= o.x;
        y *= o.y;
        z *= o.z;
        w *= o.w;
        return *this;
    }
    constexpr Vector4& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    constexpr Vector4& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    constexpr bool operator==(const Vector4& o) const = default;

    // Copies the first three components as they are, without dividing by w: (2, 4, 6, 2) gives (2,
    // 4, 6).
    constexpr Vector3 XYZ() const { return {x, y, z}; }
    constexpr float Dot(const Vector4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    constexpr float LengthSquared() const { return Dot(*this); }
    float Length() const { return std::sqrt(LengthSquared()); }
    /// Unit vector, or zero when the length is at or below kEpsilon.
    Vector4 Normalized() const
    {
        const float length = Length();
        // w counts in the length and is scaled too: (3, 0, 0, 4) has length 5 and becomes about
        // (0.6, 0, 0, 0.8). To normalise a direction alone, go through XYZ().
        return length > kEpsilon ? *this / length : Vector4{};
    }
    static Vector4 Normalized(const Vector4& v) { return v.Normalized(); }

    static constexpr Vector4 Zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Vector4 One() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
};

constexpr Vector4 operator*(float s, const Vector4& v) { return v * s; }
constexpr float Dot(const Vector4& a, const Vector4& b) { return a.Dot(b); }
// t outside 0 .. 1 extrapolates past a or b, in w as in the rest.
constexpr Vector4 Lerp(const Vector4& a, const Vector4& b, float t) { return a + (b - a) * t; }
inline float Length(const Vector4& v) { return v.Length(); }

static_assert(sizeof(Vector4) == 4 * sizeof(float));

} // namespace Orvek::Math
