// The record of the CPU particle emitter, "particleEmitter". The simulation state is never stored: a loaded
// emitter starts again from playOnAwake.
#include "ECS/Components/ParticleComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Each entry ties a JSON key to the member it fills, and the one list serves both loading and
// saving, so a member left out here is not stored. The strings are the file format: renaming a key
// cuts off the values in scenes already saved, while renaming only the C++ member changes nothing
// on disk. The upper limits of the coded fields (shape 4, simulationSpace 1, renderMode 1) must
// grow with their enumerations, or a newly added code will not load. The 4096 for texturePath is a
// literal of its own and does not follow kMaxTexturePathBytes.
constexpr auto kParticleEmitterFields = Fields(
    Field("playOnAwake", &ParticleEmitterComponent::playOnAwake, kFieldAsNumber),
    Field("loop", &ParticleEmitterComponent::loop), Field("emissionRate", &ParticleEmitterComponent::emissionRate),
    Field("burstCount", &ParticleEmitterComponent::burstCount),
    Field("burstInterval", &ParticleEmitterComponent::burstInterval),
    Field("lifetime", &ParticleEmitterComponent::lifetime),
    Field("lifetimeVariance", &ParticleEmitterComponent::lifetimeVariance),
    Field("startSpeed", &ParticleEmitterComponent::startSpeed),
    Field("speedVariance", &ParticleEmitterComponent::speedVariance),
    Field("startSize", &ParticleEmitterComponent::startSize), Field("endSize", &ParticleEmitterComponent::endSize),
    Field("startColor", &ParticleEmitterComponent::startColor), Field("endColor", &ParticleEmitterComponent::endColor),
    Field("startAlpha", &ParticleEmitterComponent::startAlpha), Field("endAlpha", &ParticleEmitterComponent::endAlpha),
    RangedField("shape", &ParticleEmitterComponent::shape, 0, 4),
    Field("shapeRadius", &ParticleEmitterComponent::shapeRadius),
    Field("coneAngle", &ParticleEmitterComponent::coneAngle), Field("gravity", &ParticleEmitterComponent::gravity),
    Field("drag", &ParticleEmitterComponent::drag),
    BoundedField("texturePath", &ParticleEmitterComponent::texturePath, 4096),
    Field("textureSheetX", &ParticleEmitterComponent::textureSheetX, kFieldAsNumber),
    Field("textureSheetY", &ParticleEmitterComponent::textureSheetY, kFieldAsNumber),
    Field("sizeMid", &ParticleEmitterComponent::sizeMid),
    Field("speedMultiplierMid", &ParticleEmitterComponent::speedMultiplierMid),
    Field("speedMultiplierEnd", &ParticleEmitterComponent::speedMultiplierEnd),
    Field("startRotation", &ParticleEmitterComponent::startRotation),
    Field("rotationVariance", &ParticleEmitterComponent::rotationVariance),
    Field("rotationSpeed", &ParticleEmitterComponent::rotationSpeed),
    Field("rotationSpeedVariance", &ParticleEmitterComponent::rotationSpeedVariance),
    Field("maxParticles", &ParticleEmitterComponent::maxParticles),
    RangedField("simulationSpace", &ParticleEmitterComponent::simulationSpace, 0, 1),
    RangedField("renderMode", &ParticleEmitterComponent::renderMode, 0, 1),
    Field("velocityStretchScale", &ParticleEmitterComponent::velocityStretchScale));

} // namespace

// The component type and its field list are all this record needs; it has no hand-written reader
// or writer. A key that needs more than one entry per member would call for MakeSceneRecord with
// its own pair of functions, as saveData has.
void RegisterParticleRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<ParticleEmitterComponent, kParticleEmitterFields>());
}

} // namespace Orvek::Scene
