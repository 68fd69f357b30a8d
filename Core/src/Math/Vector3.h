/*
 * Arithmetic on three-float values: operators work component by component, Dot and Cross combine
 * two vectors, and Normalized builds on Length, which builds on LengthSquared. The binary
 * operators return new values, while the compound assignments change the left operand and return
 * it. The free functions are built from the members, so the component formulas live in the struct
 * alone.
 */
#pragma once

#include <cmath>

#include "Math/MathConstants.h"

namespace Orvek::Math {

/// Three floats, tightly packed.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    constexpr explicit Vector3(float scalar) : x(scalar), y(scalar), z(scalar) {}

    // 0 is x, 1 is y and each other index is z, so 3 or -1 also lands on z.
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    /// Component-wise product.
    constexpr Vector3 operator*(const Vector3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    // A zero component in o gives an infinity there, or NaN for 0 / 0; the other components are
    // unaffected.
    constexpr Vector3 operator/(const Vector3& o) const { return {x / o.x, y / o.y, z / o.z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vector3& operator*=(const Vector3& o)
    {
        x *= o.x;
        y *= o.y;
        z *= o.z;
        return *this;
    }
    constexpr Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Taking s by value lets a caller divide by one of the vector's own components: v /= v.x on
    // (2, 4, 6) gives (1, 2, 3).
    constexpr Vector3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    constexpr bool operator==(const Vector3& o) const = default;

    constexpr float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Perpendicular to both inputs, and the order matters: UnitX cross UnitY gives (0, 0, 1), the
    // swapped call (0, 0, -1). Parallel inputs or a zero vector give zero.
    constexpr Vector3 Cross(const Vector3& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    // Enough for comparing lengths without a square root: (1, 2, 2) gives 9, where Length gives 3.
    constexpr float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }
    /// Unit vector, or (0, 0, 0) when the length is at or below kEpsilon.
    Vector3 Normalized() const
    {
        const float length = Length();
        return length > kEpsilon ? Vector3{x / length, y / length, z / length} : Vector3{};
    }
    static Vector3 Normalized(const Vector3& v) { return v.Normalized(); }

    static constexpr Vector3 Zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 One() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vector3 UnitX() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 UnitY() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector3 UnitZ() { return {0.0f, 0.0f, 1.0f}; }
};

constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }
constexpr float Dot(const Vector3& a, const Vector3& b) { return a.Dot(b); }
constexpr Vector3 Cross(const Vector3& a, const Vector3& b) { return a.Cross(b); }
constexpr Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
inline float Length(const Vector3& v) { return v.Length(); }
inline float Distance(const Vector3& a, const Vector3& b) { return (b - a).Length(); }
inline Vector3 Normalize(const Vector3& v) { return v.Normalized(); }

// Stops the build when a new member, a virtual function or padding would make the struct larger
// than its three floats.
static_assert(sizeof(Vector3) == 3 * sizeof(float));

} // namespace Orvek::Math
