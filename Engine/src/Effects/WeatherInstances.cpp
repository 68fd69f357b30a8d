/*
 * Turns live weather particles into quad instances, replacing what the output list held.
 */
#include "Effects/WeatherInstances.h"

#include <algorithm>

#include "Simulation/WeatherSystem.h"

namespace Orvek::Effects {

namespace {
constexpr float kRainStretch = 6.0f;
}

void BuildWeatherInstances(std::span<const Simulation::WeatherParticle> particles, uint32_t liveCount, bool rain,
                           std::vector<ParticleInstance>& out)
{
    out.clear();
    // Taking the smallest of the three also keeps first() within the span, which it requires.
    const size_t looked = std::min<size_t>({liveCount, particles.size(), kWeatherRecordLimit});
    for (const Simulation::WeatherParticle& particle : particles.first(looked)) {
        // Written as a negation so that a NaN life is skipped too; life <= 0 would let it through.
        if (!(particle.life > 0.0f)) {
            continue;
        }
        ParticleInstance& instance = out.emplace_back();
        instance.worldPos[0] = particle.position.x;
        instance.worldPos[1] = particle.position.y;
        instance.worldPos[2] = particle.position.z;
        instance.size = 2.0f * particle.size;
        instance.alpha = particle.alpha;
        if (rain) {
            instance.stretchDir[1] = 1.0f;
            instance.stretch = kRainStretch;
        }
    }
}

} // namespace Orvek::Effects
