/*
 * Passes the World, the frame steps and the shutdown on to the curl-noise system, and holds the
 * shared stop sequence that also clears destruction and weather before the audio shuts down.
 */
#include "CurlNoiseService.h"

#include "AudioService.h"
#include "DestructionService.h"
#include "Simulation/CurlNoiseSystem.h"
#include "WeatherService.h"
#include "WorldService.h"

CurlNoiseService::CurlNoiseService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_Fields(std::make_unique<Orvek::Simulation::CurlNoiseSystem>())
{
}

CurlNoiseService::~CurlNoiseService() = default;

void CurlNoiseService::BindWorld() { m_Fields->SetWorld(m_WorldService.World()); }

void CurlNoiseService::Update(float dt) { m_Fields->Update(dt); }

void CurlNoiseService::Shutdown() { m_Fields->Shutdown(); }

void StopWorldSimulationAndAudio(PlayerServices& services)
{
    services.Get<CurlNoiseService>().Shutdown();
    services.Get<DestructionService>().Clear();
    services.Get<WeatherService>().Clear();
    services.Get<AudioService>().Shutdown();
}
