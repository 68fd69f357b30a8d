// Records of water and fluids: "water3D", "waterVolume", "interactiveWater", "waterInteractor" and
// "fluidVolume". Several codes are signed in the structs but stored unsigned, so they are written as such.
#include "ECS/Components/WaterComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Upper limit for "gridSize" of a fluid volume. The cost of a grid grows with a power of its side:
// 512 cells a side make 262,144 in two dimensions and 134,217,728 in three.
constexpr uint32_t kMaxFluidGrid = 512;
// Lower limit for "tileSize" of water3D, which also excludes zero and negative sizes. It bounds
// the ratio of width to tile size: a width of 100 gives at most 200, where a tile of 0.01 would
// give 10,000.
constexpr float kMinWaterTile = 0.5f;

// Each entry ties a JSON key to a struct member. The key is the saved format, so a member can be
// renamed freely, while a changed key no longer matches scenes already saved. The style range is
// inclusive and covers the five codes 0 to 4; a new style needs the upper bound raised here as
// well.
constexpr auto kWater3DFields = Fields(
    Field("width", &Water3DComponent::width), Field("depth", &Water3DComponent::depth),
    Field("tileSize", &Water3DComponent::tileSize).AtLeast(kMinWaterTile),
    RangedField("style", &Water3DComponent::style, 0, 4, kFieldAsUnsigned),
    Field("shallowColor", &Water3DComponent::shallowColor), Field("deepColor", &Water3DComponent::deepColor),
    Field("opacity", &Water3DComponent::opacity), Field("waveSpeed", &Water3DComponent::waveSpeed),
    Field("waveHeight", &Water3DComponent::waveHeight), Field("waveFrequency", &Water3DComponent::waveFrequency),
    Field("waveDirection", &Water3DComponent::waveDirection), Field("uvScrollSpeed", &Water3DComponent::uvScrollSpeed),
    Field("reflectionStrength", &Water3DComponent::reflectionStrength),
    Field("fresnelPower", &Water3DComponent::fresnelPower), Field("enableFoam", &Water3DComponent::enableFoam),
    Field("foamThreshold", &Water3DComponent::foamThreshold), Field("foamScale", &Water3DComponent::foamScale));

// The water type has its own range of four codes, 0 to 3, and is not interchangeable with the
// style of water3D, which goes up to 4. The shore switch carries kFieldAsNumber, whereas
// enableFoam in water3D does not, so the two booleans differ in their stored form and the flag is
// part of the file format.
constexpr auto kWaterVolumeFields = Fields(
    Field("halfExtents", &WaterVolumeComponent::halfExtents),
    RangedField("waterType", &WaterVolumeComponent::waterType, 0, 3, kFieldAsUnsigned),
    Field("waterColor", &WaterVolumeComponent::waterColor), Field("opacity", &WaterVolumeComponent::opacity),
    Field("waveSpeed", &WaterVolumeComponent::waveSpeed), Field("waveHeight", &WaterVolumeComponent::waveHeight),
    Field("enableShore", &WaterVolumeComponent::enableShore, kFieldAsNumber),
    Field("shoreWidth", &WaterVolumeComponent::shoreWidth),
    Field("foamIntensity", &WaterVolumeComponent::foamIntensity), Field("foamScale", &WaterVolumeComponent::foamScale),
    Field("shoreColor", &WaterVolumeComponent::shoreColor), Field("priority", &WaterVolumeComponent::priority),
    Field("freezeRate", &WaterVolumeComponent::freezeRate), Field("thawRate", &WaterVolumeComponent::thawRate),
    Field("iceColor", &WaterVolumeComponent::iceColor), Field("iceOpacity", &WaterVolumeComponent::iceOpacity));

/// The colours keep their defaults unless given as three numbers or more, so a short one does not turn black.
constexpr auto kInteractiveWaterFields = Fields(
    Field("gridResolution", &Effects::InteractiveWaterComponent::gridResolution),
    Field("gridSize", &Effects::InteractiveWaterComponent::gridSize),
    Field("baseHeight", &Effects::InteractiveWaterComponent::baseHeight),
    Field("waveSpeed", &Effects::InteractiveWaterComponent::waveSpeed),
    Field("damping", &Effects::InteractiveWaterComponent::damping),
    Field("tension", &Effects::InteractiveWaterComponent::tension),
    Field("shallowColor", &Effects::InteractiveWaterComponent::shallowColor, kFieldInPlace),
    Field("deepColor", &Effects::InteractiveWaterComponent::deepColor, kFieldInPlace),
    Field("depthColorThreshold", &Effects::InteractiveWaterComponent::depthColorThreshold),
    Field("foamThreshold", &Effects::InteractiveWaterComponent::foamThreshold),
    Field("foamColor", &Effects::InteractiveWaterComponent::foamColor, kFieldInPlace),
    Field("opacity", &Effects::InteractiveWaterComponent::opacity),
    Field("uvScrollSpeed", &Effects::InteractiveWaterComponent::uvScrollSpeed),
    Field("uvTiling", &Effects::InteractiveWaterComponent::uvTiling),
    Field("interactionRadius", &Effects::InteractiveWaterComponent::interactionRadius),
    Field("interactionStrength", &Effects::InteractiveWaterComponent::interactionStrength),
    Field("enableBuoyancy", &Effects::InteractiveWaterComponent::enableBuoyancy),
    Field("buoyancyForce", &Effects::InteractiveWaterComponent::buoyancyForce),
    Field("waterDrag", &Effects::InteractiveWaterComponent::waterDrag),
    RangedField("boundaryMode", &Effects::InteractiveWaterComponent::boundaryMode, 0, 2, kFieldWide | kFieldAsSigned));

// Plain entries without limits or storage flags: numbers and booleans go through the same Field
// call, which takes the type from the member pointer.
constexpr auto kWaterInteractorFields =
    Fields(Field("splashMultiplier", &Effects::WaterInteractorComponent::splashMultiplier),
           Field("wakeWidth", &Effects::WaterInteractorComponent::wakeWidth),
           Field("generateWake", &Effects::WaterInteractorComponent::generateWake),
           Field("applyBuoyancy", &Effects::WaterInteractorComponent::applyBuoyancy));

// Two codes have closed ranges, five fluid types (0 to 4) and two dimensions (0 and 1), while the
// grid size is limited only from above, so 1024 exceeds the bound and 512 is still allowed. Of the
// two switches only renderEnabled is marked as a number; isActive keeps the plain form, and
// copying the flag from one to the other would change the saved format.
constexpr auto kFluidVolumeFields =
    Fields(Field("halfExtents", &FluidVolumeComponent::halfExtents),
           RangedField("fluidType", &FluidVolumeComponent::fluidType, 0, 4, kFieldAsUnsigned),
           RangedField("dimension", &FluidVolumeComponent::dimension, 0, 1, kFieldAsUnsigned),
           Field("gridSize", &FluidVolumeComponent::gridSize, kFieldAsUnsigned).AtMost(kMaxFluidGrid),
           Field("viscosity", &FluidVolumeComponent::viscosity), Field("diffusion", &FluidVolumeComponent::diffusion),
           Field("dissipation", &FluidVolumeComponent::dissipation),
           Field("velocityDissipation", &FluidVolumeComponent::velocityDissipation),
           Field("solverIterations", &FluidVolumeComponent::solverIterations),
           Field("buoyancy", &FluidVolumeComponent::buoyancy), Field("fluidColor", &FluidVolumeComponent::fluidColor),
           Field("opacity", &FluidVolumeComponent::opacity),
           Field("densityThreshold", &FluidVolumeComponent::densityThreshold),
           Field("renderEnabled", &FluidVolumeComponent::renderEnabled, kFieldAsNumber),
           Field("sourceRadius", &FluidVolumeComponent::sourceRadius),
           Field("sourceDensity", &FluidVolumeComponent::sourceDensity),
           Field("sourceVelocityScale", &FluidVolumeComponent::sourceVelocityScale),
           Field("isActive", &FluidVolumeComponent::isActive), Field("priority", &FluidVolumeComponent::priority));

} // namespace

// Pairs each component type with its field table. The tables are template arguments, which is why
// they are constexpr: a table built at run time could not be used here. A new member of a
// component is not saved until it has an entry in its table.
void RegisterWaterRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<Water3DComponent, kWater3DFields>());
    table.Add(MakeListedRecord<WaterVolumeComponent, kWaterVolumeFields>());
    // The colours of this record are marked kFieldInPlace, those of water3D and waterVolume are
    // not, so do not assume that a short colour array is treated alike in all three. The boundary
    // mode, 0 to 2, is flagged as signed, unlike the unsigned codes of the other water records.
    table.Add(MakeListedRecord<Effects::InteractiveWaterComponent, kInteractiveWaterFields>());
    table.Add(MakeListedRecord<Effects::WaterInteractorComponent, kWaterInteractorFields>());
    table.Add(MakeListedRecord<FluidVolumeComponent, kFluidVolumeFields>());
}

} // namespace Orvek::Scene
