#include <gtest/gtest.h>

#include "Simulation/WeatherSystem.h"

using namespace Orvek;
using Simulation::WeatherParticle;

TEST(WeatherSystem, SpawnsFillThePoolAndStopWhenItIsFull)
{
    Simulation::WeatherSystem weather;
    EXPECT_FALSE(weather.Spawn({})); // not initialised
    weather.Initialize(2);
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
