// Records of "prefabInstance", "lookAtIK", "interactionIK", "twoBoneIK" and "boneAttachment": added with
// their defaults, then read in place; written with exact (unrounded) floats.
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Fills a component that already exists instead of returning a new one, in line with the in-place
// reading of the other records here.
void ReadPrefabInstance(const Json& record, Assets::PrefabInstanceComponent& prefab)
{
    // The throw comes before either field is touched, so a record that is no object leaves the
    // component unchanged.
    if (!record.is_object()) {
        (void)record.value("prefabId", uint64_t{0}); // raises the library's "cannot use value()" error
    }
    ReadField(record, "prefabId", prefab.prefabId);
    ReadField(record, "prefabPath", prefab.prefabPath);
}

// Both keys are written every time, even with an id of 0 or an empty path.
Json WritePrefabInstance(const Assets::PrefabInstanceComponent& prefab)
{
    return Json{{"prefabId", prefab.prefabId}, {"prefabPath", prefab.prefabPath}};
}

// "targetEntity" holds the id saved in the file right after the read; RemapIKTarget converts it
// later, and only if "useEntityTarget" is set.
constexpr auto kLookAtIKFields =
    Fields(Field("headBone", &LookAtIKComponent::headBone), Field("neckBone", &LookAtIKComponent::neckBone),
           Field("targetEntity", &LookAtIKComponent::targetEntity),
           Field("targetPos", &LookAtIKComponent::targetPos, kFieldInPlace),
           Field("useEntityTarget", &LookAtIKComponent::useEntityTarget),
           Field("maxRotation", &LookAtIKComponent::maxRotation), Field("smoothSpeed", &LookAtIKComponent::smoothSpeed),
           Field("lookWeight", &LookAtIKComponent::lookWeight));

// No field here refers to an entity, so this record is registered without a remap function.
constexpr auto kInteractionIKFields = Fields(
    Field("handBone", &InteractionIKComponent::handBone), Field("elbowBone", &InteractionIKComponent::elbowBone),
    Field("shoulderBone", &InteractionIKComponent::shoulderBone),
    Field("interactionRadius", &InteractionIKComponent::interactionRadius),
    Field("ikWeight", &InteractionIKComponent::ikWeight), Field("smoothSpeed", &InteractionIKComponent::smoothSpeed),
    Field("interactionTag", &InteractionIKComponent::interactionTag));

constexpr auto kTwoBoneIKFields = Fields(
    Field("rootBone", &TwoBoneIKComponent::rootBone), Field("midBone", &TwoBoneIKComponent::midBone),
    Field("endBone", &TwoBoneIKComponent::endBone), Field("targetPos", &TwoBoneIKComponent::targetPos, kFieldInPlace),
    Field("targetEntity", &TwoBoneIKComponent::targetEntity),
    Field("useEntityTarget", &TwoBoneIKComponent::useEntityTarget), Field("weight", &TwoBoneIKComponent::weight),
    Field("poleVector", &TwoBoneIKComponent::poleVector, kFieldInPlace));

constexpr auto kBoneAttachmentFields =
    Fields(Field("targetEntity", &BoneAttachmentComponent::targetEntity),
           Field("targetBoneName", &BoneAttachmentComponent::targetBoneName),
           Field("positionOffset", &BoneAttachmentComponent::positionOffset, kFieldInPlace),
           Field("rotationOffset", &BoneAttachmentComponent::rotationOffset, kFieldInPlace));

// Keeps the two choices shared by the rig records in one place: exact floats and reading into an
// added component. List is a reference parameter, so the lists must have static storage, as the
// namespace-scope constants do.
template <typename T, const auto& List>
SceneRecord RigRecord()
{
    return MakeListedRecord<T, List, FloatStyle::Exact, RecordAdd::InPlace>();
}

/// IK targets name entities of the same document only while they aim at an entity.
template <typename IK>
void RemapIKTarget(World& world, Entity entity, const SavedIdTable& ids)
{
    // An entity without the component, a target that is switched off and the id 0 are all left
    // alone. The saved id is overwritten by the result, so a second run would look up a number
    // that is already converted.
    if (IK* ik = world.GetComponent<IK>(entity); ik != nullptr && ik->useEntityTarget && ik->targetEntity != 0) {
        ik->targetEntity = ids.Lookup(ik->targetEntity);
    }
}

} // namespace

void RegisterRigRecords(SceneRecordTable& table)
{
    table.Add(MakeSceneRecord<Assets::PrefabInstanceComponent, &ReadPrefabInstance, &WritePrefabInstance>());

    SceneRecord lookAt = RigRecord<LookAtIKComponent, kLookAtIKFields>();
    // Set before the record is added, so the table receives it complete.
    lookAt.remap = &RemapIKTarget<LookAtIKComponent>;
    table.Add(lookAt);

    table.Add(RigRecord<InteractionIKComponent, kInteractionIKFields>());

    // Takes the same remap template as the look-at record, which works because both components
    // have "useEntityTarget" and "targetEntity". Another IK type that aims at an entity needs
    // those two members and this extra step.
    SceneRecord twoBone = RigRecord<TwoBoneIKComponent, kTwoBoneIKFields>();
    twoBone.remap = &RemapIKTarget<TwoBoneIKComponent>;
    table.Add(twoBone);

    // The attachment's target keeps the number stored in the file: it is not converted.
    table.Add(RigRecord<BoneAttachmentComponent, kBoneAttachmentFields>());
}

} // namespace Orvek::Scene
