// The record of the CPU particle emitter, "particleEmitter". The simulation state is never stored: a loaded
// emitter starts again from playOnAwake.
#include "ECS/Components/ParticleComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

using P = ParticleEmitterComponent;

constexpr auto kParticleEmitterFields = Fields(
    Field("playOnAwake", &P::playOnAwake, kFieldAsNumber), Field("loop", &P::loop),
    Field("emissionRate", &P::emissionRate), Field("burstCount", &P::burstCount),
    Field("burstInterval", &P::burstInterval), Field("lifetime", &P::lifetime),
    Field("lifetimeVariance", &P::lifetimeVariance), Field("startSpeed", &P::startSpeed),
    Field("speedVariance", &P::speedVariance), Field("startSize", &P::startSize), Field("endSize", &P::endSize),
    Field("startColor", &P::startColor), Field("endColor", &P::endColor), Field("startAlpha", &P::startAlpha),
    Field("endAlpha", &P::endAlpha), RangedField("shape", &P::shape, 0, 4), Field("shapeRadius", &P::shapeRadius),
    Field("coneAngle", &P::coneAngle), Field("gravity", &P::gravity), Field("drag", &P::drag),
    BoundedField("texturePath", &P::texturePath, 4096), Field("textureSheetX", &P::textureSheetX, kFieldAsNumber),
    Field("textureSheetY", &P::textureSheetY, kFieldAsNumber), Field("sizeMid", &P::sizeMid),
    Field("speedMultiplierMid", &P::speedMultiplierMid), Field("speedMultiplierEnd", &P::speedMultiplierEnd),
    Field("startRotation", &P::startRotation), Field("rotationVariance", &P::rotationVariance),
    Field("rotationSpeed", &P::rotationSpeed), Field("rotationSpeedVariance", &P::rotationSpeedVariance),
    Field("maxParticles", &P::maxParticles), RangedField("simulationSpace", &P::simulationSpace, 0, 1),
    RangedField("renderMode", &P::renderMode, 0, 1), Field("velocityStretchScale", &P::velocityStretchScale));

} // namespace

void RegisterParticleRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<ParticleEmitterComponent, kParticleEmitterFields>("particleEmitter"));
}

} // namespace Orvek::Scene
