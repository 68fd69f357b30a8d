/*
 * Checks the weather simulation, which Update drives one time step at a time around a camera
 * position. SetWeather only requests a kind; later updates blend rain, snow and fog toward its
 * targets, and the current kind changes when the transition ends. The intensities control how many
 * particles are spawned into a pool whose size Initialize fixes, so that call comes first. A storm
 * also runs a clock that triggers lightning. Tests that compare kinds or need a separate pool
 * create their own system next to the fixture's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Simulation/WeatherSystem.h"

using namespace Orvek;
using Simulation::WeatherParticle;
using Simulation::WeatherSystem;

namespace {

constexpr WeatherType kClear = WeatherType::Clear;
constexpr WeatherType kRain = WeatherType::Rain;
constexpr WeatherType kSnow = WeatherType::Snow;
constexpr WeatherType kStorm = WeatherType::Storm;
const Math::Vector3 kCamera{0.0f, 0.0f, 0.0f};

class WeatherTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with an empty pool of 500
    // particles.
    void SetUp() override { weather.Initialize(500); }

    /// Steps until the condition holds or the budget of frames runs out; the frames taken.
    template <typename Condition>
    int StepUntil(float dt, int budget, Condition done)
    {
        // The condition is tested after each update, so 1 means that it held after the first step.
        // Running out gives -1, which is why callers assert a result above 0.
        for (int frame = 1; frame <= budget; ++frame) {
            weather.Update(dt, kCamera);
            if (done()) {
                return frame;
            }
        }
        return -1;
    }

    WeatherSystem weather;
};

} // namespace

TEST(WeatherSystemPool, SpawnsFillThePoolAndStopWhenItIsFull)
{
    WeatherSystem weather;
    EXPECT_FALSE(weather.Spawn({})); // not initialised
    weather.Initialize(2);
    // The particle list has the size of the pool from the start. Only the first GetActiveCount
    // entries are live, so loops must stop there.
    EXPECT_EQ(weather.GetParticles().size(), 2u);
    WeatherParticle drop;
    drop.life = 3.0f;
    EXPECT_TRUE(weather.Spawn(drop));
    EXPECT_TRUE(weather.Spawn(drop));
    EXPECT_FALSE(weather.Spawn(drop));
    EXPECT_EQ(weather.GetActiveCount(), 2u);
    EXPECT_FLOAT_EQ(weather.GetParticles()[1].life, 3.0f);
    weather.Clear();
    EXPECT_FALSE(weather.IsInitialized());
    EXPECT_EQ(weather.GetActiveCount(), 0u);
    EXPECT_TRUE(weather.GetParticles().empty());
}

TEST_F(WeatherTest, ClearToRainInTwoSecondsLandsExactlyOnTheTargets)
{
    weather.SetWeather(kRain, 2.0f);
    EXPECT_EQ(weather.GetCurrentWeather(), kClear); // the old kind until the transition ends
    // 39 steps of 0.05 s make 1.95 s, just short of the end, and the last step of 0.06 s passes 2
    // s. Forty equal steps could miss the end through rounding.
    for (int frame = 0; frame < 39; ++frame) {
        weather.Update(0.05f, kCamera);
        ASSERT_EQ(weather.GetCurrentWeather(), kClear) << frame;
        // Ten updates are done here, 0.5 s of 2 s, so rain is on its way but below its target of
        // 0.6.
        if (frame == 9) {
            EXPECT_GT(weather.GetRainIntensity(), 0.0f);
            EXPECT_LT(weather.GetRainIntensity(), 0.5f);
        }
    }
    weather.Update(0.06f, kCamera);
    EXPECT_EQ(weather.GetCurrentWeather(), kRain);
    // Compared exactly: at the end the targets themselves have to be in place, not a blend close
    // to them.
    EXPECT_EQ(weather.GetRainIntensity(), 0.6f);
    EXPECT_EQ(weather.GetFogDensity(), 0.3f);
    EXPECT_EQ(weather.GetSnowIntensity(), 0.0f);
}

TEST_F(WeatherTest, RepeatedRequestsDoNotRestartTheTransition)
{
    weather.SetWeather(kRain, 1.0f);
    weather.Update(0.5f, kCamera);
    const float halfway = weather.GetTransitionProgress();
    weather.SetWeather(kRain, 1.0f); // the target of the running transition
    EXPECT_EQ(weather.GetTransitionProgress(), halfway);
    weather.SetWeather(kClear, 1.0f); // the kind still in force
    EXPECT_EQ(weather.GetTargetWeather(), kRain);
    // The two halves of 0.5 s complete the transition. Had either request restarted it, the kind
    // would still be the old one.
    weather.Update(0.5f, kCamera);
    EXPECT_EQ(weather.GetCurrentWeather(), kRain);
}

TEST_F(WeatherTest, TransitionTimesNotAboveZeroSwitchAtTheNextUpdate)
{
    // NaN fails each comparison, so a check for "zero or less" would let it through, while "not
    // above zero" catches all three.
    for (const float seconds : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        WeatherSystem fresh;
        fresh.Initialize(10);
        fresh.SetWeather(kSnow, seconds);
        fresh.Update(0.016f, kCamera);
        EXPECT_EQ(fresh.GetCurrentWeather(), kSnow) << seconds;
        EXPECT_EQ(fresh.GetSnowIntensity(), 1.0f) << seconds;
        EXPECT_EQ(fresh.GetTransitionProgress(), 1.0f) << seconds;
    }
}

TEST_F(WeatherTest, AStoredNaNEndsWithTheTransition)
{
    weather.SetRainIntensity(std::numeric_limits<float>::quiet_NaN());
    weather.SetWeather(kRain, 0.1f);
    weather.Update(0.05f, kCamera);
    // A blend that starts from NaN stays NaN, whatever the target. It goes away only because the
    // end of the transition stores the target without using the old value.
    EXPECT_TRUE(std::isnan(weather.GetRainIntensity()));
    weather.Update(0.05f, kCamera);
    EXPECT_EQ(weather.GetRainIntensity(), 0.6f);
}

TEST_F(WeatherTest, FullRainSpawnsFourHundredDropsASecondUpToThePool)
{
    weather.SetRainIntensity(1.0f);
    // Spawned particles move from the next update on; a rare draw above rain's share spawns nothing.
    weather.Update(0.5f, kCamera);
    // 400 drops a second for 0.5 s make 200. The next step of 2 s would add 800, more than the
    // pool has room for.
    EXPECT_NEAR(static_cast<float>(weather.GetActiveCount()), 200.0f, 2.0f);
    weather.Update(2.0f, kCamera);
    EXPECT_EQ(weather.GetActiveCount(), 500u);
}

TEST_F(WeatherTest, IntensitiesAtOrBelowTheThresholdSpawnNothing)
{
    weather.SetRainIntensity(0.005f);
    weather.SetSnowIntensity(0.005f);
    // 100 steps cover 5 s. At a rate in proportion to the intensity, 400 * 0.005 * 5 would be
    // about 10 drops, enough to notice.
    for (int frame = 0; frame < 100; ++frame) {
        weather.Update(0.05f, kCamera);
    }
    EXPECT_EQ(weather.GetActiveCount(), 0u);
}

TEST_F(WeatherTest, DropsFallStraightAndFastFlakesDriftSlowly)
{
    weather.SetWind(0.5f, 0.0f, -0.25f, 2.0f);
    weather.SetRainIntensity(1.0f);
    weather.Update(0.1f, kCamera);
    ASSERT_GT(weather.GetActiveCount(), 10u);
    for (uint32_t i = 0; i < weather.GetActiveCount(); ++i) {
        const WeatherParticle& drop = weather.GetParticles()[i];
        EXPECT_GE(-drop.velocity.y, 15.0f);
        EXPECT_LE(-drop.velocity.y, 20.0f);
        EXPECT_FLOAT_EQ(drop.velocity.x, 2.0f); // wind x · strength · 2
        EXPECT_FLOAT_EQ(drop.velocity.z, -1.0f);
        // Still the full life, as a new particle is not aged in the update that spawned it.
        EXPECT_FLOAT_EQ(drop.life, 3.0f);
    }
    const Math::Vector3 first = weather.GetParticles()[0].velocity;
    // Stops the spawning, so the next update only moves the drops that exist.
    weather.SetRainIntensity(0.0f);
    weather.Update(0.1f, kCamera);
    EXPECT_EQ(weather.GetParticles()[0].velocity.x, first.x); // no drift for rain

    WeatherSystem snow;
    snow.Initialize(500);
    snow.SetSnowIntensity(1.0f);
    snow.Update(0.1f, kCamera);
    ASSERT_GT(snow.GetActiveCount(), 5u);
    const Math::Vector3 before = snow.GetParticles()[0].velocity;
    for (uint32_t i = 0; i < snow.GetActiveCount(); ++i) {
        const WeatherParticle& flake = snow.GetParticles()[i];
        EXPECT_GE(-flake.velocity.y, 1.5f);
        EXPECT_LE(-flake.velocity.y, 2.5f);
    }
    snow.SetSnowIntensity(0.0f);
    snow.Update(0.5f, kCamera);
    // Half a second is enough to change a flake's sideways speed, whereas a drop keeps the one it
    // was given.
    EXPECT_NE(snow.GetParticles()[0].velocity.x, before.x);
}

TEST_F(WeatherTest, StormLightningFirstStrikesAtFiveSecondsForATenthToAFifth)
{
    weather.SetWeather(kStorm, 0.0f);
    const float dt = 0.01f;
    int justFired = 0;
    const int frame = StepUntil(dt, 1000, [&] { return weather.IsLightningActive(); });
    ASSERT_GT(frame, 0);
    // At 0.01 s a step the strike comes at about frame 500. The tolerance is one and a half steps,
    // for rounding in the summed clock.
    EXPECT_NEAR(static_cast<float>(frame) * dt, 5.0f, 0.015f);
    EXPECT_TRUE(weather.LightningJustFired());
    // Starts at 1 for the frame in which the flash began. The bound of 1000 ends the loop even if
    // the flash never does.
    int flashFrames = 1;
    while (weather.IsLightningActive() && flashFrames < 1000) {
        weather.Update(dt, kCamera);
        justFired += weather.LightningJustFired() ? 1 : 0;
        flashFrames += weather.IsLightningActive() ? 1 : 0;
    }
    EXPECT_EQ(justFired, 0); // true only in the update the flash began
    // The flash lasts 0.1 to 0.2 s, and counting whole frames can be off by one step of 0.01 s
    // either way.
    EXPECT_GE(static_cast<float>(flashFrames) * dt, 0.09f);
    EXPECT_LE(static_cast<float>(flashFrames) * dt, 0.21f);
    EXPECT_GE(weather.GetNextStrike(), 2.0f);
    EXPECT_LE(weather.GetNextStrike(), 10.0f);
    // The clock stands at 0 when the flash is over, so the time of the flash does not count toward
    // the next strike.
    EXPECT_EQ(weather.GetStormClock(), 0.0f);
}

TEST_F(WeatherTest, LeavingTheStormEndsAFlashAndKeepsTheClock)
{
    weather.SetWeather(kStorm, 0.0f);
    ASSERT_GT(StepUntil(0.01f, 1000, [&] { return weather.IsLightningActive(); }), 0);
    weather.SetWeather(kClear, 0.0f);
    weather.Update(0.01f, kCamera); // the transition ends in this update, before the lightning step
    EXPECT_FALSE(weather.IsLightningActive());
    EXPECT_EQ(weather.GetFlashTimer(), 0.0f);
    // The strike itself does not reset the clock. A flash that runs out leaves it at 0, but one
    // cut short by a change of weather leaves it near 5 s.
    EXPECT_GT(weather.GetStormClock(), 4.9f);
}

TEST_F(WeatherTest, ANaNCameraFreezesEverything)
{
    weather.SetRainIntensity(1.0f);
    weather.Update(0.1f, kCamera);
    weather.SetWeather(kStorm, 1.0f);
    const uint32_t live = weather.GetActiveCount();
    // A copy, not a reference, because the pool's entry is compared with it after the updates.
    const WeatherParticle first = weather.GetParticles()[0];
    const Math::Vector3 nan{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
    for (int frame = 0; frame < 10; ++frame) {
        weather.Update(0.1f, nan);
        // Infinity is refused like NaN. The twenty calls add up to 2 s, which would have finished
        // the 1 s transition and started the storm clock.
        weather.Update(0.1f, {0.0f, std::numeric_limits<float>::infinity(), 0.0f});
    }
    EXPECT_EQ(weather.GetActiveCount(), live);
    EXPECT_EQ(weather.GetParticles()[0].position.y, first.position.y);
    EXPECT_EQ(weather.GetTransitionProgress(), 0.0f);
    EXPECT_EQ(weather.GetStormClock(), 0.0f);
}

TEST_F(WeatherTest, NaNWindParticlesGoAtTheEndOfTheirLife)
{
    weather.SetWind(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f);
    weather.SetRainIntensity(1.0f);
    weather.Update(0.05f, kCamera);
    ASSERT_GT(weather.GetActiveCount(), 0u);
    weather.SetRainIntensity(0.0f);
    // 70 steps of 0.05 s are 3.5 s, longer than a drop's life of 3 s. Comparisons with a NaN
    // coordinate are false, so it is the life that has to remove these drops.
    for (int frame = 0; frame < 70; ++frame) {
        weather.Update(0.05f, kCamera);
    }
    EXPECT_EQ(weather.GetActiveCount(), 0u);
}

TEST_F(WeatherTest, ANewKindCutsLiveParticlesToHalfASecond)
{
    weather.SetSnowIntensity(1.0f);
    weather.Update(0.1f, kCamera);
    ASSERT_GT(weather.GetActiveCount(), 0u);
    weather.SetWeather(kRain, 2.0f);
    for (uint32_t i = 0; i < weather.GetActiveCount(); ++i) {
        // No update runs in between, so the request itself has to shorten the lives and not the
        // transition.
        EXPECT_LE(weather.GetParticles()[i].life, 0.5f);
    }
}

TEST(WeatherTargets, EachKindBlendsTowardItsOwnValues)
{
    struct Row {
        // A plain number, so the table can also hold 7 and 255, which match no kind with values of
        // its own and have to give zeros.
        uint8_t kind;
        float rain, snow, fog;
    };
    const Row rows[] = {{0, 0, 0, 0},    {1, 0, 0, 0.2f}, {2, 0.6f, 0, 0.3f}, {3, 1, 0, 0.6f}, {4, 0, 1, 0.4f},
                        {5, 0, 0, 0.8f}, {6, 1, 0, 0.7f}, {7, 0, 0, 0},       {255, 0, 0, 0}};
    for (const Row& row : rows) {
        const Simulation::WeatherTargets targets = Simulation::TargetsOf(static_cast<WeatherType>(row.kind));
        // Converted to int because a uint8_t would be printed as a character.
        EXPECT_EQ(targets.rain, row.rain) << int(row.kind);
        EXPECT_EQ(targets.snow, row.snow) << int(row.kind);
        EXPECT_EQ(targets.fogDensity, row.fog) << int(row.kind);
    }
}
