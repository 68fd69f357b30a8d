#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Math/Vector3.h"

namespace Orvek::Simulation {

/// One rain drop or snowflake of the weather's particle pool.
struct WeatherParticle {
    Math::Vector3 position;
    Math::Vector3 velocity; ///< units per second
    float life = 0.0f;      ///< seconds left
    float size = 0.0f;
    float alpha = 0.0f; ///< opacity
};
static_assert(sizeof(WeatherParticle) == 36, "nine floats");

/// The weather of the running game and its fixed pool of falling particles, simulated around the camera. The
/// live particles are the first GetActiveCount() records of the pool.
class WeatherSystem {
public:
    /// Sizes the pool once to maxParticles zeroed records, with none live.
    void Initialize(uint32_t maxParticles);
    /// Empties the pool (its memory stays) and leaves the system uninitialised.
    void Clear();
    bool IsInitialized() const { return m_Initialized; }

    /// Starts a particle in the first free slot; false when the pool is full or the system uninitialised.
    bool Spawn(const WeatherParticle& particle);

    /// The whole pool; only the first GetActiveCount() records are live.
    std::span<const WeatherParticle> GetParticles() const { return m_Particles; }
    uint32_t GetActiveCount() const { return m_ActiveCount; }
    uint32_t GetMaxParticles() const { return m_MaxParticles; }

private:
    std::vector<WeatherParticle> m_Particles;
    uint32_t m_MaxParticles = 500;
    uint32_t m_ActiveCount = 0;
    bool m_Initialized = false;
};

} // namespace Orvek::Simulation
