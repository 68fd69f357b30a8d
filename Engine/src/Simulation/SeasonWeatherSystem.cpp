/*
 * Chooses the weather by season and hour and pushes it into the weather system. Update derives the
 * temperature first, because a draw in the same call needs it to tell rain from snow, then runs
 * the timer that triggers the draw. WeatherSystem is asked for the kind once per draw, while the
 * intensities are written on every call in which its target is that kind.
 */
#include "Simulation/SeasonWeatherSystem.h"

#include <cmath>

#include "ECS/Data/WeatherType.h"
#include "Math/MathConstants.h"
#include "Simulation/TimeOfDaySystem.h"
#include "Simulation/WeatherSystem.h"

namespace Orvek::Simulation {

namespace {

constexpr float kSeasonTransitionSeconds = 0.3f;

uint32_t XorShift(uint32_t s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

} // namespace

WeatherType SeasonWeatherSystem::PickKind(const Chances& chances, float r)
{
    // With spring's defaults, r = 0.6 passes the sums 0.3 and 0.55 and stops at 0.8, kind 2. The
    // strict comparison keeps a kind with zero chance from being drawn, even at r = 0.
    float sum = 0.0f;
    for (uint8_t kind = 0; kind < 6; ++kind) {
        sum += chances[kind];
        if (sum > r) {
            return static_cast<WeatherType>(kind);
        }
    }
    return WeatherType::Storm;
}

float SeasonWeatherSystem::TemperatureAt(const SeasonClimate& climate, float hour)
{
    float b = hour - climate.coldestHour;
    if (b < 0.0f) {
        b += 24.0f;
    }
    float c = climate.warmestHour - climate.coldestHour;
    if (c < 0.0f) {
        c += 24.0f;
    }
    // f climbs from 0 to 1 between the coldest and warmest hour and falls back over the rest of
    // the day: with 4 and 14, hour 9 gives 5 / 10 and hour 21 gives 1 - 7 / 14, both 0.5.
    const float f = b <= c ? b / c : 1.0f - (b - c) / (24.0f - c);
    return climate.minTemperature +
           (1.0f - std::cos(Math::kPi * f)) * 0.5f * (climate.maxTemperature - climate.minTemperature);
}

void SeasonWeatherSystem::Update(float dt, const TimeOfDaySystem& timeOfDay, WeatherSystem& weather)
{
    const auto season = static_cast<size_t>(timeOfDay.GetSeason()) & 3u;
    m_Temperature = TemperatureAt(m_Climate[season], timeOfDay.GetHour());

    m_Timer += dt;
    if (m_Timer >= m_Interval) {
        m_Timer = 0.0f;
        m_Seed = XorShift(m_Seed);
        const float r = static_cast<float>(m_Seed & 0xFFFFu) / 65535.0f;
        m_Chosen = PickKind(m_Chances[season], r);
        // Only the two rain kinds freeze into snow; a drawn storm stays a storm below zero.
        if (m_Temperature < 0.0f && (m_Chosen == WeatherType::Rain || m_Chosen == WeatherType::HeavyRain)) {
            m_Chosen = WeatherType::Snow;
        }
        weather.SetWeather(m_Chosen, kSeasonTransitionSeconds);
    }

    if (weather.GetTargetWeather() != m_Chosen) {
        return;
    }
    switch (m_Chosen) {
    case WeatherType::Rain:
        weather.SetRainIntensity(0.5f);
        weather.SetSnowIntensity(0.0f);
        break;
    case WeatherType::HeavyRain:
    case WeatherType::Storm:
        weather.SetRainIntensity(1.0f);
        weather.SetSnowIntensity(0.0f);
        break;
    case WeatherType::Snow:
        weather.SetRainIntensity(0.0f);
        weather.SetSnowIntensity(0.7f);
        break;
    case WeatherType::Fog:
        weather.SetRainIntensity(0.0f);
        weather.SetSnowIntensity(0.0f);
        weather.SetFogDensity(0.8f);
        break;
    default:
        weather.SetRainIntensity(0.0f);
        weather.SetSnowIntensity(0.0f);
        break;
    }
}

} // namespace Orvek::Simulation
