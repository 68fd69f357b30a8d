/*
 * Steps the wind, the game clock and the seasons, and connects the wind to the render system. The
 * seasons read the clock and act on the weather service's weather, so running UpdateTimeOfDay
 * before UpdateSeasons gives them the current frame's time.
 */
#include "ClimateService.h"

#include "ECS/Systems/RenderSystem.h"
#include "Simulation/SeasonWeatherSystem.h"
#include "Simulation/TimeOfDaySystem.h"
#include "Simulation/WeatherSystem.h"
#include "Simulation/WindSystem.h"
#include "WeatherService.h"
#include "WorldService.h"

ClimateService::ClimateService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_WeatherService(services.Get<WeatherService>()),
      m_Wind(std::make_unique<Orvek::Simulation::WindSystem>()),
      m_TimeOfDay(std::make_unique<Orvek::Simulation::TimeOfDaySystem>()),
      m_Seasons(std::make_unique<Orvek::Simulation::SeasonWeatherSystem>())
{
}

ClimateService::~ClimateService() = default;

void ClimateService::BindRenderSystem()
{
    if (Orvek::ECS::RenderSystem* renderSystem = m_WorldService.RenderSystem()) {
        // The render system keeps a borrowed pointer; the wind stays owned here.
        renderSystem->SetWindSource(m_Wind.get());
    }
}

void ClimateService::UpdateWind(float dt) { m_Wind->Update(dt); }

void ClimateService::UpdateTimeOfDay(float dt) { m_TimeOfDay->Update(dt); }

void ClimateService::UpdateSeasons(float dt) { m_Seasons->Update(dt, *m_TimeOfDay, m_WeatherService.Weather()); }
