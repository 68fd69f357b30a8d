/*
 * Pins down the conventions of the vector, matrix and quaternion types: column-major storage,
 * products that apply the right factor first, and the results for degenerate input. Values are
 * compared through the Near helpers, which report both operands on failure by way of the PrintTo
 * overloads. Exact comparison is kept for results that must be a fixed value, such as the identity
 * returned for a singular matrix. Many tests run a table of cases and check the static and member
 * forms against the same expectation.
 */
#include "Math/MathTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

using namespace Orvek::Math;

namespace Orvek::Math {
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to live in the
// namespace of the types they print. Without them a failure would show raw bytes.
void PrintTo(const Quaternion& q, std::ostream* os)
{
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
void PrintTo(const Vector3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
// Prints in storage order, so the numbers come out column by column and a translation shows up as
// elements 12 to 14.
void PrintTo(const Matrix4& m, std::ostream* os)
{
    for (int i = 0; i < 16; ++i) {
        *os << (i == 0 ? "[" : ", ") << m[i];
    }
    *os << "]";
}
} // namespace Orvek::Math

namespace {

// An absolute bound on each component, not a relative one, which is why cases with large entries
// pass a wider tolerance of their own.
constexpr float kTolerance = 1e-5f;
// Sine and cosine of 45 degrees, the half angle of a quarter turn, so (0, 0, kHalfSqrt2,
// kHalfSqrt2) turns by 90 degrees about Z.
constexpr float kHalfSqrt2 = 0.70710678f;

::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tolerance = kTolerance)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
}

::testing::AssertionResult Near(const Quaternion& a, const Quaternion& b, float tolerance = kTolerance)
{
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance &&
        std::fabs(a.w - b.w) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
}

/// Equal as rotations: q and -q are the same one.
::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b)
{
    // Needed where the sign of the result is not part of the contract. Tests that care about the
    // sign call Near directly.
    if (Near(a, b) || Near(a, -b)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
}

::testing::AssertionResult Near(const Matrix4& a, const Matrix4& b, float tolerance = kTolerance)
{
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(a[i] - b[i]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << ::testing::PrintToString(a) << " vs " << ::testing::PrintToString(b);
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(VectorTest, ArithmeticAndProducts)
{
    constexpr Vector3 a{1.0f, 2.0f, 3.0f};
    constexpr Vector3 b{-2.0f, 0.5f, 4.0f};
    // Evaluated at compile time, so these lines also require the operators to stay constexpr.
    // Exact equality works because the inputs and results have exact binary representations.
    static_assert(a + b == Vector3{-1.0f, 2.5f, 7.0f});
    static_assert(a - b == Vector3{3.0f, 1.5f, -1.0f});
    static_assert(a * 2.0f == 2.0f * a);
    static_assert(a * b == Vector3{-2.0f, 1.0f, 12.0f});
    static_assert(Dot(a, b) == 11.0f);
    static_assert(Cross(Vector3::UnitX(), Vector3::UnitY()) == Vector3::UnitZ());
    static_assert(Vector2{1.0f, 0.0f}.Cross({0.0f, 1.0f}) == 1.0f);
    static_assert(Vector4(a, 1.0f).XYZ() == a);
    EXPECT_FLOAT_EQ(Vector3(3.0f, 4.0f, 0.0f).Length(), 5.0f);
    EXPECT_FLOAT_EQ(Vector2(3.0f, 4.0f).Length(), 5.0f);
    EXPECT_FLOAT_EQ(Vector4(1.0f, 1.0f, 1.0f, 1.0f).Length(), 2.0f);
    // By components: 2 * 4 - 3 * 0.5 = 6.5, 3 * -2 - 1 * 4 = -10 and 1 * 0.5 - 2 * -2 = 4.5.
    EXPECT_TRUE(Near(Cross(a, b), Vector3{6.5f, -10.0f, 4.5f}));
    EXPECT_TRUE(Near(a / 2.0f, Vector3{0.5f, 1.0f, 1.5f}));
}

TEST(VectorTest, NormalizedTreatsTinyLengthsAsZero)
{
    struct Case {
        Vector3 input;
        Vector3 expected;
    };
    const Case cases[] = {
        {{1e-8f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},  {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 1e-7f, 0.0f}, {0.0f, 0.0f, 0.0f}}, // at the threshold
        {{0.0f, 0.0f, 2e-7f}, {0.0f, 0.0f, 1.0f}}, // just above it
        {{3.0f, 0.0f, -4.0f}, {0.6f, 0.0f, -0.8f}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(Vector3::Normalized(c.input), c.expected));
        EXPECT_TRUE(Near(c.input.Normalized(), c.expected));
    }
    // The result for a tiny length is exactly zero, not the input handed back, so the comparison
    // needs no tolerance.
    EXPECT_EQ(Vector2(1e-8f, 0.0f).Normalized(), Vector2());
    EXPECT_EQ(Vector4(0.0f, 0.0f, 0.0f, 1e-8f).Normalized(), Vector4());
}

TEST(MatrixTest, LayoutIsColumnMajorAndProductAppliesRightFirst)
{
    constexpr Matrix4 translate = Matrix4::Translation({1.0f, 2.0f, 3.0f});
    constexpr Matrix4 scale = Matrix4::Scale({2.0f, 3.0f, 4.0f});
    // The translation fills the fourth column. With (row, column) indexing, element (0, 3) is 3 *
    // 4 + 0 = 12 in storage.
    static_assert(translate[12] == 1.0f && translate[13] == 2.0f && translate[14] == 3.0f);
    static_assert(translate(0, 3) == 1.0f);
    static_assert(Matrix4() == Matrix4::Identity());

    const Vector3 p{1.0f, 1.0f, 1.0f};
    // Scale first, then translate.
    EXPECT_TRUE(Near((translate * scale).TransformPoint(p), Vector3{3.0f, 5.0f, 7.0f}));
    // The reverse order moves the point to (2, 3, 4) first and then scales it, giving (4, 9, 16).
    EXPECT_TRUE(Near((scale * translate).TransformPoint(p), Vector3{4.0f, 9.0f, 16.0f}));
    // A direction ignores the translation, so what remains is the scale.
    EXPECT_TRUE(Near((translate * scale).TransformDirection(p), Vector3{2.0f, 3.0f, 4.0f}));

    const Matrix4 rotation = Quaternion({0.0f, 0.0f, 1.0f}, kHalfPi).ToMatrix();
    // For p the steps are (2, 3, 4) after scaling, (-3, 2, 4) after the quarter turn and (-2, 4,
    // 7) after the translation.
    const Matrix4 combined = translate * rotation * scale;
    EXPECT_TRUE(
        Near(combined.TransformPoint(p), translate.TransformPoint(rotation.TransformPoint(scale.TransformPoint(p)))));
    EXPECT_TRUE(Near(combined.Transposed().Transposed(), combined));
}

TEST(MatrixTest, InverseUndoesTheMatrixOrGivesIdentityWhenSingular)
{
    // Its bottom row is 0.1, 0.2, 0.3, 1, so an inverse that assumes an affine matrix would fail
    // on it.
    const Matrix4 general = Matrix4::FromColumnMajor(
        {2.0f, 1.0f, 0.5f, 0.1f, -1.0f, 3.0f, 0.0f, 0.2f, 0.0f, 1.0f, 4.0f, 0.3f, 5.0f, -2.0f, 1.0f, 1.0f});
    const Matrix4 transform = Matrix4::Translation({10.0f, -4.0f, 2.5f}) *
                              Quaternion::FromEuler({0.3f, -1.1f, 2.0f}).ToMatrix() *
                              Matrix4::Scale({0.5f, 2.0f, 3.0f});
    struct Case {
        const char* name;
        Matrix4 matrix;
        bool invertible;
        float tolerance;
    };
    // The two small scales bracket the cut-off for singular: a determinant of 1e-6 must still be
    // inverted, one of 8e-12 must not. The tolerance of singular cases is not read.
    const Case cases[] = {
        {"identity", Matrix4::Identity(), true, kTolerance},
        {"translation", Matrix4::Translation({1.0f, -2.0f, 3.0f}), true, kTolerance},
        {"scale 0.01 (det 1e-6)", Matrix4::Scale(Vector3(0.01f)), true, 1e-3f},
        {"rotate, scale, translate", transform, true, 1e-4f},
        {"general", general, true, 1e-4f},
        {"scale 0.0002 (det 8e-12)", Matrix4::Scale(Vector3(0.0002f)), false, 0.0f},
        {"zero", Matrix4::Scale(Vector3(0.0f)), false, 0.0f},
        {"repeated column", Matrix4::FromColumnMajor({1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 0, 1}), false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix4 inverse = Matrix4::Inverse(c.matrix);
        if (!c.invertible) {
            // A singular matrix yields exactly the identity, so a caller cannot tell this result
            // from the inverse of the identity itself.
            EXPECT_EQ(inverse, Matrix4::Identity());
            continue;
        }
        // Both orders are checked, since rounding affects the left and right products differently.
        EXPECT_TRUE(Near(c.matrix * inverse, Matrix4::Identity(), c.tolerance));
        EXPECT_TRUE(Near(inverse * c.matrix, Matrix4::Identity(), c.tolerance));
        // Zero tolerance: the member and the static form must agree in every element.
        EXPECT_TRUE(Near(c.matrix.Inverse(), inverse, 0.0f));
    }
    // The inverse has entries of 100, so 1e-3 here is a relative error of 1e-5.
    EXPECT_TRUE(Near(Matrix4::Scale(Vector3(0.01f)).Inverse(), Matrix4::Scale(Vector3(100.0f)), 1e-3f));
    EXPECT_NEAR(general.Determinant(), general.Transposed().Determinant(), 1e-4f);
}

TEST(QuaternionTest, ProductComposesRightToLeft)
{
    const Quaternion i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0}, one{0, 0, 0, 1};
    struct Case {
        Quaternion a, b, product;
    };
    // Components are listed x, y, z, w. In the last case w is 4 * 8 - 1 * 5 - 2 * 6 - 3 * 7 = -6,
    // and x is 4 * 5 + 1 * 8 + 2 * 7 - 3 * 6 = 24.
    const Case cases[] = {
        {i, j, k},    {j, i, -k},  {j, k, i},
        {k, j, -i},   {k, i, j},   {i, k, -j},
        {i, i, -one}, {one, j, j}, {Quaternion{1, 2, 3, 4}, Quaternion{5, 6, 7, 8}, Quaternion{24, 48, 48, -6}},
    };
    // Near rather than SameRotation, because a flipped sign would be a wrong product even though
    // it describes the same rotation.
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(c.a * c.b, c.product))
            << ::testing::PrintToString(c.a) << " * " << ::testing::PrintToString(c.b);
    }

    // a * b rotates by b first: 90 degrees about Z, then 90 degrees about X takes +X to +Z.
    const Quaternion aboutZ({0.0f, 0.0f, 1.0f}, kHalfPi);
    const Quaternion aboutX({1.0f, 0.0f, 0.0f}, kHalfPi);
    const Vector3 v{1.0f, 0.0f, 0.0f};
    EXPECT_TRUE(Near((aboutX * aboutZ).Rotate(v), Vector3{0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(Near((aboutX * aboutZ).Rotate(v), aboutX.Rotate(aboutZ.Rotate(v))));
    // In the other order the turn about X leaves +X where it is, and the turn about Z then takes
    // it to +Y.
    EXPECT_TRUE(Near((aboutZ * aboutX).Rotate(v), Vector3{0.0f, 1.0f, 0.0f}));
}

TEST(QuaternionTest, InverseNormalizedAndRotate)
{
    // The inverse is the conjugate over the squared length: 2 / 4 = 0.5.
    EXPECT_TRUE(Near(Quaternion::Inverse({0, 0, 0, 2}), Quaternion{0, 0, 0, 0.5f}));
    EXPECT_EQ(Quaternion::Inverse({0, 0, 0, 0}), Quaternion::Identity());
    EXPECT_EQ(Quaternion::Inverse({1e-4f, 0, 0, 0}), Quaternion::Identity()); // squared length 1e-8
    const Quaternion q{0.2f, -0.4f, 0.6f, 1.5f};
    EXPECT_TRUE(Near(q * q.Inverse(), Quaternion::Identity()));

    EXPECT_EQ(Quaternion::Normalized({0, 0, 0, 0}), Quaternion::Identity());
    // Too short to normalise gives the identity here, whereas vectors give zero.
    EXPECT_EQ(Quaternion::Normalized({1e-8f, 0, 0, 0}), Quaternion::Identity());
    EXPECT_TRUE(Near(Quaternion::Normalized({0, 0, 0, 3}), Quaternion::Identity()));
    EXPECT_NEAR(q.Normalized().Length(), 1.0f, kTolerance);

    struct Case {
        Quaternion rotation;
        Vector3 input, output;
    };
    // The rows with length 2 show that rotation uses the true inverse; the bare conjugate would
    // scale the vector by 4.
    const Case cases[] = {
        {{0, 0, kHalfSqrt2, kHalfSqrt2}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0, 2}, {1, 2, 3}, {1, 2, 3}}, // non-unit: no scaling
        {{0, 0, 2 * kHalfSqrt2, 2 * kHalfSqrt2}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0, 0}, {1, 2, 3}, {0, 0, 0}},  // zero quaternion: identity inverse, zero product
        {{1, 0, 0, 0}, {0, 1, 0}, {0, -1, 0}}, // 180 degrees about X
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(Quaternion::Rotate(c.rotation, c.input), c.output)) << ::testing::PrintToString(c.rotation);
        EXPECT_TRUE(Near(c.rotation * c.input, c.output));
    }
}

TEST(QuaternionTest, AxisAngleAndEuler)
{
    // The axis need not be a unit vector: its length of 5 drops out.
    EXPECT_TRUE(Near(Quaternion({0.0f, 0.0f, 5.0f}, kHalfPi), Quaternion{0, 0, kHalfSqrt2, kHalfSqrt2}));
    // A zero axis leaves the vector part at zero while w keeps the cosine of the half angle, so
    // the result has length 0.707 and is not the identity.
    EXPECT_TRUE(Near(Quaternion({0.0f, 0.0f, 0.0f}, kHalfPi), Quaternion{0, 0, 0, kHalfSqrt2}));

    struct Case {
        Vector3 angles;
        Quaternion expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0, 1}},
        {{0, kHalfPi, 0}, {0, kHalfSqrt2, 0, kHalfSqrt2}},
        {{kHalfPi, 0, 0}, {kHalfSqrt2, 0, 0, kHalfSqrt2}},
        {{0, 0, kPi}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(Quaternion::FromEuler(c.angles), c.expected)) << ::testing::PrintToString(c.angles);
    }

    // X first, then Y, then Z.
    const Vector3 angles{0.4f, -0.9f, 1.7f};
    // The right factor acts first, so the X turn is written last. Three different nonzero angles
    // make a swapped order show.
    const Quaternion composed =
        Quaternion({0, 0, 1}, angles.z) * Quaternion({0, 1, 0}, angles.y) * Quaternion({1, 0, 0}, angles.x);
    EXPECT_TRUE(Near(Quaternion::FromEuler(angles), composed));
}

TEST(QuaternionTest, MatrixConversions)
{
    // The half turns have a trace of -1 and drive the conversion by the largest diagonal entry
    // instead. The diagonal axis makes x and y equal, with w only cos(1.5), about 0.07.
    const Quaternion samples[] = {
        {0, 0, 0, 1},
        Quaternion::FromEuler({0.4f, -0.9f, 1.7f}),
        {1, 0, 0, 0},                         // trace -1, X largest
        {0, 1, 0, 0},                         // Y largest
        {0, 0, 1, 0},                         // Z largest
        Quaternion({1.0f, 1.0f, 0.0f}, 3.0f), // near half turn about a diagonal
        {0, kHalfSqrt2, 0, kHalfSqrt2},
    };
    const Vector3 v{0.3f, -1.2f, 2.0f};
    for (const Quaternion& q : samples) {
        SCOPED_TRACE(::testing::PrintToString(q));
        const Matrix4 m = Quaternion::ToMatrix(q);
        EXPECT_TRUE(Near(m.TransformDirection(v), q.Rotate(v)));
        // The transpose of the block is read, so the round trip gives the conjugate.
        EXPECT_TRUE(SameRotation(Quaternion::FromMatrix(m), q.Conjugate()));
        // Scaling on the right stretches the columns by 2, 3 and 4, and the conversion has to
        // remove those lengths before it reads the rotation.
        EXPECT_TRUE(SameRotation(Quaternion::FromMatrix(m * Matrix4::Scale({2.0f, 3.0f, 4.0f})), q.Conjugate()));
    }
    // Compared with Near, so this also fixes the sign: w comes out positive.
    EXPECT_TRUE(Near(Quaternion::FromMatrix(Quaternion::ToMatrix({0, kHalfSqrt2, 0, kHalfSqrt2})),
                     Quaternion{0, -kHalfSqrt2, 0, kHalfSqrt2}));
    EXPECT_EQ(Quaternion::FromMatrix(Matrix4::Identity()), Quaternion::Identity());
}

TEST(QuaternionTest, SlerpTakesTheShortWay)
{
    const Quaternion a = Quaternion({0.0f, 1.0f, 0.0f}, 0.5f);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        // a and -a are the same rotation, so nothing should move. Even at t = 1 the result is a,
        // which means the sign follows the first argument.
        EXPECT_TRUE(Near(Slerp(a, -a, t), a)) << t;
    }

    const Quaternion identity;
    const Quaternion quarter({0.0f, 0.0f, 1.0f}, kHalfPi);
    struct Case {
        Quaternion from, to;
        float t;
        Quaternion expected;
    };
    const Quaternion oneDegree({0.0f, 0.0f, 1.0f}, kDegToRad);
    // The quarter turn has a cosine of 0.707 with the identity and takes the spherical path; one
    // degree has cos(0.5 degrees), about 0.99996, and takes the linear one. The negated target
    // must give the same 45 degrees as the plain one.
    const Case cases[] = {
        {identity, quarter, 0.0f, identity},
        {identity, quarter, 1.0f, quarter},
        {identity, quarter, 0.5f, Quaternion({0.0f, 0.0f, 1.0f}, kHalfPi / 2.0f)},
        {identity, -quarter, 0.5f, Quaternion({0.0f, 0.0f, 1.0f}, kHalfPi / 2.0f)},
        // Closer than the 0.9995 cosine: the normalised linear blend.
        {identity, oneDegree, 0.3f, (identity + (oneDegree - identity) * 0.3f).Normalized()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(Slerp(c.from, c.to, c.t), c.expected)) << c.t;
    }
}
