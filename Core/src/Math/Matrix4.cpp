/*
 * Computes the determinant and inverse of a 4 x 4 matrix from one shared set of twelve 2 x 2
 * minors. ComputeMinors runs first, DeterminantOf combines its result, and Inverse reuses the same
 * minors for its cofactors.
 */
#include "Math/Matrix4.h"

#include <cmath>

namespace Orvek::Math {
namespace {

// Laplace expansion along rows 0 and 1: the 2 x 2 minors of those rows (s) and their complements in
// rows 2 and 3 (c), over the column pairs 01, 02, 03, 12, 13, 23.
struct Minors {
    float s[6];
    float c[6];
};

Minors ComputeMinors(const Matrix4& a)
{
    Minors r{};
    r.s[0] = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    r.s[1] = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    r.s[2] = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    r.s[3] = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    r.s[4] = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    r.s[5] = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    r.c[0] = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    r.c[1] = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    r.c[2] = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    r.c[3] = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    r.c[4] = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    r.c[5] = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    return r;
}

// Each minor meets the one over the other two columns, so the indices in a product add up to 5.
// For a scale of (2, 3, 4) only s[0] * c[5] = 6 * 4 = 24 remains.
float DeterminantOf(const Minors& k)
{
    return k.s[0] * k.c[5] - k.s[1] * k.c[4] + k.s[2] * k.c[3] + k.s[3] * k.c[2] - k.s[4] * k.c[1] + k.s[5] * k.c[0];
}

} // namespace

float Matrix4::Determinant() const { return DeterminantOf(ComputeMinors(*this)); }

Matrix4 Matrix4::Inverse() const
{
    const Matrix4& a = *this;
    const Minors k = ComputeMinors(a);
    const float det = DeterminantOf(k);
    // The limit is absolute, so it depends on scale: a uniform scale of 0.0001 has determinant
    // 1e-12 and yields the identity. A NaN determinant fails this comparison and spreads into the
    // result.
    if (std::fabs(det) < kDeterminantEpsilon) {
        return Identity();
    }
    const float inv = 1.0f / det;
    const float* s = k.s;
    const float* c = k.c;

    Matrix4 r;
    // The transposed cofactors over the determinant. Result columns 0 and 1 combine c with rows 1
    // and 0 of a, columns 2 and 3 combine s with rows 3 and 2; result row i leaves out column i of
    // a, and signs alternate. For the scale (2, 3, 4) this element is 3 * 4 / 24 = 0.5.
    r(0, 0) = (a(1, 1) * c[5] - a(1, 2) * c[4] + a(1, 3) * c[3]) * inv;
    r(0, 1) = (-a(0, 1) * c[5] + a(0, 2) * c[4] - a(0, 3) * c[3]) * inv;
    r(0, 2) = (a(3, 1) * s[5] - a(3, 2) * s[4] + a(3, 3) * s[3]) * inv;
    r(0, 3) = (-a(2, 1) * s[5] + a(2, 2) * s[4] - a(2, 3) * s[3]) * inv;

    r(1, 0) = (-a(1, 0) * c[5] + a(1, 2) * c[2] - a(1, 3) * c[1]) * inv;
    r(1, 1) = (a(0, 0) * c[5] - a(0, 2) * c[2] + a(0, 3) * c[1]) * inv;
    r(1, 2) = (-a(3, 0) * s[5] + a(3, 2) * s[2] - a(3, 3) * s[1]) * inv;
    r(1, 3) = (a(2, 0) * s[5] - a(2, 2) * s[2] + a(2, 3) * s[1]) * inv;

    r(2, 0) = (a(1, 0) * c[4] - a(1, 1) * c[2] + a(1, 3) * c[0]) * inv;
    r(2, 1) = (-a(0, 0) * c[4] + a(0, 1) * c[2] - a(0, 3) * c[0]) * inv;
    r(2, 2) = (a(3, 0) * s[4] - a(3, 1) * s[2] + a(3, 3) * s[0]) * inv;
    r(2, 3) = (-a(2, 0) * s[4] + a(2, 1) * s[2] - a(2, 3) * s[0]) * inv;

    r(3, 0) = (-a(1, 0) * c[3] + a(1, 1) * c[1] - a(1, 2) * c[0]) * inv;
    r(3, 1) = (a(0, 0) * c[3] - a(0, 1) * c[1] + a(0, 2) * c[0]) * inv;
    r(3, 2) = (-a(3, 0) * s[3] + a(3, 1) * s[1] - a(3, 2) * s[0]) * inv;
    r(3, 3) = (a(2, 0) * s[3] - a(2, 1) * s[1] + a(2, 2) * s[0]) * inv;
    return r;
}

} // namespace Orvek::Math
