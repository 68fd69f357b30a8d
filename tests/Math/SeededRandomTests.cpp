/*
 * Pins the exact sequences of SeededRandom with expected values worked out in wrapping 32-bit
 * arithmetic, so a changed multiplier, increment or choice of state bits fails here.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Math/SeededRandom.h"

namespace {

using Orvek::Math::SeededRandom;

TEST(SeededRandomTest, StepsTheLinearCongruenceAndSeedZeroActsAs12345)
{
    SeededRandom rng(0);
    SeededRandom same(12345);
    // 12345 × 1103515245 + 12345 mod 2^32 = 3554416254; its bits 16..30 are 21468.
    EXPECT_EQ(rng.Next(), 21468u);
    EXPECT_EQ(same.Next(), 21468u);
    EXPECT_EQ(rng.Below(0), 0u) << "no step";
    // Both generators have made one step by now, so equal values show that Below(0) left the state
    // alone.
    EXPECT_EQ(rng.Next(), same.Next());
    SeededRandom negative(-1);
    // The seed -1 wraps to 0xFFFFFFFF, and the unsigned product wraps the same way as the
    // generator's.
    EXPECT_EQ(negative.Next(), ((0xFFFFFFFFu * 1103515245u + 12345u) >> 16) & 0x7FFFu);
    SeededRandom fraction(7);
    const float f = fraction.Fraction();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
}

TEST(SeededRandomTest, TheDebrisStepsKeepTheirSequence)
{
    SeededRandom debris(54321u, SeededRandom::kDebrisSteps);
    // 54321 × 1664525 + 1013904223 mod 2^32 = 0x49CE3FDC; its low 24 bits are 0xCE3FDC.
    EXPECT_EQ(static_cast<double>(debris.LowFraction()), static_cast<double>(0xCE3FDCu / 16777215.0f));
    EXPECT_EQ(debris.State(), 54321u * 1664525u + 1013904223u);
    SeededRandom copy = debris;
    EXPECT_EQ(debris.LowFraction(), copy.LowFraction()) << "a copy goes on the same way";
}

} // namespace
