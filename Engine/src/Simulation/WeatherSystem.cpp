#include "Simulation/WeatherSystem.h"

namespace Orvek::Simulation {

void WeatherSystem::Initialize(uint32_t maxParticles)
{
    m_MaxParticles = maxParticles;
    m_Particles.assign(maxParticles, WeatherParticle{});
    m_ActiveCount = 0;
    m_Initialized = true;
}

void WeatherSystem::Clear()
{
    m_Particles.clear();
    m_ActiveCount = 0;
    m_Initialized = false;
}

bool WeatherSystem::Spawn(const WeatherParticle& particle)
{
    if (!m_Initialized || m_ActiveCount >= m_Particles.size()) {
        return false;
    }
    m_Particles[m_ActiveCount++] = particle;
    return true;
}

} // namespace Orvek::Simulation
