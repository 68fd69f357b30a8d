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

// The two "affects" switches are stored as numbers and isActive is not; the flags belong to the
// saved format and should not be evened out.
constexpr auto kConveyorFields =
    Fields(Field("direction", &ConveyorComponent::direction), Field("speed", &ConveyorComponent::speed),
           Field("affectsPlayer", &ConveyorComponent::affectsPlayer, kFieldAsNumber),
           Field("affectsPushables", &ConveyorComponent::affectsPushables, kFieldAsNumber),
           Field("isActive", &ConveyorComponent::isActive));

// Codes are taken at their unsigned value, so -1 is out of range like 2.
constexpr auto kGravityZoneFields =
    Fields(RangedField("shape", &GravityZoneComponent::shape, 0, 1, kFieldWide),
           RangedField("mode", &GravityZoneComponent::mode, 0, 1, kFieldWide),
           Field("halfExtents", &GravityZoneComponent::halfExtents),
           Field("gravityDirection", &GravityZoneComponent::gravityDirection),
           Field("gravityStrength", &GravityZoneComponent::gravityStrength),
           Field("priority", &GravityZoneComponent::priority), Field("isActive", &GravityZoneComponent::isActive));

// The waypoints form a list of any length, hence ListField. The mode takes four codes, 0 to 3, and
// is flagged as signed, unlike the codes of the gravity zone.
constexpr auto kMovingPlatformFields =
    Fields(ListField("waypoints", &MovingPlatformComponent::waypoints), Field("speed", &MovingPlatformComponent::speed),
           Field("waitTime", &MovingPlatformComponent::waitTime),
           RangedField("mode", &MovingPlatformComponent::mode, 0, 3, kFieldWide | kFieldAsSigned),
           Field("carryEntities", &MovingPlatformComponent::carryEntities, kFieldAsNumber));

// The five switches, grid snapping, the three axes and canBePushedOff, all carry kFieldAsNumber,
// so a switch added here should follow suit if it is to be stored like its neighbours.
constexpr auto kPushableFields = Fields(
    Field("mass", &PushableComponent::mass), Field("pushSpeed", &PushableComponent::pushSpeed),
    Field("friction", &PushableComponent::friction), Field("gridSnap", &PushableComponent::gridSnap, kFieldAsNumber),
    Field("gridCellSize", &PushableComponent::gridCellSize), Field("gridMoveSpeed", &PushableComponent::gridMoveSpeed),
    Field("pushableX", &PushableComponent::pushableX, kFieldAsNumber),
    Field("pushableY", &PushableComponent::pushableY, kFieldAsNumber),
    Field("pushableZ", &PushableComponent::pushableZ, kFieldAsNumber),
    Field("canBePushedOff", &PushableComponent::canBePushedOff, kFieldAsNumber));

constexpr auto kGrabbableFields = Fields(
    Field("grabSpring", &GrabbableComponent::grabSpring), Field("grabDamper", &GrabbableComponent::grabDamper),
    Field("maxAccel", &GrabbableComponent::maxAccel), Field("maxSpeed", &GrabbableComponent::maxSpeed),
    Field("grabRadius", &GrabbableComponent::grabRadius), Field("windSwayScale", &GrabbableComponent::windSwayScale));

// Lists the keys under which a tether is saved. The old "breakDistance" is absent on purpose of
// the format: it is only read, in DeserializeTetherComponent, so a loaded older tether is saved
// again with "maxDistance".
constexpr auto kTetherFields = Fields(
    Field("stemEntity", &TetherComponent::stemEntity), Field("connectedEntity", &TetherComponent::connectedEntity),
    Field("attachLocalPos", &TetherComponent::attachLocalPos), Field("maxDistance", &TetherComponent::maxDistance),
    Field("relativeSpeedThreshold", &TetherComponent::relativeSpeedThreshold),
    Field("ownSpeedThreshold", &TetherComponent::ownSpeedThreshold),
    Field("absoluteTravelThreshold", &TetherComponent::absoluteTravelThreshold),
    Field("relativeTravelThreshold", &TetherComponent::relativeTravelThreshold),
    Field("armDelay", &TetherComponent::armDelay), Field("autoMass", &TetherComponent::autoMass),
    Field("autoSpringK", &TetherComponent::autoSpringK), Field("autoDamping", &TetherComponent::autoDamping),
    Field("autoDrag", &TetherComponent::autoDrag), Field("driveMaxForce", &TetherComponent::driveMaxForce));

constexpr auto kJellyMeshFields =
    Fields(Field("springStiffness", &JellyMeshComponent::springStiffness),
           Field("damping", &JellyMeshComponent::damping), Field("maxStretch", &JellyMeshComponent::maxStretch));

/// Older files name the stretch limit "breakDistance"; a tether without its own connected entity hangs from
/// its stem. Both happen here, before the ids are translated.
TetherComponent DeserializeTetherComponent(const Json& record)
{
    TetherComponent tether = ReadRecordFields<TetherComponent>(record, kTetherFields);
    // The current key wins: with "maxDistance" 3 and "breakDistance" 5 the limit is 3, and the
    // older key counts only when the current one is missing.
    if (FindField(record, "maxDistance") == nullptr) {
        ReadField(record, "breakDistance", tether.maxDistance);
    }
    // Testing for the key as well as the value keeps a connected entity that was explicitly saved
    // as null. With stem 12 and no key, the result is 12; with the key present and null, it stays
    // null.
    if (FindField(record, "connectedEntity") == nullptr && tether.connectedEntity == kNullEntity) {
        // Copies the id as saved, so RemapTether later translates both members in the same way.
        tether.connectedEntity = tether.stemEntity;
    }
    return tether;
}

Entity TranslateWorldObjectEntity(Entity saved, const SavedIdTable& ids)
{
    // Null means no entity, not an id of the document, so it bypasses the lookup and stays null.
    return saved == kNullEntity ? kNullEntity : ids.Lookup(saved);
}

// Replaces the saved ids in the component itself, so it must run once for each loaded tether: a
// second pass would look up ids that are already translated. An entity without a tether is left
// alone.
void RemapTether(World& world, Entity entity, const SavedIdTable& ids)
{
    if (auto* tether = world.GetComponent<TetherComponent>(entity)) {
        tether->stemEntity = TranslateWorldObjectEntity(tether->stemEntity, ids);
        tether->connectedEntity = TranslateWorldObjectEntity(tether->connectedEntity, ids);
    }
}

} // namespace

// Six of the seven records work from their field tables alone; the tether also needs its own
// reader and a remap step.
void RegisterWorldObjectRecords(SceneRecordTable& table)
{
    table.Add(MakeListedRecord<ConveyorComponent, kConveyorFields>());
    table.Add(MakeListedRecord<GravityZoneComponent, kGravityZoneFields>());
    table.Add(MakeListedRecord<MovingPlatformComponent, kMovingPlatformFields>());
    table.Add(MakeListedRecord<PushableComponent, kPushableFields>());
    table.Add(MakeListedRecord<GrabbableComponent, kGrabbableFields>());
    SceneRecord tether = MakeListedRecord<TetherComponent, kTetherFields>();
    // Only reading is replaced. Writing still comes from kTetherFields, so the two share the
    // current keys.
    tether.read = &RecordDetail::ReadRecord<TetherComponent, &DeserializeTetherComponent>;
    // Without this step the tether would keep the ids of the document, which need not match the
    // entities created by the load.
    tether.remap = &RemapTether;
    table.Add(tether);
    table.Add(MakeListedRecord<JellyMeshComponent, kJellyMeshFields>());
}

} // namespace Orvek::Scene
