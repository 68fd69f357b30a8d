#pragma once

#include <array>
#include <cstdint>

#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Scripting/ScriptBindingsElemental.h"

namespace Orvek::Simulation {

/// A fixed store of element particles (fire, water, earth, snow, steam) as parallel arrays, with spawners and
/// field queries. Nothing steps, ages or removes the particles: count only grows, and a full store refuses every
/// spawn with kNoParticle. Entries 0 to count - 1 are valid. The arrays are members, so the store is large
/// (about 450 KiB): keep it on the heap.
class ElementalSimulation final : public Scripting::IElementalStore {
public:
    static constexpr uint32_t MaxParticles = kNoParticle;
    static constexpr uint8_t kSteamFlag = 4;

    uint32_t SpawnFire(const Math::Vector3& position, float intensity, float lifetime) override;
    uint32_t SpawnWater(const Math::Vector3& position, const Math::Vector3& velocity, float intensity) override;
    uint32_t SpawnEarth(const Math::Vector3& position, const Math::Vector3& velocity, float size) override;
    uint32_t SpawnSnow(const Math::Vector3& position, float size) override;
    uint32_t SpawnSteam(const Math::Vector3& position, float intensity) override;
    /// count water drops on a ring around centre (y unchanged), falling at 5 units per second.
    void SpawnRainBurst(const Math::Vector3& centre, float radius, uint32_t count) override;
    /// count earth particles thrown out around baseVelocity from position.
    void SpawnDebrisBurst(const Math::Vector3& position, const Math::Vector3& baseVelocity, uint32_t count) override;

    /// The intensity-weighted element mix of the particles within radius of point, falling off to 0 at the
    /// radius; (0, 0, 0, 0) when none is inside or the radius is 0 or not finite.
    Math::Vector4 SampleField(const Math::Vector3& point, float radius) const;
    float GetFireIntensityAt(const Math::Vector3& point, float radius) const override;
    float GetMoistureAt(const Math::Vector3& point, float radius) const override;
    uint32_t CountByElement(uint32_t channel) const override;
    uint32_t ActiveCount() const override { return count; }

    std::array<Math::Vector3, MaxParticles> positions{};
    std::array<Math::Vector3, MaxParticles> velocities{};
    std::array<Math::Vector4, MaxParticles> elements{}; ///< fire, moisture, earth, cold
    std::array<float, MaxParticles> intensity{};        ///< weight in field queries
    std::array<float, MaxParticles> life{};             ///< seconds left, as spawned
    std::array<float, MaxParticles> maxLife{};
    std::array<float, MaxParticles> size{};
    std::array<uint8_t, MaxParticles> flags{}; ///< kSteamFlag for steam, else 0
    uint32_t count = 0;
    uint32_t maxFireParticles = MaxParticles; ///< most fire particles SpawnFire allows

private:
    struct Particle {
        Math::Vector3 velocity;
        Math::Vector4 element;
        float intensity;
        float life;
        float size;
        uint8_t flags;
    };
    uint32_t Add(const Math::Vector3& position, const Particle& particle);
};

} // namespace Orvek::Simulation
