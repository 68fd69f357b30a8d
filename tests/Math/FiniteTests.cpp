/*
 * Checks the finiteness tests for floats, vectors, quaternions and matrices, and the fallback
 * built on the same idea. The first test plants one bad value at a time and then feeds in extreme
 * but finite values; the second checks which inputs the fallback replaces.
 */
#include "Math/Finite.h"

#include <gtest/gtest.h>

#include "Support/NonFinite.h"

namespace {

using Orvek::Math::FiniteOr;
using Orvek::Math::IsFinite;
using Orvek::Math::Matrix4;
using Orvek::Math::Quaternion;
using Orvek::Math::Vector2;
using Orvek::Math::Vector3;
using Orvek::Testing::kInf;
using Orvek::Testing::kNaN;

// Each bad value in each component on its own: a check that reads one component too few lets the last one through.
TEST(FiniteTests, AnyNonFiniteComponentFailsTheCheck)
{
    for (const float bad : {kNaN, kInf, -kInf}) {
        for (int k = 0; k < 2; ++k) {
            // Built anew on each pass, so the earlier bad component cannot hide a missed one.
            Vector2 v{1.0f, 2.0f};
            (k == 0 ? v.x : v.y) = bad;
            EXPECT_FALSE(IsFinite(v)) << "Vector2 component " << k;
        }
        for (int k = 0; k < 3; ++k) {
            Vector3 v{1.0f, 2.0f, 3.0f};
            (k == 0 ? v.x : k == 1 ? v.y : v.z) = bad;
            EXPECT_FALSE(IsFinite(v)) << "Vector3 component " << k;
        }
        for (int k = 0; k < 4; ++k) {
            Quaternion q;
            (k == 0 ? q.x : k == 1 ? q.y : k == 2 ? q.z : q.w) = bad;
            EXPECT_FALSE(IsFinite(q)) << "Quaternion component " << k;
        }
        for (int k = 0; k < 16; ++k) {
            Matrix4 m;
            m.m[k] = bad;
            EXPECT_FALSE(IsFinite(m)) << "Matrix4 element " << k;
        }
        EXPECT_FALSE(IsFinite(bad));
    }
    // Squaring 1e30 overflows a float, so a check made through the squared length would wrongly
    // fail here.
    EXPECT_TRUE(IsFinite(Vector2{-1.0f, 1e30f}));
    EXPECT_TRUE(IsFinite(Vector3{0.0f, -0.0f, 1e-30f}));
    EXPECT_TRUE(IsFinite(Quaternion{}));
    EXPECT_TRUE(IsFinite(Matrix4{}));
}

TEST(FiniteTests, FiniteOrKeepsFiniteValuesAndReplacesTheRest)
{
    EXPECT_EQ(FiniteOr(-2.5f, 7.0f), -2.5f);
    // Zero is a finite value and must not trigger the fallback.
    EXPECT_EQ(FiniteOr(0.0f, 7.0f), 0.0f);
    EXPECT_EQ(FiniteOr(kNaN, 7.0f), 7.0f);
    EXPECT_EQ(FiniteOr(kInf, 7.0f), 7.0f);
    EXPECT_EQ(FiniteOr(-kInf, 7.0f), 7.0f);
}

} // namespace
