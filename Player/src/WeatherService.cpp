/*
 * Owns the weather simulation and passes the player's calls on to it, taking the viewpoint from
 * the camera service. Scripts receive a bare pointer to the same object, valid only while this
 * service lives.
 */
#include "WeatherService.h"

#include "CameraService.h"
#include "Renderer/RenderCamera.h"
#include "Scripting/ScriptBindingsWeather.h"
#include "Scripting/ScriptServices.h"
#include "Simulation/WeatherSystem.h"

namespace {

constexpr uint32_t kWeatherParticles = 500;

} // namespace

WeatherService::WeatherService(PlayerServices& services)
    : m_CameraService(services.Get<CameraService>()), m_Weather(std::make_unique<Orvek::Simulation::WeatherSystem>())
{
}

WeatherService::~WeatherService() = default;

void WeatherService::Start() { m_Weather->Initialize(kWeatherParticles); }

void WeatherService::Update(float dt)
{
    // The camera is asked for anew at each step; without one dt is dropped, not saved up.
    if (const Orvek::Renderer::RenderCamera* camera = m_CameraService.Camera()) {
        m_Weather->Update(dt, camera->GetPosition());
    }
}

void WeatherService::Clear() { m_Weather->Clear(); }

void WeatherService::AddScriptServices(Orvek::Scripting::ScriptServices& services)
{
    services.weather = m_Weather.get();
}
