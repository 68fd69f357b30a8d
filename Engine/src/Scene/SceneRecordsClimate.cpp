// Records of the world-simulation zones and emitters: "weatherZone", "temperatureZone", "curlNoiseField",
// the three elemental records, "flowerStem" and "flowerParticleConfig".
#include "ECS/Components/EnvironmentComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// weatherType accepts the codes 0 to 3, both ends included; a stored 4 leaves the component's own
// default. The paired values fogStart and fogEnd, and lightningMinInterval and
// lightningMaxInterval, are separate entries that are not compared with each other, so code using
// them cannot take their order from this list. The number flag on lightningEnabled is part of that
// key's stored form, so keep it when editing the entry.
constexpr auto kWeatherZoneFields = Fields(
    Field("halfExtents", &WeatherZoneComponent::halfExtents),
    RangedField("weatherType", &WeatherZoneComponent::weatherType, 0, 3, kFieldAsUnsigned),
    Field("rainIntensity", &WeatherZoneComponent::rainIntensity),
    Field("snowIntensity", &WeatherZoneComponent::snowIntensity),
    Field("fogDensity", &WeatherZoneComponent::fogDensity), Field("fogColor", &WeatherZoneComponent::fogColor),
    Field("fogStart", &WeatherZoneComponent::fogStart), Field("fogEnd", &WeatherZoneComponent::fogEnd),
    Field("lightningEnabled", &WeatherZoneComponent::lightningEnabled, kFieldAsNumber),
    Field("lightningMinInterval", &WeatherZoneComponent::lightningMinInterval),
    Field("lightningMaxInterval", &WeatherZoneComponent::lightningMaxInterval),
    Field("windDirection", &WeatherZoneComponent::windDirection),
    Field("windStrength", &WeatherZoneComponent::windStrength), Field("priority", &WeatherZoneComponent::priority));

// Holds a size but no position, as the weather zone does. priority is stored as given, and two
// zones may carry the same value: nothing here makes it unique.
constexpr auto kTemperatureZoneFields = Fields(Field("halfExtents", &TemperatureZoneComponent::halfExtents),
                                               Field("temperature", &TemperatureZoneComponent::temperature),
                                               Field("priority", &TemperatureZoneComponent::priority));

/// The seed and the arrow resolution are stored unsigned: a seed of -1 is saved as 4294967295.
constexpr auto kCurlNoiseFields = Fields(
    Field("octaves", &CurlNoiseFieldComponent::octaves), Field("frequency", &CurlNoiseFieldComponent::frequency),
    Field("amplitude", &CurlNoiseFieldComponent::amplitude), Field("lacunarity", &CurlNoiseFieldComponent::lacunarity),
    Field("persistence", &CurlNoiseFieldComponent::persistence),
    Field("seed", &CurlNoiseFieldComponent::seed, kFieldAsUnsigned),
    Field("timeScale", &CurlNoiseFieldComponent::timeScale),
    Field("halfExtents", &CurlNoiseFieldComponent::halfExtents),
    RangedField("falloff", &CurlNoiseFieldComponent::falloff, 0, 2, kFieldWide),
    Field("affectParticles", &CurlNoiseFieldComponent::affectParticles),
    Field("affectMeshVertices", &CurlNoiseFieldComponent::affectMeshVertices),
    Field("showDebugArrows", &CurlNoiseFieldComponent::showDebugArrows),
    Field("debugArrowResolution", &CurlNoiseFieldComponent::debugArrowResolution, kFieldAsUnsigned));

// element is a plain Field, without the range that weatherType has, so this list refuses no
// element code. A new kind of element therefore needs no change here.
constexpr auto kElementalEmitterFields = Fields(
    Field("element", &ElementalEmitterComponent::element),
    Field("emissionRate", &ElementalEmitterComponent::emissionRate),
    Field("intensity", &ElementalEmitterComponent::intensity), Field("lifetime", &ElementalEmitterComponent::lifetime),
    Field("spread", &ElementalEmitterComponent::spread), Field("speed", &ElementalEmitterComponent::speed),
    Field("direction", &ElementalEmitterComponent::direction), Field("active", &ElementalEmitterComponent::active));

// accumulation itself is listed along with its rates and its maximum, so a save keeps the amount
// reached and not only the settings. It is not compared with maxAccumulation here.
constexpr auto kElementalSurfaceFields = Fields(Field("accumulation", &ElementalSurfaceComponent::accumulation),
                                                Field("flammability", &ElementalSurfaceComponent::flammability),
                                                Field("accumulationRate", &ElementalSurfaceComponent::accumulationRate),
                                                Field("decayRate", &ElementalSurfaceComponent::decayRate),
                                                Field("maxAccumulation", &ElementalSurfaceComponent::maxAccumulation),
                                                Field("snowDeformation", &ElementalSurfaceComponent::snowDeformation));

// The biases and the multiplier are stored as raw settings; their effect on the surroundings is
// not saved with the volume.
constexpr auto kElementalVolumeFields = Fields(Field("halfExtents", &ElementalVolumeComponent::halfExtents),
                                               Field("elementBias", &ElementalVolumeComponent::elementBias),
                                               Field("temperatureBias", &ElementalVolumeComponent::temperatureBias),
                                               Field("windMultiplier", &ElementalVolumeComponent::windMultiplier),
                                               Field("killOnContact", &ElementalVolumeComponent::killOnContact));

// Colour, sway and scoring values sit side by side in one flat object, so a new entry needs a key
// that differs from all the others in this list.
constexpr auto kFlowerStemFields =
    Fields(Field("healthyBonus", &FlowerStemComponent::healthyBonus),
           Field("witheredPenalty", &FlowerStemComponent::witheredPenalty),
           Field("liquidIntensity", &FlowerStemComponent::liquidIntensity),
           Field("groundLevel", &FlowerStemComponent::groundLevel), Field("sapColor", &FlowerStemComponent::sapColor),
           Field("stemSwayAmplitude", &FlowerStemComponent::stemSwayAmplitude));

// Three effects share this flat record, and the prefixes break, splash and tension keep their keys
// apart: breakBurstSpeed, breakDripSpeed and splashSpeed are three different values. The counts
// breakBurstCount, breakDripCount and splashCount carry kFieldAsNumber, while tensionDripRate, a
// rate and not a count, does not.
constexpr auto kFlowerParticleFields =
    Fields(Field("breakBurstCount", &FlowerParticleConfigComponent::breakBurstCount, kFieldAsNumber),
           Field("breakBurstSpeed", &FlowerParticleConfigComponent::breakBurstSpeed),
           Field("breakBurstUpKick", &FlowerParticleConfigComponent::breakBurstUpKick),
           Field("breakBurstLifetime", &FlowerParticleConfigComponent::breakBurstLifetime),
           Field("breakBurstScale", &FlowerParticleConfigComponent::breakBurstScale),
           Field("breakDripCount", &FlowerParticleConfigComponent::breakDripCount, kFieldAsNumber),
           Field("breakDripSpeed", &FlowerParticleConfigComponent::breakDripSpeed),
           Field("breakDripLifetime", &FlowerParticleConfigComponent::breakDripLifetime),
           Field("splashCount", &FlowerParticleConfigComponent::splashCount, kFieldAsNumber),
           Field("splashSpeed", &FlowerParticleConfigComponent::splashSpeed),
           Field("splashUpKick", &FlowerParticleConfigComponent::splashUpKick),
           Field("splashLifetime", &FlowerParticleConfigComponent::splashLifetime),
           Field("tensionDripRate", &FlowerParticleConfigComponent::tensionDripRate),
           Field("tensionDripThreshold", &FlowerParticleConfigComponent::tensionDripThreshold),
           Field("tensionSquirtSpeed", &FlowerParticleConfigComponent::tensionSquirtSpeed),
           Field("particleGravity", &FlowerParticleConfigComponent::particleGravity));

} // namespace

// Pairs each component type with its field list and adds the resulting record to the table. The
// member pointers in a list apply only to their own class, so type and list have to be changed
// together. A list that is not named here has no effect on any scene file, and a component left
// out is neither saved nor loaded through this function's records.
void RegisterClimateRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<WeatherZoneComponent, kWeatherZoneFields>());
    table.Add(MakeListedRecord<TemperatureZoneComponent, kTemperatureZoneFields>());
    // Falloff codes 0, 1 and 2 are accepted on loading; a stored 3 leaves the component's default
    // in place.
    table.Add(MakeListedRecord<CurlNoiseFieldComponent, kCurlNoiseFields>());
    table.Add(MakeListedRecord<ElementalEmitterComponent, kElementalEmitterFields>());
    table.Add(MakeListedRecord<ElementalSurfaceComponent, kElementalSurfaceFields>());
    table.Add(MakeListedRecord<ElementalVolumeComponent, kElementalVolumeFields>());
    table.Add(MakeListedRecord<FlowerStemComponent, kFlowerStemFields>());
    table.Add(MakeListedRecord<FlowerParticleConfigComponent, kFlowerParticleFields>());
}

} // namespace Orvek::Scene
