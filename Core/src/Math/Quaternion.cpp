/*
 * Implements rotations as quaternions and converts them to and from angles, axes and 4 x 4
 * matrices. Rotating and matrix building follow the same convention, while FromMatrix reads the
 * transposed rotation, so a round trip through a matrix yields the conjugate. Degenerate lengths
 * fall back to the identity instead of dividing by nearly zero.
 */
#include "Math/Quaternion.h"

#include <cmath>

#include "Math/Matrix4.h"

namespace Orvek::Math {

// Half the angle is stored because Rotate applies the quaternion twice, once on each side of the
// vector.
Quaternion::Quaternion(const Vector3& axis, float angle)
{
    const float h = angle * 0.5f;
    const Vector3 u = axis.Normalized();
    const float s = std::sin(h);
    x = u.x * s;
    y = u.y * s;
    z = u.z * s;
    w = std::cos(h);
}

Quaternion Quaternion::Normalized() const
{
    const float length = Length();
    if (length > kEpsilon) {
        const float inv = 1.0f / length;
        return {x * inv, y * inv, z * inv, w * inv};
    }
    return {};
}

Vector3 Quaternion::Rotate(const Vector3& v) const
{
    // The vector travels as a quaternion with w = 0. Inverse, unlike Conjugate, divides by the
    // squared length, which cancels the scale of a non-unit quaternion.
    const Quaternion r = *this * Quaternion(v.x, v.y, v.z, 0.0f) * Inverse();
    return {r.x, r.y, r.z};
}

Matrix4 Quaternion::ToMatrix() const
{
    Matrix4 m;
    // Elements 0 to 2 are the image of the X axis, 4 to 6 of Y and 8 to 10 of Z.
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y - w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + w * x);
    m[7] = 0.0f;
    m[8] = 2.0f * (x * z + w * y);
    m[9] = 2.0f * (y * z - w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
    return m;
}

Matrix4 Quaternion::ToMatrix(const Quaternion& q) { return q.ToMatrix(); }

Quaternion Quaternion::FromEuler(const Vector3& angles)
{
    const float cx = std::cos(angles.x * 0.5f), sx = std::sin(angles.x * 0.5f);
    const float cy = std::cos(angles.y * 0.5f), sy = std::sin(angles.y * 0.5f);
    const float cz = std::cos(angles.z * 0.5f), sz = std::sin(angles.z * 0.5f);
    // The product Z * Y * X written out, with X rightmost because it applies first.
    return {cz * cy * sx - sz * sy * cx, sz * cy * sx + cz * sy * cx, sz * cy * cx - cz * sy * sx,
            sz * sy * sx + cz * cy * cx};
}

Quaternion Quaternion::FromMatrix(const Matrix4& m)
{
    // a[i][j] = m[4i + j]: storage column first, so a is the transpose of m's rotation block.
    float a[3][3];
    for (int i = 0; i < 3; ++i) {
        float scale = std::sqrt(m[4 * i] * m[4 * i] + m[4 * i + 1] * m[4 * i + 1] + m[4 * i + 2] * m[4 * i + 2]);
        // A collapsed column is left undivided.
        if (scale < kEpsilon) {
            scale = 1.0f;
        }
        for (int j = 0; j < 3; ++j) {
            a[i][j] = m[4 * i + j] / scale;
        }
    }

    Quaternion q;
    const float trace = a[0][0] + a[1][1] + a[2][2];
    // Each branch divides by four times the component it finds first, so a large one is chosen. A
    // half turn about X has trace -1 and takes the next branch: s = 4, x = 1.
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q.w = 0.25f * s;
        q.x = (a[2][1] - a[1][2]) / s;
        q.y = (a[0][2] - a[2][0]) / s;
        q.z = (a[1][0] - a[0][1]) / s;
    } else if (a[0][0] > a[1][1] && a[0][0] > a[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + a[0][0] - a[1][1] - a[2][2]);
        q.x = 0.25f * s;
        q.y = (a[0][1] + a[1][0]) / s;
        q.z = (a[0][2] + a[2][0]) / s;
        q.w = (a[2][1] - a[1][2]) / s;
    } else if (a[1][1] > a[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + a[1][1] - a[0][0] - a[2][2]);
        q.y = 0.25f * s;
        q.x = (a[0][1] + a[1][0]) / s;
        q.z = (a[1][2] + a[2][1]) / s;
        q.w = (a[0][2] - a[2][0]) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + a[2][2] - a[0][0] - a[1][1]);
        q.z = 0.25f * s;
        q.x = (a[0][2] + a[2][0]) / s;
        q.y = (a[1][2] + a[2][1]) / s;
        q.w = (a[1][0] - a[0][1]) / s;
    }
    return q.Normalized();
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t)
{
    Quaternion end = b;
    float d = a.Dot(b);
    if (d < 0.0f) {
        // q and -q are the same rotation; flipping one end picks the shorter arc.
        end = -end;
        d = -d;
    }
    // Near-parallel ends make sinTheta almost zero, so a normalised linear blend replaces the
    // division.
    if (d > 0.9995f) {
        return (a + (end - a) * t).Normalized();
    }
    const float theta = std::acos(d);
    const float sinTheta = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / sinTheta;
    const float wb = std::sin(t * theta) / sinTheta;
    return a * wa + end * wb;
}

} // namespace Orvek::Math
