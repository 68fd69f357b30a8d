/*
 * Gives scripts two groups of global functions. The simulation group fetches the script services
 * on each call and forwards to the elemental store, packing loose floats into vectors and
 * converting counts between the script's signed int and the store's unsigned type. The component
 * group takes an entity id, finds the emitter, surface or volume component in the World and reads
 * or writes a field in place. Nothing is cached between calls, so a store or World that is swapped
 * takes effect on the next call. The table in RegisterElementalBindings ties these functions to
 * the names that scripts compile against.
 */
#include "Scripting/ScriptBindingsElemental.h"

#include <algorithm>

#include "ECS/Components/EnvironmentComponents.h"
#include "Scripting/ScriptComponentAccessors.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using namespace Accessors;
using ECS::ElementalEmitterComponent;
using ECS::ElementalSurfaceComponent;
using ECS::ElementalVolumeComponent;
using Math::Vector3;

// Without a store a spawn returns 0, which is also a valid index when there is one: scripts cannot tell.
uint32_t SpawnFire(float x, float y, float z, float intensity, float lifetime)
{
    const ScriptServices& services = ActiveScriptServices();
    // A store without room answers kNoParticle (8192), which passes through here unchanged, so a
    // script can compare against that value to detect a full store.
    return services.elemental != nullptr ? services.elemental->SpawnFire({x, y, z}, intensity, lifetime) : 0u;
}
uint32_t SpawnWater(float x, float y, float z, float vx, float vy, float vz, float intensity)
{
    const ScriptServices& services = ActiveScriptServices();
    // The six leading floats are split into position (first three) and velocity (last three);
    // AngelScript passes them by position, so this order is part of the script interface.
    return services.elemental != nullptr ? services.elemental->SpawnWater({x, y, z}, {vx, vy, vz}, intensity) : 0u;
}
uint32_t SpawnEarth(float x, float y, float z, float vx, float vy, float vz, float size)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.elemental != nullptr ? services.elemental->SpawnEarth({x, y, z}, {vx, vy, vz}, size) : 0u;
}
uint32_t SpawnSnow(float x, float y, float z, float size)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.elemental != nullptr ? services.elemental->SpawnSnow({x, y, z}, size) : 0u;
}
uint32_t SpawnSteam(float x, float y, float z, float intensity)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.elemental != nullptr ? services.elemental->SpawnSteam({x, y, z}, intensity) : 0u;
}
// Scripts pass a signed count while the store takes an unsigned one. The test for count > 0 must
// come before the cast: -1 would otherwise turn into 4294967295 particles. A count of 0 never
// reaches the store.
void SpawnRainBurst(float x, float y, float z, float radius, int count)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.elemental != nullptr && count > 0) {
        services.elemental->SpawnRainBurst({x, y, z}, radius, static_cast<uint32_t>(count));
    }
}
void SpawnDebrisBurst(float x, float y, float z, float vx, float vy, float vz, int count)
{
    const ScriptServices& services = ActiveScriptServices();
    // Same guard as in SpawnRainBurst: zero and negative counts are dropped before the cast to
    // unsigned.
    if (services.elemental != nullptr && count > 0) {
        services.elemental->SpawnDebrisBurst({x, y, z}, {vx, vy, vz}, static_cast<uint32_t>(count));
    }
}
float FireIntensityAt(float x, float y, float z, float radius)
{
    const ScriptServices& services = ActiveScriptServices();
    // Without a store the answer is 0, which a script reads as no fire near the point.
    return services.elemental != nullptr ? services.elemental->GetFireIntensityAt({x, y, z}, radius) : 0.0f;
}
float MoistureAt(float x, float y, float z, float radius)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.elemental != nullptr ? services.elemental->GetMoistureAt({x, y, z}, radius) : 0.0f;
}
int ActiveCount()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.elemental != nullptr ? static_cast<int>(services.elemental->ActiveCount()) : 0;
}
// Channel 0 is fire. The store counts by a threshold on that one channel, so the fire and water
// counts need not add up to ActiveCount.
int FireCount()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.elemental != nullptr ? static_cast<int>(services.elemental->CountByElement(0)) : 0;
}
int WaterCount()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.elemental != nullptr ? static_cast<int>(services.elemental->CountByElement(1)) : 0;
}

// The four values replace the emitter's whole element mix. They are stored as given, neither
// clamped nor normalised, and nothing happens when the entity has no emitter.
void SetEmitterElement(uint64_t entity, float fire, float water, float earth, float air)
{
    if (auto* emitter = Find<ElementalEmitterComponent>(entity)) {
        emitter->element = {fire, water, earth, air};
    }
}
// NaN stores the lower bound: std::max and std::clamp would pass it through.
void SetEmitterRate(uint64_t entity, float rate)
{
    if (auto* emitter = Find<ElementalEmitterComponent>(entity)) {
        // Only the lower end is limited: -5 becomes 0, while 5000 is stored as it is.
        emitter->emissionRate = rate > 0.0f ? rate : 0.0f;
    }
}
void SetEmitterIntensity(uint64_t entity, float intensity)
{
    if (auto* emitter = Find<ElementalEmitterComponent>(entity)) {
        // Keeps the intensity within 0 to 10: 25 is stored as 10 and -1 as 0. The comparison comes
        // first so that NaN falls into the 0 branch and never reaches std::min.
        emitter->intensity = intensity > 0.0f ? std::min(intensity, 10.0f) : 0.0f;
    }
}
void SetFlammability(uint64_t entity, float flammability)
{
    if (auto* surface = Find<ElementalSurfaceComponent>(entity)) {
        // Keeps flammability within 0 to 1 by the same pattern: 1.5 is stored as 1, and a negative
        // value or NaN as 0.
        surface->flammability = flammability > 0.0f ? std::min(flammability, 1.0f) : 0.0f;
    }
}

} // namespace

void RegisterElementalBindings(asIScriptEngine* engine)
{
    using E = ElementalEmitterComponent;
    using S = ElementalSurfaceComponent;
    using V = ElementalVolumeComponent;
    // The string in a row must agree with the C++ function in parameter types, order and return
    // type, because scripts are compiled against the string alone. Emission rate, intensity and
    // flammability go through the limiting functions above; the volume's temperature bias uses the
    // generic Set.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("uint Elemental_SpawnFire(float, float, float, float, float)", SpawnFire),
        ORVEK_SCRIPT_ROW("uint Elemental_SpawnWater(float, float, float, float, float, float, float)", SpawnWater),
        ORVEK_SCRIPT_ROW("uint Elemental_SpawnEarth(float, float, float, float, float, float, float)", SpawnEarth),
        ORVEK_SCRIPT_ROW("uint Elemental_SpawnSnow(float, float, float, float)", SpawnSnow),
        ORVEK_SCRIPT_ROW("uint Elemental_SpawnSteam(float, float, float, float)", SpawnSteam),
        ORVEK_SCRIPT_ROW("void Elemental_SpawnRainBurst(float, float, float, float, int)", SpawnRainBurst),
        ORVEK_SCRIPT_ROW("void Elemental_SpawnDebrisBurst(float, float, float, float, float, float, int)",
                         SpawnDebrisBurst),
        ORVEK_SCRIPT_ROW("float Elemental_GetFireIntensityAt(float, float, float, float)", FireIntensityAt),
        ORVEK_SCRIPT_ROW("float Elemental_GetMoistureAt(float, float, float, float)", MoistureAt),
        ORVEK_SCRIPT_ROW("int Elemental_GetActiveCount()", ActiveCount),
        ORVEK_SCRIPT_ROW("int Elemental_GetFireCount()", FireCount),
        ORVEK_SCRIPT_ROW("int Elemental_GetWaterCount()", WaterCount),
        ORVEK_SCRIPT_ROW("bool Elemental_HasEmitter(uint64)", Has<E>),
        ORVEK_SCRIPT_ROW("void Elemental_SetEmitterActive(uint64, bool)", Set<&E::active>),
        ORVEK_SCRIPT_ROW("bool Elemental_IsEmitterActive(uint64)", Get<&E::active, false>),
        ORVEK_SCRIPT_ROW("void Elemental_SetEmitterElement(uint64, float, float, float, float)", SetEmitterElement),
        ORVEK_SCRIPT_ROW("void Elemental_SetEmitterRate(uint64, float)", SetEmitterRate),
        ORVEK_SCRIPT_ROW("float Elemental_GetEmitterRate(uint64)", Get<&E::emissionRate>),
        ORVEK_SCRIPT_ROW("void Elemental_SetEmitterIntensity(uint64, float)", SetEmitterIntensity),
        ORVEK_SCRIPT_ROW("bool Elemental_HasSurface(uint64)", Has<S>),
        ORVEK_SCRIPT_ROW("float Elemental_GetSurfaceChar(uint64)", Get<&S::charring>),
        ORVEK_SCRIPT_ROW("float Elemental_GetSurfaceWetness(uint64)", Get<&S::wetness>),
        ORVEK_SCRIPT_ROW("float Elemental_GetSurfaceSnow(uint64)", Get<&S::snow>),
        ORVEK_SCRIPT_ROW("float Elemental_GetSurfaceFrost(uint64)", Get<&S::frost>),
        ORVEK_SCRIPT_ROW("void Elemental_SetFlammability(uint64, float)", SetFlammability),
        ORVEK_SCRIPT_ROW("float Elemental_GetFlammability(uint64)", Get<&S::flammability>),
        ORVEK_SCRIPT_ROW("bool Elemental_HasVolume(uint64)", Has<V>),
        ORVEK_SCRIPT_ROW("void Elemental_SetVolumeKill(uint64, bool)", Set<&V::killOnContact>),
        ORVEK_SCRIPT_ROW("void Elemental_SetVolumeTempBias(uint64, float)", Set<&V::temperatureBias>),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterElementalBindings", kRows);
}

} // namespace Orvek::Scripting
