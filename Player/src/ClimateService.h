#pragma once

#include <memory>

#include "PlayerServices.h"

class WeatherService;
class WorldService;

namespace Orvek::Simulation {
class WindSystem;
class TimeOfDaySystem;
class SeasonWeatherSystem;
} // namespace Orvek::Simulation

/// The wind the render system's swaying shaders read, the game clock and calendar, and the seasons' weather
/// driver, which hands its kinds to the weather.
class ClimateService final : public PlayerService {
public:
    explicit ClimateService(PlayerServices& services);
    ~ClimateService() override;

    /// The render system reads the wind while it records a frame, which it does only while every service lives.
    void BindRenderSystem();
    void UpdateWind(float dt);
    void UpdateTimeOfDay(float dt);
    void UpdateSeasons(float dt);

    Orvek::Simulation::WindSystem& Wind() { return *m_Wind; }

private:
    WorldService& m_WorldService;
    WeatherService& m_WeatherService;
    std::unique_ptr<Orvek::Simulation::WindSystem> m_Wind;
    std::unique_ptr<Orvek::Simulation::TimeOfDaySystem> m_TimeOfDay;
    std::unique_ptr<Orvek::Simulation::SeasonWeatherSystem> m_Seasons;
};
