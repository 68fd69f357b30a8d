/*
 * Two-float value arithmetic: component-wise operators, dot and cross products, length and
 * interpolation. What needs std::sqrt (Length, Normalized, Distance) is an ordinary run-time
 * function; the rest is constexpr. The free functions after the struct are built from its members
 * and operators, so both spellings give the same result and a change to a member reaches them too.
 */
#pragma once

#include <cmath>

#include "Math/MathConstants.h"

namespace Orvek::Math {

/// Two floats, tightly packed.
struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float inX, float inY) : x(inX), y(inY) {}
    constexpr explicit Vector2(float scalar) : x(scalar), y(scalar) {}

    // Index 0 gives x and each other value gives y, so 2 or -1 also lands on y.
    constexpr float& operator[](int i) { return i == 0 ? x : y; }
    constexpr float operator[](int i) const { return i == 0 ? x : y; }

    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    /// Component-wise product.
    constexpr Vector2 operator*(const Vector2& o) const { return {x * o.x, y * o.y}; }
    constexpr Vector2 operator/(const Vector2& o) const { return {x / o.x, y / o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2& operator+=(const Vector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vector2& operator-=(const Vector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vector2& operator*=(const Vector2& o)
    {
        x *= o.x;
        y *= o.y;
        return *this;
    }
    constexpr Vector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // s is a copy, so v /= v.x divides both components by the old x: (4, 8) becomes (1, 2).
    constexpr Vector2& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    // Exact comparison without a tolerance: a NaN component makes a vector unequal even to itself.
    constexpr bool operator==(const Vector2& o) const = default;

    constexpr float Dot(const Vector2& o) const { return x * o.x + y * o.y; }
    /// z of the 3D cross product: positive when o lies counter-clockwise of this.
    constexpr float Cross(const Vector2& o) const { return x * o.y - y * o.x; }
    constexpr float LengthSquared() const { return x * x + y * y; }
    float Length() const { return std::sqrt(LengthSquared()); }
    /// Unit vector, or (0, 0) when the length is at or below kEpsilon.
    Vector2 Normalized() const
    {
        // A NaN length fails the test below as well and gives (0, 0).
        const float length = Length();
        return length > kEpsilon ? Vector2{x / length, y / length} : Vector2{};
    }
    static Vector2 Normalized(const Vector2& v) { return v.Normalized(); }

    static constexpr Vector2 Zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 One() { return {1.0f, 1.0f}; }
};

constexpr Vector2 operator*(float s, const Vector2& v) { return v * s; }
constexpr float Dot(const Vector2& a, const Vector2& b) { return a.Dot(b); }
// t is not clamped: from (0, 0) to (10, 20), 0.5 gives (5, 10) and 1.5 goes past b to (15, 30).
constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) { return a + (b - a) * t; }
inline float Length(const Vector2& v) { return v.Length(); }
inline float Distance(const Vector2& a, const Vector2& b) { return (b - a).Length(); }

static_assert(sizeof(Vector2) == 2 * sizeof(float));

} // namespace Orvek::Math
