#pragma once

#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::Math {

/// 4 x 4 floats stored column by column: row r, column c is m[4c + r]. Column vectors, applied as M v,
/// so a transform's translation sits in m[12], m[13], m[14]. Default-constructed as the identity.
struct Matrix4 {
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    constexpr Matrix4() = default;

    constexpr float& operator[](int index) { return m[index]; }
    constexpr float operator[](int index) const { return m[index]; }
    /// Element in row r and column c.
    constexpr float& operator()(int r, int c) { return m[4 * c + r]; }
    constexpr float operator()(int r, int c) const { return m[4 * c + r]; }
    constexpr float* Data() { return m; }
    constexpr const float* Data() const { return m; }

    constexpr Vector4 GetColumn(int c) const { return {m[4 * c], m[4 * c + 1], m[4 * c + 2], m[4 * c + 3]}; }
    constexpr void SetColumn(int c, const Vector4& v)
    {
        m[4 * c] = v.x;
        m[4 * c + 1] = v.y;
        m[4 * c + 2] = v.z;
        m[4 * c + 3] = v.w;
    }
    constexpr Vector3 GetTranslation() const { return {m[12], m[13], m[14]}; }

    /// The product a b: in a * b, b applies first.
    constexpr Matrix4 operator*(const Matrix4& b) const
    {
        Matrix4 r;
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                r.m[4 * j + i] = m[i] * b.m[4 * j] + m[4 + i] * b.m[4 * j + 1] + m[8 + i] * b.m[4 * j + 2] +
                                 m[12 + i] * b.m[4 * j + 3];
            }
        }
        return r;
    }
    constexpr Vector4 operator*(const Vector4& v) const
    {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
    }
    constexpr Matrix4& operator*=(const Matrix4& b) { return *this = *this * b; }
    constexpr bool operator==(const Matrix4& o) const
    {
        for (int i = 0; i < 16; ++i) {
            if (m[i] != o.m[i]) {
                return false;
            }
        }
        return true;
    }

    /// The point p transformed (w = 1), without perspective division.
    constexpr Vector3 TransformPoint(const Vector3& p) const { return (*this * Vector4(p, 1.0f)).XYZ(); }
    /// The direction d transformed (w = 0): translation ignored.
    constexpr Vector3 TransformDirection(const Vector3& d) const { return (*this * Vector4(d, 0.0f)).XYZ(); }

    constexpr Matrix4 Transposed() const
    {
        Matrix4 r;
        for (int c = 0; c < 4; ++c) {
            for (int row = 0; row < 4; ++row) {
                r.m[4 * row + c] = m[4 * c + row];
            }
        }
        return r;
    }
    float Determinant() const;
    /// The exact inverse; the identity when |determinant| < kDeterminantEpsilon.
    Matrix4 Inverse() const;
    static Matrix4 Inverse(const Matrix4& matrix) { return matrix.Inverse(); }

    static constexpr Matrix4 Identity() { return {}; }
    static constexpr Matrix4 Translation(const Vector3& t)
    {
        Matrix4 r;
        r.m[12] = t.x;
        r.m[13] = t.y;
        r.m[14] = t.z;
        return r;
    }
    static constexpr Matrix4 Scale(const Vector3& s)
    {
        Matrix4 r;
        r.m[0] = s.x;
        r.m[5] = s.y;
        r.m[10] = s.z;
        return r;
    }
    /// Built from sixteen values in storage (column-major) order.
    static constexpr Matrix4 FromColumnMajor(const float (&values)[16])
    {
        Matrix4 r;
        for (int i = 0; i < 16; ++i) {
            r.m[i] = values[i];
        }
        return r;
    }
};

static_assert(sizeof(Matrix4) == 16 * sizeof(float));

} // namespace Orvek::Math
