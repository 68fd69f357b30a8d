/*
 * Checks the CPU versions of the small formulas behind the ray traced effects: refraction, the
 * translucency weight, the tilt of reflection rays, and the sky and hit colours. Expected values
 * come from the optics formulas or from simple geometry, with tolerances for float rounding. The
 * tests need no device and share only the vector comparison helper.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Renderer/RayTracing/RTEffectMath.h"

namespace {

using namespace Orvek;
using Math::Vector3;

// Compares by component, so a failure names the row and shows which axis is off.
void ExpectNear(const Vector3& a, const Vector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST(RTEffectMath, RefractionBendsTowardsTheNormalAndReflectsPastTheCriticalAngle)
{
    const Vector3 up{0.0f, 1.0f, 0.0f};
    // The ratio of refractive indices, the side the ray comes from over the side it enters, for
    // glass of index 1.5.
    constexpr float kIntoGlass = 1.0f / 1.5f;
    constexpr float kOutOfGlass = 1.5f;
    const float s45 = std::sqrt(0.5f);
    struct Row {
        const char* what;
        Vector3 view;
        float eta;
        Vector3 want;
    };
    // Snell: sin t = eta sin i. Out of glass the critical angle is asin(1 / 1.5) = 41.8 degrees.
    const float sinInto = kIntoGlass * s45;
    // The sine is 0.75 here, which is 48.6 degrees. At 45 degrees it would be 1.5 x 0.7071 = 1.06;
    // no angle has that sine, so those rows expect a mirrored ray instead.
    const float sinOut30 = kOutOfGlass * 0.5f;
    const Row rows[] = {
        {"head-on goes straight through", {0.0f, -1.0f, 0.0f}, kIntoGlass, {0.0f, -1.0f, 0.0f}},
        {"45 degrees into glass bends to 28 degrees",
         {s45, -s45, 0.0f},
         kIntoGlass,
         {sinInto, -std::sqrt(1.0f - sinInto * sinInto), 0.0f}},
        {"30 degrees out of glass bends to 48.6 degrees",
         {0.5f, -std::sqrt(0.75f), 0.0f},
         kOutOfGlass,
         {sinOut30, -std::sqrt(1.0f - sinOut30 * sinOut30), 0.0f}},
        {"45 degrees out of glass reflects", {s45, -s45, 0.0f}, kOutOfGlass, {s45, s45, 0.0f}},
        {"grazing out of glass reflects", {1.0f, -0.01f, 0.0f}, kOutOfGlass, {1.0f, 0.01f, 0.0f}},
    };
    for (const Row& row : rows) {
        ExpectNear(Renderer::RefractOrReflect(row.view, up, row.eta), row.want, row.what);
    }
}

TEST(RTEffectMath, SchlickWeightIsHalfTheTransmittedLight)
{
    struct Row {
        float cosTheta;
        float want;
    };
    // The weight is (1 - F) / 2 with F = 0.04 + 0.96 (1 - cos)^5. At a cosine of 0.5, F is 0.07
    // and the weight 0.465. Negative cosines are clamped, or F would pass 1 and the weight turn
    // negative.
    const Row rows[] = {
        {1.0f, 0.48f},                                      // F = 0.04 head-on
        {0.5f, (1.0f - (0.04f + 0.96f * 0.03125f)) * 0.5f}, // (1 - cos)^5 = 1/32
        {0.0f, 0.0f},                                       // F = 1 at grazing
        {-0.5f, 0.0f},                                      // seen from behind: as grazing
        {0.001f, (1.0f - (0.04f + 0.96f * std::pow(0.999f, 5.0f))) * 0.5f},
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(Renderer::TranslucencyWeight(row.cosTheta), row.want, 1e-6f) << row.cosTheta;
    }
    // These two lines fence in the cut-off: the weight is about 0.0024 at a cosine of 0.001 and
    // about 0.109 at 0.05, so the threshold must lie between them.
    EXPECT_LT(Renderer::TranslucencyWeight(0.001f), Renderer::kMinTranslucencyWeight) << "grazing writes nothing";
    EXPECT_GT(Renderer::TranslucencyWeight(0.05f), Renderer::kMinTranslucencyWeight);
}

TEST(RTEffectMath, TheReflectionTiltLeansOneWayAndStaysSmall)
{
    const Vector3 down{0.0f, -1.0f, 0.0f};
    // Checked by itself first, then used as a slanted axis in the table, so that the basis is also
    // tried away from the coordinate axes.
    const Vector3 mirrored = Renderer::Reflect(Vector3{0.6f, -0.8f, 0.0f}, {0.0f, 1.0f, 0.0f});
    ExpectNear(mirrored, {0.6f, 0.8f, 0.0f}, "mirror about the floor");
    struct Row {
        const char* what;
        Vector3 direction;
        Math::Vector2 u;
    };
    const Row rows[] = {
        {"no tilt", {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}},
        {"largest tilt", {0.0f, 0.0f, 1.0f}, {0.999f, 0.999f}},
        {"straight down uses +x as up", down, {0.5f, 0.25f}},
        {"mirrored", mirrored, {0.3f, 0.9f}},
    };
    for (const Row& row : rows) {
        // The two numbers in u scale offsets along the basis vectors by up to 0.01 each. As u is
        // never negative, the tilt leans to one side only, which the dot products with t and b
        // confirm.
        const Vector3 tilted = Renderer::TiltedDirection(row.direction, row.u, 0.01f);
        EXPECT_NEAR(tilted.Dot(tilted), 1.0f, 1e-5f) << row.what;
        // At most 0.01 x sqrt(2) off the axis.
        EXPECT_GE(tilted.Dot(row.direction), std::cos(0.0142f)) << row.what;
        Vector3 t;
        Vector3 b;
        // The basis is built again from the same direction to measure the tilt in the axes it was
        // made in; this relies on OrthonormalBasis giving the same answer for the same input.
        Renderer::OrthonormalBasis(row.direction, t, b);
        EXPECT_GE(tilted.Dot(t), 0.0f) << row.what << ": offsets are not centred";
        EXPECT_GE(tilted.Dot(b), 0.0f) << row.what;
        EXPECT_NEAR(t.Dot(row.direction), 0.0f, 1e-6f) << row.what;
        EXPECT_NEAR(b.Dot(t), 0.0f, 1e-6f) << row.what;
    }
    ExpectNear(Renderer::TiltedDirection({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}, 0.01f), {0.0f, 0.0f, 1.0f}, "none");
}

TEST(RTEffectMath, SkyAndHitColours)
{
    // Red falls and blue rises from the lower end to the upper one, so swapped ends would fail.
    ExpectNear(Renderer::ReflectionSkyColour({0.0f, 1.0f, 0.0f}), {0.2f, 0.4f, 0.8f}, "straight up");
    ExpectNear(Renderer::ReflectionSkyColour({0.0f, -1.0f, 0.0f}), {0.5f, 0.6f, 0.7f}, "straight down");
    ExpectNear(Renderer::ReflectionHitColour({0.0f, -1.0f, 0.0f}), {0.5f, 0.5f, 0.5f}, "a floor seen from above");
    ExpectNear(Renderer::ReflectionHitColour({1.0f, 0.0f, 0.0f}), {0.15f, 0.15f, 0.15f}, "a wall seen sideways");
}

} // namespace
