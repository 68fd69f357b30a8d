/*
 * Appends element particles to parallel arrays and answers what mix of elements surrounds a point.
 * The single spawners choose velocity, element mix, life and size and hand them to Add, which
 * alone writes an entry and raises the count; the bursts loop over SpawnWater and SpawnEarth.
 * SampleField blends the particles near a point, and the fire and moisture queries each read one
 * channel of that blend. The queries scan the whole store, so their cost grows with the number of
 * particles.
 */
#include "Simulation/ElementalSimulation.h"

#include <algorithm>
#include <cmath>

#include "Math/MathConstants.h"

namespace Orvek::Simulation {

using Math::Vector3;
using Math::Vector4;

namespace {

// The channels of each constant sum to 1, so a weighted mean of them does too, apart from
// rounding: equal parts of fire and snow give (0.5, 0.2, 0, 0.3).
constexpr Vector4 kFire{1.0f, 0.0f, 0.0f, 0.0f};
constexpr Vector4 kWater{0.0f, 1.0f, 0.0f, 0.0f};
constexpr Vector4 kEarth{0.0f, 0.0f, 1.0f, 0.0f};
constexpr Vector4 kSnow{0.0f, 0.4f, 0.0f, 0.6f};
// Neither half is above 0.5, so CountByElement counts steam under no channel, and steam does not
// use up the fire limit.
constexpr Vector4 kSteam{0.5f, 0.5f, 0.0f, 0.0f};

float Unit(float value) { return std::clamp(value, 0.0f, 1.0f); }

} // namespace

uint32_t ElementalSimulation::Add(const Vector3& position, const Particle& particle)
{
    if (count >= MaxParticles) {
        // kNoParticle equals MaxParticles, one past the last slot, so it can't be mistaken for a
        // real index.
        return kNoParticle;
    }
    const uint32_t index = count++;
    positions[index] = position;
    velocities[index] = particle.velocity;
    elements[index] = particle.element;
    intensity[index] = particle.intensity;
    life[index] = particle.life;
    maxLife[index] = particle.life;
    size[index] = particle.size;
    flags[index] = particle.flags;
    return index;
}

uint32_t ElementalSimulation::SpawnFire(const Vector3& position, float strength, float lifetime)
{
    // The full-store test comes first because counting the fire particles walks the whole store.
    if (count >= MaxParticles || CountByElement(0) >= maxFireParticles) {
        return kNoParticle;
    }
    // Only the intensity is limited to 1. Speed and size follow the raw strength: 2 gives a rise
    // of 3 units per second, a size of 1 and an intensity of 1.
    return Add(position, {{0.0f, 1.5f * strength, 0.0f}, kFire, Unit(strength), lifetime, 0.5f * strength, 0});
}

uint32_t ElementalSimulation::SpawnWater(const Vector3& position, const Vector3& velocity, float strength)
{
    return Add(position, {velocity, kWater, Unit(strength), 3.0f, 0.1f, 0});
}

uint32_t ElementalSimulation::SpawnEarth(const Vector3& position, const Vector3& velocity, float particleSize)
{
    return Add(position, {velocity, kEarth, 0.8f, 2.0f, std::clamp(particleSize, 0.05f, 1.0f), 0});
}

uint32_t ElementalSimulation::SpawnSnow(const Vector3& position, float particleSize)
{
    return Add(position, {{0.0f, -0.5f, 0.0f}, kSnow, 0.6f, 5.0f, std::clamp(particleSize, 0.02f, 0.3f), 0});
}

uint32_t ElementalSimulation::SpawnSteam(const Vector3& position, float strength)
{
    return Add(position, {{0.0f, 1.0f, 0.0f}, kSteam, Unit(strength), 1.5f, 0.3f, kSteamFlag});
}

void ElementalSimulation::SpawnRainBurst(const Vector3& centre, float radius, uint32_t drops)
{
    for (uint32_t i = 0; i < drops && count < MaxParticles; ++i) {
        const float angle = static_cast<float>(i) / static_cast<float>(drops) * 2.0f * Math::kPi;
        // Spreads the drops over the ring's width without randomness: k mod drops walks the slots.
        const uint64_t k = 13u + 7u * static_cast<uint64_t>(i);
        // Distances run from 0.3 of the radius to just under the full radius. With 10 drops, the
        // first has k = 13, slot 3 and 0.51 of the radius; the second has k = 20, slot 0 and 0.3.
        const float distance = (static_cast<float>(k % drops) * 0.7f / static_cast<float>(drops) + 0.3f) * radius;
        SpawnWater(centre + Vector3{std::cos(angle) * distance, 0.0f, std::sin(angle) * distance}, {0.0f, -5.0f, 0.0f},
                   0.5f);
    }
}

void ElementalSimulation::SpawnDebrisBurst(const Vector3& position, const Vector3& baseVelocity, uint32_t pieces)
{
    const float divisor = static_cast<float>(std::max(pieces, 1u));
    for (uint32_t i = 0; i < pieces && count < MaxParticles; ++i) {
        const float t = static_cast<float>(i) / divisor;
        const float angle = 2.0f * Math::kPi * t;
        // Later pieces are larger and rise faster: with 4 pieces, t runs 0, 0.25, 0.5, 0.75, the
        // upward speed from 1 to 1.75 and the size from 0.1 to 0.25.
        SpawnEarth(position, baseVelocity + Vector3{2.0f * std::cos(angle), t + 1.0f, 2.0f * std::sin(angle)},
                   0.2f * t + 0.1f);
    }
}

Vector4 ElementalSimulation::SampleField(const Vector3& point, float radius) const
{
    const float radiusSquared = radius * radius;
    // A zero radius would weigh a particle on the point by 0 / 0.
    if (!(radiusSquared > 0.0f) || !std::isfinite(radiusSquared)) {
        return {};
    }
    float weight = 0.0f;
    Vector4 sum;
    for (uint32_t i = 0; i < count; ++i) {
        const float distanceSquared = (positions[i] - point).LengthSquared();
        if (distanceSquared <= radiusSquared) {
            // The falloff follows the squared distance: a particle halfway to the radius still
            // keeps 0.75 of its intensity as weight.
            const float w = (1.0f - distanceSquared / radiusSquared) * intensity[i];
            weight += w;
            sum += elements[i] * w;
        }
    }
    // Dividing by the total weight makes this a mix, not an amount: one faint fire particle alone
    // in range still gives 1 in the fire channel. The weight is 0 when the particles found lie
    // exactly on the radius or have no intensity.
    return weight > 0.0f ? sum / weight : Vector4{};
}

float ElementalSimulation::GetFireIntensityAt(const Vector3& point, float radius) const
{
    return std::max(SampleField(point, radius).x, 0.0f);
}

float ElementalSimulation::GetMoistureAt(const Vector3& point, float radius) const
{
    return std::max(SampleField(point, radius).y, 0.0f);
}

uint32_t ElementalSimulation::CountByElement(uint32_t channel) const
{
    if (channel > 3) {
        return 0;
    }
    const int lane = static_cast<int>(channel);
    uint32_t matching = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Above one half means at most one channel can match per particle, given a mix that sums
        // to 1; snow counts as cold, not as moisture.
        matching += elements[i][lane] > 0.5f ? 1u : 0u;
    }
    return matching;
}

} // namespace Orvek::Simulation
