// Records of the world-simulation zones and emitters: "weatherZone", "temperatureZone", "curlNoiseField",
// the three elemental records, "flowerStem" and "flowerParticleConfig".
#include "ECS/Components/EnvironmentComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

using W = WeatherZoneComponent;

constexpr auto kWeatherZoneFields =
    Fields(Field("halfExtents", &W::halfExtents), RangedField("weatherType", &W::weatherType, 0, 3, kFieldAsUnsigned),
           Field("rainIntensity", &W::rainIntensity), Field("snowIntensity", &W::snowIntensity),
           Field("fogDensity", &W::fogDensity), Field("fogColor", &W::fogColor), Field("fogStart", &W::fogStart),
           Field("fogEnd", &W::fogEnd), Field("lightningEnabled", &W::lightningEnabled, kFieldAsNumber),
           Field("lightningMinInterval", &W::lightningMinInterval),
           Field("lightningMaxInterval", &W::lightningMaxInterval), Field("windDirection", &W::windDirection),
           Field("windStrength", &W::windStrength), Field("priority", &W::priority));

constexpr auto kTemperatureZoneFields = Fields(Field("halfExtents", &TemperatureZoneComponent::halfExtents),
                                               Field("temperature", &TemperatureZoneComponent::temperature),
                                               Field("priority", &TemperatureZoneComponent::priority));

using C = CurlNoiseFieldComponent;

/// The seed and the arrow resolution are stored unsigned: a seed of -1 is saved as 4294967295.
constexpr auto kCurlNoiseFields = Fields(
    Field("octaves", &C::octaves), Field("frequency", &C::frequency), Field("amplitude", &C::amplitude),
    Field("lacunarity", &C::lacunarity), Field("persistence", &C::persistence),
    Field("seed", &C::seed, kFieldAsUnsigned), Field("timeScale", &C::timeScale), Field("halfExtents", &C::halfExtents),
    RangedField("falloff", &C::falloff, 0, 2, kFieldWide), Field("affectParticles", &C::affectParticles),
    Field("affectMeshVertices", &C::affectMeshVertices), Field("showDebugArrows", &C::showDebugArrows),
    Field("debugArrowResolution", &C::debugArrowResolution, kFieldAsUnsigned));

using E = ElementalEmitterComponent;

constexpr auto kElementalEmitterFields =
    Fields(Field("element", &E::element), Field("emissionRate", &E::emissionRate), Field("intensity", &E::intensity),
           Field("lifetime", &E::lifetime), Field("spread", &E::spread), Field("speed", &E::speed),
           Field("direction", &E::direction), Field("active", &E::active));

using S = ElementalSurfaceComponent;

constexpr auto kElementalSurfaceFields =
    Fields(Field("accumulation", &S::accumulation), Field("flammability", &S::flammability),
           Field("accumulationRate", &S::accumulationRate), Field("decayRate", &S::decayRate),
           Field("maxAccumulation", &S::maxAccumulation), Field("snowDeformation", &S::snowDeformation));

using V = ElementalVolumeComponent;

constexpr auto kElementalVolumeFields =
    Fields(Field("halfExtents", &V::halfExtents), Field("elementBias", &V::elementBias),
           Field("temperatureBias", &V::temperatureBias), Field("windMultiplier", &V::windMultiplier),
           Field("killOnContact", &V::killOnContact));

using F = FlowerStemComponent;

constexpr auto kFlowerStemFields =
    Fields(Field("healthyBonus", &F::healthyBonus), Field("witheredPenalty", &F::witheredPenalty),
           Field("liquidIntensity", &F::liquidIntensity), Field("groundLevel", &F::groundLevel),
           Field("sapColor", &F::sapColor), Field("stemSwayAmplitude", &F::stemSwayAmplitude));

using P = FlowerParticleConfigComponent;

constexpr auto kFlowerParticleFields =
    Fields(Field("breakBurstCount", &P::breakBurstCount, kFieldAsNumber), Field("breakBurstSpeed", &P::breakBurstSpeed),
           Field("breakBurstUpKick", &P::breakBurstUpKick), Field("breakBurstLifetime", &P::breakBurstLifetime),
           Field("breakBurstScale", &P::breakBurstScale), Field("breakDripCount", &P::breakDripCount, kFieldAsNumber),
           Field("breakDripSpeed", &P::breakDripSpeed), Field("breakDripLifetime", &P::breakDripLifetime),
           Field("splashCount", &P::splashCount, kFieldAsNumber), Field("splashSpeed", &P::splashSpeed),
           Field("splashUpKick", &P::splashUpKick), Field("splashLifetime", &P::splashLifetime),
           Field("tensionDripRate", &P::tensionDripRate), Field("tensionDripThreshold", &P::tensionDripThreshold),
           Field("tensionSquirtSpeed", &P::tensionSquirtSpeed), Field("particleGravity", &P::particleGravity));

} // namespace

void RegisterClimateRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<WeatherZoneComponent, kWeatherZoneFields>("weatherZone"));
    table.Add(MakeListedRecord<TemperatureZoneComponent, kTemperatureZoneFields>("temperatureZone"));
    table.Add(MakeListedRecord<CurlNoiseFieldComponent, kCurlNoiseFields>("curlNoiseField"));
    table.Add(MakeListedRecord<ElementalEmitterComponent, kElementalEmitterFields>("elementalEmitter"));
    table.Add(MakeListedRecord<ElementalSurfaceComponent, kElementalSurfaceFields>("elementalSurface"));
    table.Add(MakeListedRecord<ElementalVolumeComponent, kElementalVolumeFields>("elementalVolume"));
    table.Add(MakeListedRecord<FlowerStemComponent, kFlowerStemFields>("flowerStem"));
    table.Add(MakeListedRecord<FlowerParticleConfigComponent, kFlowerParticleFields>("flowerParticleConfig"));
}

} // namespace Orvek::Scene
