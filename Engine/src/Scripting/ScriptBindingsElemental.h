#pragma once

#include <cstdint>

#include "Math/Vector3.h"
#include "Math/Vector4.h"

class asIScriptEngine;

// The elemental module: Elemental_* (spawn element particles and sample the element mix around a point; read and
// change the elemental emitter, surface and volume components of entities). The simulation functions need the
// module's own store service and take their null path (nothing, 0) without it; the component functions need
// the scripts' World only.
namespace Orvek::Scripting {

/// What the simulation functions reach; the elemental store, which sits above the script layer, implements it.
/// A spawn that finds no room returns kNoParticle.
class IElementalStore {
public:
    static constexpr uint32_t kNoParticle = 8192;

    virtual ~IElementalStore() = default;
    virtual uint32_t SpawnFire(const Math::Vector3& position, float intensity, float lifetime) = 0;
    virtual uint32_t SpawnWater(const Math::Vector3& position, const Math::Vector3& velocity, float intensity) = 0;
    virtual uint32_t SpawnEarth(const Math::Vector3& position, const Math::Vector3& velocity, float size) = 0;
    virtual uint32_t SpawnSnow(const Math::Vector3& position, float size) = 0;
    virtual uint32_t SpawnSteam(const Math::Vector3& position, float intensity) = 0;
    virtual void SpawnRainBurst(const Math::Vector3& centre, float radius, uint32_t count) = 0;
    virtual void SpawnDebrisBurst(const Math::Vector3& position, const Math::Vector3& baseVelocity, uint32_t count) = 0;
    virtual float GetFireIntensityAt(const Math::Vector3& point, float radius) const = 0;
    virtual float GetMoistureAt(const Math::Vector3& point, float radius) const = 0;
    /// Particles whose element vector is above 0.5 in channel (0 fire, 1 water, 2 earth, 3 cold).
    virtual uint32_t CountByElement(uint32_t channel) const = 0;
    /// Particles in use.
    virtual uint32_t ActiveCount() const = 0;
};

/// The module's 29 functions; failures are logged and registration goes on.
void RegisterElementalBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
