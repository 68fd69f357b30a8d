/*
 * Guards the noise kernels and the layered sums built on them, from the integer hashes up to the
 * curl field. Some tests fix exact outputs, because a change in the last bit alters stored worlds;
 * others check properties such as range, continuity, independence of seeds and low divergence. The
 * sums are compared with kernels called by hand, which fixes how each octave scales its
 * coordinates, weight and seed. The remaining tests cover bad input: too many octaves, weights
 * that cancel, and coordinates too far out or not finite.
 */
#include "Math/Noise.h"
#include "Support/NonFinite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace Orvek::Noise;
using Orvek::Math::Vector3;

using Orvek::Testing::kInf;
using Orvek::Testing::kNaN;

// Values that stored games rely on, to the last bit.
TEST(NoiseKernels, ReferenceValuesAndHashConstantsAreExact)
{
    struct Case {
        const char* name;
        float value;
        float expected;
    };
    // Two values can be checked by hand. Worley2D at (0.5, 0.25) is the distance to the corner (0,
    // 0), sqrt(0.25 + 0.0625) = 0.559017. In the FBM2D sum with seed 0, layers three to six land
    // on whole coordinates such as (2, 1) and add nothing, yet their weights still count in the
    // norm of 1.96875.
    const Case cases[] = {
        {"Perlin2D(0.5, 0.25, 0)", Perlin2D(0.5f, 0.25f, 0), 0.25f},
        {"Perlin2D(1.3, -2.7, 42)", Perlin2D(1.3f, -2.7f, 42), -0.0818909109f},
        {"Simplex2D(0.5, 0.25, 0)", Simplex2D(0.5f, 0.25f, 0), 0.477721125f},
        {"Simplex2D(1.3, -2.7, 42)", Simplex2D(1.3f, -2.7f, 42), -0.00356300315f},
        {"Simplex3D(0.5, 0.25, -1.75, 0)", Simplex3D(0.5f, 0.25f, -1.75f, 0), 0.5086236f},
        {"Simplex3D(1.3, -2.7, 0.6, 42)", Simplex3D(1.3f, -2.7f, 0.6f, 42), -0.0299172048f},
        {"Worley2D(0.5, 0.25, 0)", Worley2D(0.5f, 0.25f, 0), 0.559017003f},
        {"Worley2D(1.3, -2.7, 42)", Worley2D(1.3f, -2.7f, 42), 0.673545718f},
        {"FBM2D(0.5, 0.25, 6 octaves, seed 0)", FBM2D(0.5f, 0.25f, 6, 2.0f, 0.5f, 1.0f, 0), 0.253968269f},
        {"FBM2D(1.3, -2.7, 6 octaves, seed 42)", FBM2D(1.3f, -2.7f, 6, 2.0f, 0.5f, 1.0f, 42), -0.298152566f},
        {"Perlin3D(0.5, 0.5, 0.5, 0)", Perlin3D(0.5f, 0.5f, 0.5f, 0), 0.25f},
        {"Perlin3D(1.25, -0.5, 3.75, 7)", Perlin3D(1.25f, -0.5f, 3.75f, 7), 0.168721199f},
    };
    for (const Case& c : cases) {
        // Bitwise agreement is intended, so no tolerance: even reordering the floating-point
        // operations in a kernel can break this.
        EXPECT_EQ(c.value, c.expected) << c.name;
    }
    EXPECT_EQ(Mix32(0), 0u);
    EXPECT_EQ(Mix32(1), 0x31251BA7u);
    EXPECT_EQ(Hash2D(0, 0, 0), 0u);
    EXPECT_EQ(Hash2D(1, 0, 0), 0x3EB2E178u);
    EXPECT_EQ(Hash3D(1, 1, 1, 0), 0x9C21D4E2u);
    EXPECT_EQ(Worley2D(0.0f, 0.0f, 0), 0.0f) << "the feature point of cell (0, 0) is its corner";
    EXPECT_EQ(Worley3D(0.0f, 0.0f, 0.0f, 0), 0.0f);
}

TEST(NoiseKernels, GradientNoiseIsZeroAtLatticePointsAndSimplexAtTheOrigin)
{
    // The large seeds set the top bit, where a detour through signed arithmetic would show.
    for (const uint32_t seed : {0u, 1u, 42u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        for (const float x : {-3.0f, -1.0f, 0.0f, 2.0f, 1000.0f}) {
            for (const float y : {-7.0f, 0.0f, 5.0f}) {
                EXPECT_EQ(Perlin2D(x, y, seed), 0.0f);
                // x - y keeps the third coordinate whole, so the point stays on the lattice. The
                // offset to its own corner is zero there and the other corners have no weight,
                // whatever the seed hashes to.
                EXPECT_EQ(Perlin3D(x, y, x - y, seed), 0.0f);
            }
        }
        // The simplex lattice is skewed, so whole coordinates are not generally its vertices; the
        // origin is one.
        EXPECT_EQ(Simplex2D(0.0f, 0.0f, seed), 0.0f);
        EXPECT_EQ(Simplex3D(0.0f, 0.0f, 0.0f, seed), 0.0f);
    }
}

TEST(NoiseKernels, Grad2DPairsNameTheSameDiagonal)
{
    // Eight hash values share four diagonals, and these pairs are part of the stored look.
    const int pairs[][2] = {{0, 4}, {1, 6}, {2, 5}, {3, 7}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(Grad2D(pair[0], 0.3f, -0.8f), Grad2D(pair[1], 0.3f, -0.8f)) << pair[0] << " and " << pair[1];
    }
    // Case 0 is x + y and case 3 is -x - y, which with y = -0.8 gives -0.5 and 0.5.
    EXPECT_EQ(Grad2D(0, 0.3f, -0.8f), 0.3f - 0.8f);
    EXPECT_EQ(Grad2D(3, 0.3f, -0.8f), -0.3f + 0.8f);
    // The twelve edges: 12 to 15 repeat four of them.
    EXPECT_EQ(Grad3D(12, 0.5f, 0.25f, 2.0f), 0.5f + 0.25f);
    // The three inputs differ in size, so each sum identifies its edge: -x + y gives -0.25 here,
    // and -y + z gives 1.75 below.
    EXPECT_EQ(Grad3D(14, 0.5f, 0.25f, 2.0f), 0.25f - 0.5f);
    EXPECT_EQ(Grad3D(13, 0.5f, 0.25f, 2.0f), -0.25f + 2.0f);
}

// Value and slope on both sides of a cell face agree: a seam would show as a crease in terrain and flow.
TEST(NoiseKernels, ValueAndSlopeAreContinuousAcrossCellFaces)
{
    // Each entry varies one axis and holds the others off the lattice, so a crossing involves a
    // single face.
    const std::function<float(float)> kernels[] = {
        [](float x) { return Perlin2D(x, 0.37f, 5); },        [](float x) { return Perlin3D(x, 0.37f, -1.6f, 5); },
        [](float x) { return Perlin3D(0.61f, 0.37f, x, 9); }, [](float x) { return Value2D(x, 0.37f, 5); },
        [](float x) { return Value3D(0.2f, x, 0.9f, 5); },
    };
    constexpr float h = 1e-3f;
    for (std::size_t k = 0; k < std::size(kernels); ++k) {
        SCOPED_TRACE(k);
        for (const float face : {-2.0f, 1.0f, 3.0f}) {
            const auto& f = kernels[k];
            // The points are 0.002 apart, so the bound of 0.01 leaves room for a slope of up to 5.
            EXPECT_NEAR(f(face - h), f(face + h), 0.01f);
            // Both samples of a slope lie on the same side of the face: 0.998 and 0.999 below 1,
            // 1.001 and 1.002 above it. A difference across the face would average a crease away.
            const float slopeBelow = (f(face - h) - f(face - 2 * h)) / h;
            const float slopeAbove = (f(face + 2 * h) - f(face + h)) / h;
            // The slopes are centred 0.003 apart, so curvature alone makes them differ a little.
            EXPECT_NEAR(slopeBelow, slopeAbove, 0.05f);
        }
    }
}

TEST(NoiseKernels, NegativeCoordinatesUseTheFloor)
{
    // -0.5 lies halfway between the corners -1 and 0, whose values value noise returns at whole coordinates.
    const float left = Value2D(-1.0f, 3.0f, 11);
    const float right = Value2D(0.0f, 3.0f, 11);
    // Halfway through a cell the fade weight is exactly one half, so the result is the plain mean.
    // Truncation would pick cell 0 for -0.5 instead of cell -1.
    EXPECT_EQ(Value2D(-0.5f, 3.0f, 11), left + (right - left) * 0.5f);
    // If both corners had the same value, the check above would pass for almost any interpolation
    // weight.
    EXPECT_NE(left, right);
    EXPECT_EQ(Perlin2D(-0.5f, 0.0f, 3), Perlin2D(-0.5f, 0.0f, 3)) << "deterministic";
    EXPECT_NE(Perlin2D(-0.5f, 0.25f, 3), Perlin2D(0.5f, 0.25f, 3));
}

// Range, determinism and unrelated neighbouring seeds, over a grid of points.
TEST(NoiseKernels, KernelsStayInRangeRepeatAndDecorrelateAcrossSeeds)
{
    // Gives 2D and 3D kernels one signature. The 3D entries derive their third coordinate from x
    // and y, so it varies over the grid too.
    struct Kernel {
        const char* name;
        std::function<float(float, float, uint32_t)> sample;
        float low;
        float high; ///< inclusive
    };
    const Kernel kernels[] = {
        {"Value2D", [](float x, float y, uint32_t s) { return Value2D(x, y, s); }, -1.0f, 1.0f},
        {"Value3D", [](float x, float y, uint32_t s) { return Value3D(x, y, x * 0.3f, s); }, -1.0f, 1.0f},
        {"Perlin2D", [](float x, float y, uint32_t s) { return Perlin2D(x, y, s); }, -1.0f, 1.0f},
        {"Perlin3D", [](float x, float y, uint32_t s) { return Perlin3D(x, y, y - x, s); }, -1.5f, 1.5f},
        {"Simplex2D", [](float x, float y, uint32_t s) { return Simplex2D(x, y, s); }, -1.0f, 1.0f},
        {"Simplex3D", [](float x, float y, uint32_t s) { return Simplex3D(x, y, x + y, s); }, -1.0f, 1.0f},
        {"Worley2D", [](float x, float y, uint32_t s) { return Worley2D(x, y, s); }, 0.0f, 1.0f},
        {"Worley3D", [](float x, float y, uint32_t s) { return Worley3D(x, y, 0.5f * y, s); }, 0.0f, 1.0f},
    };
    for (const Kernel& kernel : kernels) {
        SCOPED_TRACE(kernel.name);
        double sumA = 0, sumB = 0, sumAA = 0, sumBB = 0, sumAB = 0;
        int n = 0;
        for (int i = 0; i < 40; ++i) {
            for (int j = 0; j < 40; ++j) {
                // The grid runs from -10 to 10.67 in x and from -7 to 11.33 in y. Steps of 0.53
                // and 0.47 spread the samples over many positions within a cell, on both sides of
                // zero.
                const float x = -10.0f + 0.53f * static_cast<float>(i);
                const float y = -7.0f + 0.47f * static_cast<float>(j);
                // Neighbouring seeds matter because the layered sums give successive octaves
                // successive seeds.
                const float a = kernel.sample(x, y, 77);
                const float b = kernel.sample(x, y, 78);
                ASSERT_EQ(a, kernel.sample(x, y, 77));
                ASSERT_GE(a, kernel.low) << x << ", " << y;
                ASSERT_LE(a, kernel.high) << x << ", " << y;
                // Value noise has a half-open range: -1 may occur, 1 may not. The rfind call at
                // position 0 is a prefix test.
                if (kernel.low == -1.0f && std::string(kernel.name).rfind("Value", 0) == 0) {
                    ASSERT_LT(a, 1.0f);
                }
                sumA += a, sumB += b, sumAA += a * a, sumBB += b * b, sumAB += a * b;
                ++n;
            }
        }
        // Covariance as the mean of the products minus the product of the means, over 1600
        // samples; dividing by both deviations below turns it into a correlation.
        const double covariance = sumAB / n - (sumA / n) * (sumB / n);
        const double varianceA = sumAA / n - (sumA / n) * (sumA / n);
        const double varianceB = sumBB / n - (sumB / n) * (sumB / n);
        // Comes before the correlation because a constant field would make that a division of zero
        // by zero.
        ASSERT_GT(varianceA, 1e-4) << "a field, not a constant";
        EXPECT_LT(std::fabs(covariance / std::sqrt(varianceA * varianceB)), 0.2) << "seed 78 repeats seed 77";
    }
}

TEST(NoiseKernels, OctaveSeedsWrapAtTheTopOfTheRange)
{
    const uint32_t top = 0xFFFFFFFFu;
    const float x = 0.3f, y = 0.6f, z = -0.2f;
    // The second octave's seed is top + 1, which wraps to 0 in unsigned arithmetic. The weights 1
    // and 0.5 give the norm of 1.5.
    EXPECT_EQ(FBM2D(x, y, 2, 2.0f, 0.5f, 1.0f, top),
              (Perlin2D(x, y, top) * 1.0f + Perlin2D(x * 2.0f, y * 2.0f, 0) * 0.5f) / 1.5f);
    EXPECT_EQ(FBM3D(x, y, z, 2, 2.0f, 0.5f, 1.0f, top),
              (Perlin3D(x, y, z, top) * 1.0f + Perlin3D(x * 2.0f, y * 2.0f, z * 2.0f, 0) * 0.5f) / 1.5f);
    // One octave has a norm of 1, so the sum reduces to the kernel at coordinates multiplied by
    // the base frequency.
    EXPECT_EQ(FBM2D(x, y, 1, 2.0f, 0.5f, 3.0f, 9), Perlin2D(x * 3.0f, y * 3.0f, 9));
}

TEST(NoiseKernels, RidgedSumsAreZeroWithoutOctavesAndTheirWeightStaysWithinOne)
{
    EXPECT_EQ(Ridged2D(0.3f, 0.7f, 0, 2.0f, 0.5f, 1.0f, 1), 0.0f);
    EXPECT_EQ(Ridged3D(0.3f, 0.7f, 0.1f, -5, 2.0f, 0.5f, 1.0f, 1), 0.0f);
    // With persistence 3 a layer's share is r^2 times a weight of at most 1, so the sum stays below the sum of the
    // amplitudes; an unclamped weight would grow it geometrically.
    constexpr int octaves = 6;
    float amplitudes = 0.0f;
    // Adds 1 + 3 + 9 + 27 + 81 + 243 = 364, the ceiling for both ridged sums.
    for (int n = 0, a = 1; n < octaves; ++n, a *= 3) {
        amplitudes += static_cast<float>(a);
    }
    float largest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        const float x = 0.173f * static_cast<float>(i);
        const float r2 = Ridged2D(x, 0.4f, octaves, 2.0f, 3.0f, 1.0f, 3);
        const float r3 = Ridged3D(x, 0.4f, -x, octaves, 2.0f, 3.0f, 1.0f, 3);
        EXPECT_GE(r2, 0.0f);
        EXPECT_LE(r2, amplitudes);
        EXPECT_LE(r3, amplitudes);
        largest = std::max(largest, r2);
    }
    // Ridged sums are not divided by their total weight, so values above 1 must occur. This also
    // keeps the upper bounds from passing on a field of zeros.
    EXPECT_GT(largest, 1.0f) << "the amplitude still grows";
}

// The norm rule and the octave cap: no 0/0, no frame spent in two billion layers.
TEST(NoiseKernels, DegenerateAndHugeOctaveCountsGiveFiniteValuesAtOnce)
{
    using Sum = std::function<float(int32_t, float)>;
    // Only the octave count and the gain vary; the remaining arguments stay fixed so that results
    // can be compared exactly.
    const std::pair<const char*, Sum> sums[] = {
        {"FBM2D", [](int32_t o, float g) { return FBM2D(0.5f, 0.25f, o, 2.0f, g, 1.0f, 0); }},
        {"FBM3D", [](int32_t o, float g) { return FBM3D(0.5f, 0.25f, 0.1f, o, 2.0f, g, 1.0f, 0); }},
        {"Billow2D", [](int32_t o, float g) { return Billow2D(0.5f, 0.25f, o, 2.0f, g, 1.0f, 0); }},
        {"Billow3D", [](int32_t o, float g) { return Billow3D(0.5f, 0.25f, 0.1f, o, 2.0f, g, 1.0f, 0); }},
        {"Ridged2D", [](int32_t o, float g) { return Ridged2D(0.5f, 0.25f, o, 2.0f, g, 1.0f, 0); }},
        {"Ridged3D", [](int32_t o, float g) { return Ridged3D(0.5f, 0.25f, 0.1f, o, 2.0f, g, 1.0f, 0); }},
    };
    for (const auto& [name, sum] : sums) {
        SCOPED_TRACE(name);
        // Ridged sums have no norm that could cancel to zero, and their zero-octave result has a
        // test of its own.
        if (std::string(name).rfind("Ridged", 0) != 0) {
            EXPECT_EQ(sum(0, 0.5f), 0.0f);
            EXPECT_EQ(sum(-3, 0.5f), 0.0f);
            EXPECT_EQ(sum(2, -1.0f), 0.0f) << "weights 1 and -1 cancel";
        }
        // The largest count must give the very value of the capped count, which shows that the
        // extra layers are dropped and not merely harmless.
        const float many = sum(std::numeric_limits<int32_t>::max(), 0.5f);
        EXPECT_TRUE(std::isfinite(many));
        EXPECT_EQ(many, sum(kMaxOctaves, 0.5f));
        // With a gain of 0.5 a 33rd layer weighs 2^-32, too little to change a float sum near 1,
        // so the equal-weight comparison after this loop is the one that can expose it.
        EXPECT_EQ(sum(33, 0.5f), sum(kMaxOctaves, 0.5f));
        EXPECT_TRUE(std::isfinite(sum(kMaxOctaves, 0.5f)));
    }
    // Equal weights at one frequency: a 33rd layer would move the mean.
    EXPECT_EQ(FBM2D(0.3f, 0.6f, 33, 1.0f, 1.0f, 1.0f, 0), FBM2D(0.3f, 0.6f, kMaxOctaves, 1.0f, 1.0f, 1.0f, 0));
    EXPECT_EQ(FBM3D(0.3f, 0.6f, 0.1f, 99, 1.0f, 1.0f, 1.0f, 0),
              FBM3D(0.3f, 0.6f, 0.1f, kMaxOctaves, 1.0f, 1.0f, 1.0f, 0));
}

TEST(NoiseKernels, FarInfiniteAndNaNCoordinatesSampleZero)
{
    const std::function<float(float)> kernels[] = {
        [](float v) { return Perlin2D(v, 0.5f, 1); },
        [](float v) { return Perlin2D(0.5f, v, 1); },
        [](float v) { return Perlin3D(0.5f, 0.5f, v, 1); },
        [](float v) { return Simplex2D(v, 0.5f, 1); },
        [](float v) { return Simplex3D(0.5f, v, 0.5f, 1); },
        [](float v) { return Worley2D(v, 0.5f, 1); },
        [](float v) { return Worley3D(0.5f, 0.5f, v, 1); },
        [](float v) { return Value2D(0.5f, v, 1); },
        [](float v) { return Value3D(v, 0.5f, 0.5f, 1); },
        [](float v) { return DomainWarp2D(v, 0.5f, 1.0f, 1.0f, 1); },
        [](float v) { return DomainWarp3D(0.5f, v, 0.5f, 1.0f, 1.0f, 1); },
    };
    for (std::size_t k = 0; k < std::size(kernels); ++k) {
        // 3e9 exceeds the largest 32-bit signed integer, 2147483647, and converting such a floor,
        // an infinity or NaN to that type is undefined in C++. The kernels must answer zero
        // instead.
        for (const float v : {3e9f, -3e9f, kInf, -kInf, kNaN}) {
            EXPECT_EQ(kernels[k](v), 0.0f) << "kernel " << k << " at " << v;
        }
        EXPECT_TRUE(std::isfinite(kernels[k](2.0e9f))) << "kernel " << k << ": a floor inside the range";
    }
    // A far octave still counts in the norm: the frequency reaches 2^32 at the 33rd layer.
    EXPECT_TRUE(std::isfinite(FBM2D(0.5f, 0.25f, 40, 2.0f, 0.5f, 1.0f, 0)));
    // The frequency is 1e30 at the second layer and overflows to infinity at the third, so later
    // layers sample infinite coordinates and must add zero, not NaN.
    EXPECT_TRUE(std::isfinite(FBM2D(0.5f, 0.25f, 6, 1e30f, 0.5f, 1.0f, 0)));
    // Each potential sample around this point has a bad coordinate and reads zero, so the
    // differences vanish in all three components.
    const Vector3 far = Curl3D(kNaN, 0.0f, 3e9f, 4, 2.0f, 0.5f, 1.0f, 0);
    EXPECT_EQ(far.x, 0.0f);
    EXPECT_EQ(far.y, 0.0f);
    EXPECT_EQ(far.z, 0.0f);
}

// The flow neither gathers nor spreads: the curl's divergence is the differencing error, small against the flow.
TEST(NoiseKernels, CurlFlowIsNearlyDivergenceFree)
{
    // Ten times the 0.001 step that the curl itself uses for its differences, so its rounding
    // noise is not magnified as much here.
    constexpr float h = 0.01f;
    for (int i = 0; i < 20; ++i) {
        const float x = 0.37f * static_cast<float>(i) - 3.0f;
        const float y = 0.21f * static_cast<float>(i);
        const float z = 1.5f - 0.13f * static_cast<float>(i);
        const auto curl = [](float px, float py, float pz) { return Curl3D(px, py, pz, 2, 2.0f, 0.5f, 1.0f, 4); };
        const Vector3 c = curl(x, y, z);
        // Central differences of each component along its own axis; their sum is the divergence.
        const float divergence = (curl(x + h, y, z).x - curl(x - h, y, z).x) / (2 * h) +
                                 (curl(x, y + h, z).y - curl(x, y - h, z).y) / (2 * h) +
                                 (curl(x, y, z + h).z - curl(x, y, z - h).z) / (2 * h);
        // A slope across the axes, which does not enter the divergence, serves as the scale of the
        // flow. A slope of 5 raises the allowance from 0.05 to 0.15.
        const float gradient = (curl(x + h, y, z).y - curl(x - h, y, z).y) / (2 * h);
        EXPECT_LT(std::fabs(divergence), 0.05f + 0.02f * std::fabs(gradient)) << i;
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
    }
}

TEST(NoiseKernels, CurlTakesTheCurlOfThreeSeededPotentials)
{
    const Vector3 flow = Curl3D(0.3f, 0.4f, 0.5f, 4, 2.0f, 0.5f, 1.0f, 0);
    // The potentials' seeds are part of every stored field's look.
    const float x = 0.3f, y = 0.4f, z = 0.5f, e = 0.001f;
    // Four octaves use four successive seeds, so the potentials starting at 0, 31337 and 71093
    // share none.
    const auto p = [](uint32_t s, float px, float py, float pz) { return FBM3D(px, py, pz, 4, 2.0f, 0.5f, 1.0f, s); };
    // The x component is the y slope of the third potential minus the z slope of the second. The
    // comparison is exact, so the step, the divisor and the order of the subtractions all belong
    // to the contract.
    EXPECT_EQ(flow.x, (p(71093, x, y + e, z) - p(71093, x, y - e, z)) / 0.002f -
                          (p(31337, x, y, z + e) - p(31337, x, y, z - e)) / 0.002f);
    // Here it is the z slope of the first potential, seed 0, minus the x slope of the third;
    // swapping the two terms would reverse the flow.
    EXPECT_EQ(flow.y, (p(0, x, y, z + e) - p(0, x, y, z - e)) / 0.002f -
                          (p(71093, x + e, y, z) - p(71093, x - e, y, z)) / 0.002f);
    // Potentials that were zero everywhere would satisfy the equalities above, so some movement is
    // required as well.
    EXPECT_GT(std::fabs(flow.x) + std::fabs(flow.y) + std::fabs(flow.z), 0.01f) << "a flow, not a still field";
}

} // namespace
