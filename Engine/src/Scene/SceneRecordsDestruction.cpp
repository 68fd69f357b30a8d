// The records of breakable objects and ragdolls: "destructible", "fractureConfig" and "ragdoll" with its bone
// joints.
#include <nlohmann/json.hpp>

#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "Scene/JsonValues.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// This one list drives reading, JSON writing, text writing and the record's description, so a
// field added here reaches all four. The quoted keys are the stored names: after renaming one,
// values saved under the old key are no longer found.
constexpr auto kDestructibleFields = Fields(
    Field("health", &DestructibleComponent::health),
    Field("destroyOnHit", &DestructibleComponent::destroyOnHit, kFieldAsNumber),
    Field("spawnPickup", &DestructibleComponent::spawnPickup, kFieldAsNumber),
    Field("pickupId", &DestructibleComponent::pickupId), Field("pickupCount", &DestructibleComponent::pickupCount),
    Field("canRespawn", &DestructibleComponent::canRespawn, kFieldAsNumber),
    Field("respawnTime", &DestructibleComponent::respawnTime), Field("shakeOnHit", &DestructibleComponent::shakeOnHit));

// The counts are unsigned in the file: -1 reads as 4294967295 and is written back so.
constexpr auto kFractureConfigFields =
    Fields(Field("fragmentCount", &FractureConfigComponent::fragmentCount, kFieldAsUnsigned),
           Field("explosionForce", &FractureConfigComponent::explosionForce),
           Field("persistentFragments", &FractureConfigComponent::persistentFragments),
           Field("allowRefracture", &FractureConfigComponent::allowRefracture),
           Field("maxRefractureDepth", &FractureConfigComponent::maxRefractureDepth, kFieldAsUnsigned),
           Field("maxFragmentEntities", &FractureConfigComponent::maxFragmentEntities, kFieldAsUnsigned),
           Field("autoCleanup", &FractureConfigComponent::autoCleanup),
           Field("cleanupDelay", &FractureConfigComponent::cleanupDelay),
           Field("preFracture", &FractureConfigComponent::preFracture),
           Field("jointBreakForce", &FractureConfigComponent::jointBreakForce),
           Field("fragmentDensity", &FractureConfigComponent::fragmentDensity),
           Field("fragmentFriction", &FractureConfigComponent::fragmentFriction),
           Field("fragmentBounciness", &FractureConfigComponent::fragmentBounciness),
           Field("impactBias", &FractureConfigComponent::impactBias));

/// A bone joint's keys but "colliderSize", whose reading is its own.
constexpr auto kBoneJointReadFields = Fields(
    Field("boneName", &RagdollBoneJoint::boneName), Field("boneIndex", &RagdollBoneJoint::boneIndex, kFieldAsNumber),
    RangedField("jointType", &RagdollBoneJoint::jointType, 0, 5), Field("jointEntity", &RagdollBoneJoint::jointEntity),
    Field("mass", &RagdollBoneJoint::mass), Field("colliderRadius", &RagdollBoneJoint::colliderRadius),
    Field("coneAngleLimit", &RagdollBoneJoint::coneAngleLimit), Field("twistLimit", &RagdollBoneJoint::twistLimit));

// The nine keys used for writing and for the description: the eight of kBoneJointReadFields plus
// "colliderSize". The two lists have to be changed together, since a key present only here is
// saved but not loaded, and one present only there is loaded but not saved.
constexpr auto kBoneJointFields = Fields(
    Field("boneName", &RagdollBoneJoint::boneName), Field("boneIndex", &RagdollBoneJoint::boneIndex, kFieldAsNumber),
    RangedField("jointType", &RagdollBoneJoint::jointType, 0, 5), Field("jointEntity", &RagdollBoneJoint::jointEntity),
    Field("mass", &RagdollBoneJoint::mass), Field("colliderRadius", &RagdollBoneJoint::colliderRadius),
    Field("colliderSize", &RagdollBoneJoint::colliderSize), Field("coneAngleLimit", &RagdollBoneJoint::coneAngleLimit),
    Field("twistLimit", &RagdollBoneJoint::twistLimit));

// The ragdoll's own settings, kept apart from its joints because these are read straight from the
// list, while the joints need a reader of their own.
constexpr auto kRagdollScalarFields = Fields(
    Field("enabled", &RagdollComponent::enabled),
    Field("autoDisableAfterSettle", &RagdollComponent::autoDisableAfterSettle, kFieldAsNumber),
    Field("settleThreshold", &RagdollComponent::settleThreshold), Field("settleTime", &RagdollComponent::settleTime),
    Field("blendWeight", &RagdollComponent::blendWeight), Field("blendSpeed", &RagdollComponent::blendSpeed),
    Field("blendTime", &RagdollComponent::blendTime),
    Field("autoActivateOnDeath", &RagdollComponent::autoActivateOnDeath),
    Field("gravityScale", &RagdollComponent::gravityScale), Field("linearDamping", &RagdollComponent::linearDamping),
    Field("angularDamping", &RagdollComponent::angularDamping));

// Serves writing and the description only. DeserializeRagdollComponent reads "boneJoints" by hand,
// because the size of a joint's collider follows a rule this list does not express.
constexpr auto kRagdollListFields = Fields(ListField("boneJoints", &RagdollComponent::boneJoints, kBoneJointFields));

// Gives exactly one joint for whatever element it is handed. An element that is not an object
// becomes a default joint, so the joints after it keep their positions: of three elements with a
// number in the middle, three joints result and the third is still at index 2.
RagdollBoneJoint DeserializeRagdollBoneJoint(const Json& element)
{
    RagdollBoneJoint joint;
    if (!element.is_object()) {
        return joint;
    }
    // The jointEntity read here is still the id from the file; RemapRagdollJointEntities replaces
    // it later.
    ReadFields(element, joint, kBoneJointReadFields);
    // Only an array is a size; a short one gives zeros, any other value keeps the default.
    if (const Json* size = FindField(element, "colliderSize"); size != nullptr && size->is_array()) {
        joint.colliderSize = DeserializeVec3(*size);
    }
    return joint;
}

// A named function because MakeSceneRecord takes its reader as a template argument; the reading
// itself is driven by the field list.
DestructibleComponent DeserializeDestructibleComponent(const Json& record)
{
    return ReadRecordFields<DestructibleComponent>(record, kDestructibleFields);
}

Json SerializeDestructibleComponent(const DestructibleComponent& destructible)
{
    return WriteRecordFields(destructible, kDestructibleFields);
}

FractureConfigComponent DeserializeFractureConfigComponent(const Json& record)
{
    return ReadRecordFields<FractureConfigComponent>(record, kFractureConfigFields);
}

// Uses the same list as the reader, so the unsigned treatment of the counts holds in both
// directions.
Json SerializeFractureConfigComponent(const FractureConfigComponent& config)
{
    return WriteRecordFields(config, kFractureConfigFields);
}

RagdollComponent DeserializeRagdollComponent(const Json& record)
{
    // The settings come first and supply the component that the joints are then appended to.
    RagdollComponent ragdoll = ReadRecordFields<RagdollComponent>(record, kRagdollScalarFields);
    // A missing "boneJoints", or one that is not an array, leaves the joint list as the
    // component's default made it, and the settings already read are kept.
    if (const Json* joints = FindField(record, "boneJoints"); joints != nullptr && joints->is_array()) {
        // Each element adds one joint, malformed or not, so the array's size is the exact number
        // to reserve.
        ragdoll.boneJoints.reserve(joints->size());
        for (const Json& element : *joints) {
            ragdoll.boneJoints.push_back(DeserializeRagdollBoneJoint(element));
        }
    }
    return ragdoll;
}

Json SerializeRagdollComponent(const RagdollComponent& ragdoll)
{
    Json out = WriteRecordFields(ragdoll, kRagdollScalarFields);
    // Adds to the object that already holds the settings, so "boneJoints" ends up beside them and
    // not in a nested object, which is where the reader looks for it.
    WriteFields(out, ragdoll, kRagdollListFields);
    return out;
}

/// A joint entity the document holds becomes the load's entity; any other id names nothing of this load.
void RemapRagdollJointEntities(World& world, Entity entity, const SavedIdTable& ids)
{
    // An entity without a ragdoll is passed over. The ids are replaced in place, so this is meant
    // for joints as they were read; a second run would look up entities instead of saved ids.
    if (auto* ragdoll = world.GetComponent<RagdollComponent>(entity)) {
        for (RagdollBoneJoint& joint : ragdoll->boneJoints) {
            joint.jointEntity = ids.Lookup(joint.jointEntity);
        }
    }
}

} // namespace

// Each entry is built from the inside out: reader and JSON writer first, then the text writer,
// then the description. Only the ragdoll gets a remap step, for the entities its joints name.
void RegisterDestructionRecords(SceneRecordTable& table)
{
    table.Add(DescribedBy<DestructibleComponent, kDestructibleFields>(
        WithTextWriter<DestructibleComponent,
                       &WriteListedRecordText<DestructibleComponent, FloatStyle::Rounded, kDestructibleFields>>(
            MakeSceneRecord<DestructibleComponent, &DeserializeDestructibleComponent,
                            &SerializeDestructibleComponent>())));
    table.Add(DescribedBy<FractureConfigComponent, kFractureConfigFields>(
        WithTextWriter<FractureConfigComponent,
                       &WriteListedRecordText<FractureConfigComponent, FloatStyle::Rounded, kFractureConfigFields>>(
            MakeSceneRecord<FractureConfigComponent, &DeserializeFractureConfigComponent,
                            &SerializeFractureConfigComponent>())));
    // The text writer takes the same two lists, in the same order, as SerializeRagdollComponent
    // uses. A list added to one has to be added to the other, or the two forms of the record would
    // differ.
    SceneRecord ragdoll =
        WithTextWriter<RagdollComponent, &WriteListedRecordText<RagdollComponent, FloatStyle::Rounded,
                                                                kRagdollScalarFields, kRagdollListFields>>(
            MakeSceneRecord<RagdollComponent, &DeserializeRagdollComponent, &SerializeRagdollComponent>());
    ragdoll.remap = &RemapRagdollJointEntities;
    // The remap step is already set at this point and the result replaces the local, so the entry
    // relies on DescribedBy carrying that step through.
    ragdoll = DescribedBy<RagdollComponent, kRagdollScalarFields, kRagdollListFields>(ragdoll);
    table.Add(ragdoll);
}

} // namespace Orvek::Scene
