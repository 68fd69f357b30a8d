// Records of water and fluids: "water3D", "waterVolume", "interactiveWater", "waterInteractor" and
// "fluidVolume". Several codes are signed in the structs but stored unsigned, so they are written as such.
#include "ECS/Components/WaterComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

constexpr uint32_t kMaxFluidGrid = 512;
constexpr float kMinWaterTile = 0.5f;

using W = Water3DComponent;

constexpr auto kWater3DFields = Fields(
    Field("width", &W::width), Field("depth", &W::depth), Field("tileSize", &W::tileSize).AtLeast(kMinWaterTile),
    RangedField("style", &W::style, 0, 4, kFieldAsUnsigned), Field("shallowColor", &W::shallowColor),
    Field("deepColor", &W::deepColor), Field("opacity", &W::opacity), Field("waveSpeed", &W::waveSpeed),
    Field("waveHeight", &W::waveHeight), Field("waveFrequency", &W::waveFrequency),
    Field("waveDirection", &W::waveDirection), Field("uvScrollSpeed", &W::uvScrollSpeed),
    Field("reflectionStrength", &W::reflectionStrength), Field("fresnelPower", &W::fresnelPower),
    Field("enableFoam", &W::enableFoam), Field("foamThreshold", &W::foamThreshold), Field("foamScale", &W::foamScale));

using V = WaterVolumeComponent;

constexpr auto kWaterVolumeFields = Fields(
    Field("halfExtents", &V::halfExtents), RangedField("waterType", &V::waterType, 0, 3, kFieldAsUnsigned),
    Field("waterColor", &V::waterColor), Field("opacity", &V::opacity), Field("waveSpeed", &V::waveSpeed),
    Field("waveHeight", &V::waveHeight), Field("enableShore", &V::enableShore, kFieldAsNumber),
    Field("shoreWidth", &V::shoreWidth), Field("foamIntensity", &V::foamIntensity), Field("foamScale", &V::foamScale),
    Field("shoreColor", &V::shoreColor), Field("priority", &V::priority), Field("freezeRate", &V::freezeRate),
    Field("thawRate", &V::thawRate), Field("iceColor", &V::iceColor), Field("iceOpacity", &V::iceOpacity));

using I = Effects::InteractiveWaterComponent;

/// The colours keep their defaults unless given as three numbers or more, so a short one does not turn black.
constexpr auto kInteractiveWaterFields =
    Fields(Field("gridResolution", &I::gridResolution), Field("gridSize", &I::gridSize),
           Field("baseHeight", &I::baseHeight), Field("waveSpeed", &I::waveSpeed), Field("damping", &I::damping),
           Field("tension", &I::tension), Field("shallowColor", &I::shallowColor, kFieldInPlace),
           Field("deepColor", &I::deepColor, kFieldInPlace), Field("depthColorThreshold", &I::depthColorThreshold),
           Field("foamThreshold", &I::foamThreshold), Field("foamColor", &I::foamColor, kFieldInPlace),
           Field("opacity", &I::opacity), Field("uvScrollSpeed", &I::uvScrollSpeed), Field("uvTiling", &I::uvTiling),
           Field("interactionRadius", &I::interactionRadius), Field("interactionStrength", &I::interactionStrength),
           Field("enableBuoyancy", &I::enableBuoyancy), Field("buoyancyForce", &I::buoyancyForce),
           Field("waterDrag", &I::waterDrag),
           RangedField("boundaryMode", &I::boundaryMode, 0, 2, kFieldWide | kFieldAsSigned));

using N = Effects::WaterInteractorComponent;

constexpr auto kWaterInteractorFields =
    Fields(Field("splashMultiplier", &N::splashMultiplier), Field("wakeWidth", &N::wakeWidth),
           Field("generateWake", &N::generateWake), Field("applyBuoyancy", &N::applyBuoyancy));

using F = FluidVolumeComponent;

constexpr auto kFluidVolumeFields =
    Fields(Field("halfExtents", &F::halfExtents), RangedField("fluidType", &F::fluidType, 0, 4, kFieldAsUnsigned),
           RangedField("dimension", &F::dimension, 0, 1, kFieldAsUnsigned),
           Field("gridSize", &F::gridSize, kFieldAsUnsigned).AtMost(kMaxFluidGrid), Field("viscosity", &F::viscosity),
           Field("diffusion", &F::diffusion), Field("dissipation", &F::dissipation),
           Field("velocityDissipation", &F::velocityDissipation), Field("solverIterations", &F::solverIterations),
           Field("buoyancy", &F::buoyancy), Field("fluidColor", &F::fluidColor), Field("opacity", &F::opacity),
           Field("densityThreshold", &F::densityThreshold), Field("renderEnabled", &F::renderEnabled, kFieldAsNumber),
           Field("sourceRadius", &F::sourceRadius), Field("sourceDensity", &F::sourceDensity),
           Field("sourceVelocityScale", &F::sourceVelocityScale), Field("isActive", &F::isActive),
           Field("priority", &F::priority));

} // namespace

void RegisterWaterRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<Water3DComponent, kWater3DFields>("water3D"));
    table.Add(MakeListedRecord<WaterVolumeComponent, kWaterVolumeFields>("waterVolume"));
    table.Add(MakeListedRecord<Effects::InteractiveWaterComponent, kInteractiveWaterFields>("interactiveWater"));
    table.Add(MakeListedRecord<Effects::WaterInteractorComponent, kWaterInteractorFields>("waterInteractor"));
    table.Add(MakeListedRecord<FluidVolumeComponent, kFluidVolumeFields>("fluidVolume"));
}

} // namespace Orvek::Scene
