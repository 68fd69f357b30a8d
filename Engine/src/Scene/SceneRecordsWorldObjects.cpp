// Records of the objects that act physically on others or are acted on: "conveyor", "gravityZone",
// "movingPlatform", "pushable", "grabbable", "tether" and "jellyMesh". The tether's two entity ids name
// entities of the same document and are turned into the load's entities.
#include "Scene/SceneRecordsWorldObjects.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

using C = ConveyorComponent;

constexpr auto kConveyorFields =
    Fields(Field("direction", &C::direction), Field("speed", &C::speed),
           Field("affectsPlayer", &C::affectsPlayer, kFieldAsNumber),
           Field("affectsPushables", &C::affectsPushables, kFieldAsNumber), Field("isActive", &C::isActive));

using G = GravityZoneComponent;

// Codes are taken at their unsigned value, so -1 is out of range like 2.
constexpr auto kGravityZoneFields = Fields(
    RangedField("shape", &G::shape, 0, 1, kFieldWide), RangedField("mode", &G::mode, 0, 1, kFieldWide),
    Field("halfExtents", &G::halfExtents), Field("gravityDirection", &G::gravityDirection),
    Field("gravityStrength", &G::gravityStrength), Field("priority", &G::priority), Field("isActive", &G::isActive));

using M = MovingPlatformComponent;

constexpr auto kMovingPlatformFields =
    Fields(ListField("waypoints", &M::waypoints), Field("speed", &M::speed), Field("waitTime", &M::waitTime),
           RangedField("mode", &M::mode, 0, 3, kFieldWide | kFieldAsSigned),
           Field("carryEntities", &M::carryEntities, kFieldAsNumber));

using P = PushableComponent;

constexpr auto kPushableFields =
    Fields(Field("mass", &P::mass), Field("pushSpeed", &P::pushSpeed), Field("friction", &P::friction),
           Field("gridSnap", &P::gridSnap, kFieldAsNumber), Field("gridCellSize", &P::gridCellSize),
           Field("gridMoveSpeed", &P::gridMoveSpeed), Field("pushableX", &P::pushableX, kFieldAsNumber),
           Field("pushableY", &P::pushableY, kFieldAsNumber), Field("pushableZ", &P::pushableZ, kFieldAsNumber),
           Field("canBePushedOff", &P::canBePushedOff, kFieldAsNumber));

using B = GrabbableComponent;

constexpr auto kGrabbableFields = Fields(
    Field("grabSpring", &B::grabSpring), Field("grabDamper", &B::grabDamper), Field("maxAccel", &B::maxAccel),
    Field("maxSpeed", &B::maxSpeed), Field("grabRadius", &B::grabRadius), Field("windSwayScale", &B::windSwayScale));

using T = TetherComponent;

constexpr auto kTetherFields = Fields(
    Field("stemEntity", &T::stemEntity), Field("connectedEntity", &T::connectedEntity),
    Field("attachLocalPos", &T::attachLocalPos), Field("maxDistance", &T::maxDistance),
    Field("relativeSpeedThreshold", &T::relativeSpeedThreshold), Field("ownSpeedThreshold", &T::ownSpeedThreshold),
    Field("absoluteTravelThreshold", &T::absoluteTravelThreshold),
    Field("relativeTravelThreshold", &T::relativeTravelThreshold), Field("armDelay", &T::armDelay),
    Field("autoMass", &T::autoMass), Field("autoSpringK", &T::autoSpringK), Field("autoDamping", &T::autoDamping),
    Field("autoDrag", &T::autoDrag), Field("driveMaxForce", &T::driveMaxForce));

using J = JellyMeshComponent;

constexpr auto kJellyMeshFields = Fields(Field("springStiffness", &J::springStiffness), Field("damping", &J::damping),
                                         Field("maxStretch", &J::maxStretch));

/// Older files name the stretch limit "breakDistance"; a tether without its own connected entity hangs from
/// its stem. Both happen here, before the ids are translated.
TetherComponent DeserializeTetherComponent(const Json& record)
{
    TetherComponent tether = ReadRecordFields<TetherComponent>(record, kTetherFields);
    if (FindField(record, "maxDistance") == nullptr) {
        ReadField(record, "breakDistance", tether.maxDistance);
    }
    if (FindField(record, "connectedEntity") == nullptr && tether.connectedEntity == kNullEntity) {
        tether.connectedEntity = tether.stemEntity;
    }
    return tether;
}

Entity Translate(Entity saved, const SavedIdTable& ids)
{
    return saved == kNullEntity ? kNullEntity : ids.Lookup(saved);
}

void RemapTether(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* tether = world.GetComponent<TetherComponent>(entity)) {
        tether->stemEntity = Translate(tether->stemEntity, ids);
        tether->connectedEntity = Translate(tether->connectedEntity, ids);
    }
}

} // namespace

void RegisterWorldObjectRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<ConveyorComponent, kConveyorFields>("conveyor"));
    table.Add(MakeListedRecord<GravityZoneComponent, kGravityZoneFields>("gravityZone"));
    table.Add(MakeListedRecord<MovingPlatformComponent, kMovingPlatformFields>("movingPlatform"));
    table.Add(MakeListedRecord<PushableComponent, kPushableFields>("pushable"));
    table.Add(MakeListedRecord<GrabbableComponent, kGrabbableFields>("grabbable"));
    SceneRecord tether = MakeListedRecord<TetherComponent, kTetherFields>("tether");
    tether.read = &RecordDetail::ReadRecord<TetherComponent, &DeserializeTetherComponent>;
    tether.remap = &RemapTether;
    table.Add(tether);
    table.Add(MakeListedRecord<JellyMeshComponent, kJellyMeshFields>("jellyMesh"));
}

} // namespace Orvek::Scene
