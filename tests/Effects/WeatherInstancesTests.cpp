/*
 * Turns weather particle records into the same kind of draw instances that emitters use, and
 * checks the constants pushed with them. The tests make records with Records, spoil a few where
 * needed and call BuildWeatherInstances, whose flag chooses rain or snow. The push constants are
 * checked both for their values and for their place in memory.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <vector>

#include "Effects/ParticlePush.h"
#include "Effects/WeatherInstances.h"
#include "Simulation/WeatherSystem.h"

using namespace Orvek;
using Effects::ParticleInstance;
using Simulation::WeatherParticle;

namespace {

/// count live records at x = 0, 1, 2, ... with a second of life each.
std::vector<WeatherParticle> Records(size_t count)
{
    std::vector<WeatherParticle> records(count);
    for (size_t i = 0; i < count; ++i) {
        records[i].position = {static_cast<float>(i), 2.0f, 3.0f};
        records[i].velocity = {0.0f, -15.0f, 0.0f};
        records[i].life = 1.0f;
        records[i].size = 0.25f;
        records[i].alpha = 0.6f;
    }
    return records;
}

} // namespace

TEST(WeatherInstances, OnlyTheFirstEightThousandLiveRecordsWithLifeLeftAreDrawn)
{
    std::vector<WeatherParticle> records = Records(9000);
    // Records with no life left are skipped but still use up places among the first 8000. That
    // gives 8000 - 3 = 7997 instances, and the last is record 7999, not 8002.
    records[10].life = 0.0f;
    records[11].life = -1.0f;
    records[12].life = std::numeric_limits<float>::quiet_NaN();
    std::vector<ParticleInstance> out(2);
    Effects::BuildWeatherInstances(records, 9000, false, out);
    ASSERT_EQ(out.size(), 8000u - 3u);
    // Records 10, 11 and 12 are gone, so record 13 moves up to index 10 and the order is kept.
    EXPECT_FLOAT_EQ(out[10].worldPos[0], 13.0f);
    EXPECT_FLOAT_EQ(out.back().worldPos[0], 7999.0f);
    EXPECT_FLOAT_EQ(out[0].worldPos[1], 2.0f);
    EXPECT_FLOAT_EQ(out[0].worldPos[2], 3.0f);
    EXPECT_FLOAT_EQ(out[0].size, 0.5f);
    EXPECT_FLOAT_EQ(out[0].alpha, 0.6f);
}

TEST(WeatherInstances, RainIsAStreakSixTimesAsTallAndSnowAFlake)
{
    const std::vector<WeatherParticle> records = Records(1);
    std::vector<ParticleInstance> rain;
    Effects::BuildWeatherInstances(records, 1, true, rain);
    ASSERT_EQ(rain.size(), 1u);
    EXPECT_FLOAT_EQ(rain[0].stretch, 6.0f);
    EXPECT_FLOAT_EQ(rain[0].stretchDir[0], 0.0f);
    // The streak points up although the records fall with a velocity of -15.
    EXPECT_FLOAT_EQ(rain[0].stretchDir[1], 1.0f);
    std::vector<ParticleInstance> snow;
    Effects::BuildWeatherInstances(records, 1, false, snow);
    ASSERT_EQ(snow.size(), 1u);
    EXPECT_FLOAT_EQ(snow[0].stretch, 1.0f);
    EXPECT_FLOAT_EQ(snow[0].stretchDir[1], 0.0f);

    // Pale blue full quads for rain; white soft discs for snow, as for every CPU particle.
    const Effects::ParticlePush rainPush = Effects::ParticlePush::Weather(true);
    EXPECT_FLOAT_EQ(rainPush.baseColor[0], 0.47f);
    EXPECT_FLOAT_EQ(rainPush.baseColor[1], 0.63f);
    EXPECT_FLOAT_EQ(rainPush.baseColor[2], 0.86f);
    // In these pushes metallic works as the disc switch: 0 gives full quads, 1 soft discs.
    EXPECT_FLOAT_EQ(rainPush.metallic, 0.0f);
    const Effects::ParticlePush snowPush = Effects::ParticlePush::Weather(false);
    EXPECT_FLOAT_EQ(snowPush.baseColor[2], 1.0f);
    EXPECT_FLOAT_EQ(snowPush.metallic, 1.0f);
    EXPECT_FLOAT_EQ(Effects::ParticlePush::Fluid().metallic, 0.0f);
    for (const Effects::ParticlePush& push : {rainPush, snowPush, Effects::ParticlePush::Fluid()}) {
        EXPECT_FLOAT_EQ(push.opacity, 1.0f);
        EXPECT_FLOAT_EQ(push.model[0], 1.0f);
        EXPECT_FLOAT_EQ(push.model[15], 1.0f);
        EXPECT_EQ(push.flags, 0);
    }
    // The shaders read the colour and the disc switch by their offsets.
    EXPECT_EQ(offsetof(Effects::ParticlePush, baseColor), 64u);
    // The colour's three floats take 12 bytes, and 64 + 12 = 76. A member added or moved ahead of
    // these would shift them away from where the shaders look.
    EXPECT_EQ(offsetof(Effects::ParticlePush, metallic), 76u);
    EXPECT_EQ(offsetof(Effects::ParticlePush, opacity), 100u);
}

TEST(WeatherInstances, ALiveCountPastTheListIsClampedToIt)
{
    const std::vector<WeatherParticle> records = Records(3);
    std::vector<ParticleInstance> out;
    Effects::BuildWeatherInstances(records, 5000, false, out);
    EXPECT_EQ(out.size(), 3u);
    // The vector still holds three instances here, so a live count of 0 must clear it.
    Effects::BuildWeatherInstances(records, 0, false, out);
    EXPECT_TRUE(out.empty());
}
