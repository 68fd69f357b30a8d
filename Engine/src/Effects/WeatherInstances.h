#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Effects/ParticleInstances.h"

namespace Orvek::Simulation {
struct WeatherParticle;
}

namespace Orvek::Effects {

/// The weather records looked at per frame.
inline constexpr uint32_t kWeatherRecordLimit = 8000;

/// Fills out from the first liveCount records of particles (no more than the list holds, and at most
/// kWeatherRecordLimit): one quad per record with life left, at twice its size, as a rain streak (six times
/// as tall) or a snow flake.
void BuildWeatherInstances(std::span<const Simulation::WeatherParticle> particles, uint32_t liveCount, bool rain,
                           std::vector<ParticleInstance>& out);

} // namespace Orvek::Effects
