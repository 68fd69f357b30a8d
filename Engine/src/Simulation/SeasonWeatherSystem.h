#pragma once

#include <array>
#include <cstdint>

#include "ECS/Data/WeatherType.h"

namespace Orvek::Simulation {

class TimeOfDaySystem;
class WeatherSystem;

/// A season's temperature curve over the day.
struct SeasonClimate {
    float minTemperature = 0.0f;
    float maxTemperature = 0.0f;
    float coldestHour = 4.0f;
    float warmestHour = 14.0f;
};

/// The weather driver of the seasons: a temperature from the season and the hour, a weather kind drawn from the
/// season's chances at a fixed interval (rain turning to snow below freezing), handed to the weather with the
/// kind's intensities.
class SeasonWeatherSystem {
public:
    /// Chances of the kinds 0 to 5 at a draw; storm is whatever lies above them.
    using Chances = std::array<float, 7>;

    /// One frame: the temperature, the timer and its draw, then the hand-over. The drawn kind is requested once,
    /// when drawn; its intensities are written every frame while the weather's target is that kind, so a kind a
    /// script set keeps its own until the next draw.
    void Update(float dt, const TimeOfDaySystem& timeOfDay, WeatherSystem& weather);

    /// The kind drawn for r in [0, 1] from a season's chances.
    static WeatherType PickKind(const Chances& chances, float r);
    /// The temperature of a climate at an hour.
    static float TemperatureAt(const SeasonClimate& climate, float hour);

    void SetInterval(float seconds) { m_Interval = seconds; }
    float GetInterval() const { return m_Interval; }
    float GetTemperature() const { return m_Temperature; }
    float GetTimer() const { return m_Timer; }
    WeatherType GetChosenKind() const { return m_Chosen; }
    uint32_t GetSeed() const { return m_Seed; }
    void SetClimate(uint8_t season, const SeasonClimate& climate) { m_Climate[season & 3u] = climate; }
    void SetChances(uint8_t season, const Chances& chances) { m_Chances[season & 3u] = chances; }

private:
    std::array<SeasonClimate, 4> m_Climate{{
        {5.0f, 18.0f, 4.0f, 14.0f},
        {15.0f, 32.0f, 4.0f, 14.0f},
        {2.0f, 15.0f, 4.0f, 14.0f},
        {-10.0f, 5.0f, 4.0f, 14.0f},
    }};
    std::array<Chances, 4> m_Chances{{
        {0.3f, 0.25f, 0.25f, 0.1f, 0.0f, 0.05f, 0.05f},
        {0.45f, 0.2f, 0.15f, 0.05f, 0.0f, 0.05f, 0.1f},
        {0.2f, 0.3f, 0.2f, 0.1f, 0.05f, 0.1f, 0.05f},
        {0.15f, 0.2f, 0.05f, 0.0f, 0.35f, 0.15f, 0.1f},
    }};
    float m_Interval = 300.0f;
    float m_Temperature = 20.0f;
    float m_Timer = 0.0f;
    WeatherType m_Chosen = WeatherType::Clear;
    uint32_t m_Seed = 12345;
};

} // namespace Orvek::Simulation
