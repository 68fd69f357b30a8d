// Records of "prefabInstance", "lookAtIK", "interactionIK", "twoBoneIK" and "boneAttachment": added with
// their defaults, then read in place; written with exact (unrounded) floats.
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "Scene/RecordFields.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

void ReadPrefabInstance(const Json& record, Assets::PrefabInstanceComponent& prefab)
{
    if (!record.is_object()) {
        (void)record.value("prefabId", uint64_t{0}); // raises the library's "cannot use value()" error
    }
    ReadField(record, "prefabId", prefab.prefabId);
    ReadField(record, "prefabPath", prefab.prefabPath);
}

Json WritePrefabInstance(const Assets::PrefabInstanceComponent& prefab)
{
    return Json{{"prefabId", prefab.prefabId}, {"prefabPath", prefab.prefabPath}};
}

void ReadLookAtIK(const Json& record, LookAtIKComponent& ik)
{
    ReadField(record, "headBone", ik.headBone);
    ReadField(record, "neckBone", ik.neckBone);
    ReadField(record, "targetEntity", ik.targetEntity);
    ReadFieldInPlace(record, "targetPos", ik.targetPos);
    ReadField(record, "useEntityTarget", ik.useEntityTarget);
    ReadField(record, "maxRotation", ik.maxRotation);
    ReadField(record, "smoothSpeed", ik.smoothSpeed);
    ReadField(record, "lookWeight", ik.lookWeight);
}

Json WriteLookAtIK(const LookAtIKComponent& ik)
{
    return Json{{"headBone", ik.headBone},
                {"neckBone", ik.neckBone},
                {"targetEntity", static_cast<uint64_t>(ik.targetEntity)},
                {"targetPos", SerializeRawVec3(ik.targetPos)},
                {"useEntityTarget", ik.useEntityTarget},
                {"maxRotation", WriteRawFloat(ik.maxRotation)},
                {"smoothSpeed", WriteRawFloat(ik.smoothSpeed)},
                {"lookWeight", WriteRawFloat(ik.lookWeight)}};
}

void ReadInteractionIK(const Json& record, InteractionIKComponent& ik)
{
    ReadField(record, "handBone", ik.handBone);
    ReadField(record, "elbowBone", ik.elbowBone);
    ReadField(record, "shoulderBone", ik.shoulderBone);
    ReadField(record, "interactionRadius", ik.interactionRadius);
    ReadField(record, "ikWeight", ik.ikWeight);
    ReadField(record, "smoothSpeed", ik.smoothSpeed);
    ReadField(record, "interactionTag", ik.interactionTag);
}

Json WriteInteractionIK(const InteractionIKComponent& ik)
{
    return Json{{"handBone", ik.handBone},
                {"elbowBone", ik.elbowBone},
                {"shoulderBone", ik.shoulderBone},
                {"interactionRadius", WriteRawFloat(ik.interactionRadius)},
                {"ikWeight", WriteRawFloat(ik.ikWeight)},
                {"smoothSpeed", WriteRawFloat(ik.smoothSpeed)},
                {"interactionTag", ik.interactionTag}};
}

void ReadTwoBoneIK(const Json& record, TwoBoneIKComponent& ik)
{
    ReadField(record, "rootBone", ik.rootBone);
    ReadField(record, "midBone", ik.midBone);
    ReadField(record, "endBone", ik.endBone);
    ReadFieldInPlace(record, "targetPos", ik.targetPos);
    ReadField(record, "targetEntity", ik.targetEntity);
    ReadField(record, "useEntityTarget", ik.useEntityTarget);
    ReadField(record, "weight", ik.weight);
    ReadFieldInPlace(record, "poleVector", ik.poleVector);
}

Json WriteTwoBoneIK(const TwoBoneIKComponent& ik)
{
    return Json{{"rootBone", ik.rootBone},
                {"midBone", ik.midBone},
                {"endBone", ik.endBone},
                {"targetPos", SerializeRawVec3(ik.targetPos)},
                {"targetEntity", static_cast<uint64_t>(ik.targetEntity)},
                {"useEntityTarget", ik.useEntityTarget},
                {"weight", WriteRawFloat(ik.weight)},
                {"poleVector", SerializeRawVec3(ik.poleVector)}};
}

void ReadBoneAttachment(const Json& record, BoneAttachmentComponent& attachment)
{
    ReadField(record, "targetEntity", attachment.targetEntity);
    ReadField(record, "targetBoneName", attachment.targetBoneName);
    ReadFieldInPlace(record, "positionOffset", attachment.positionOffset);
    ReadFieldInPlace(record, "rotationOffset", attachment.rotationOffset);
}

Json WriteBoneAttachment(const BoneAttachmentComponent& attachment)
{
    return Json{{"targetEntity", static_cast<uint64_t>(attachment.targetEntity)},
                {"targetBoneName", attachment.targetBoneName},
                {"positionOffset", SerializeRawVec3(attachment.positionOffset)},
                {"rotationOffset", SerializeRawQuat(attachment.rotationOffset)}};
}

/// IK targets name entities of the same document only while they aim at an entity.
template <typename IK>
void RemapIKTarget(World& world, Entity entity, const SavedIdTable& ids)
{
    if (IK* ik = world.GetComponent<IK>(entity); ik != nullptr && ik->useEntityTarget && ik->targetEntity != 0) {
        ik->targetEntity = ids.Lookup(ik->targetEntity);
    }
}

} // namespace

void RegisterRigRecords(SceneRecordTable& table)
{
    table.Add(MakeSceneRecord<Assets::PrefabInstanceComponent, &ReadPrefabInstance, &WritePrefabInstance>(
        "prefabInstance"));

    SceneRecord lookAt = MakeSceneRecord<LookAtIKComponent, &ReadLookAtIK, &WriteLookAtIK>("lookAtIK");
    lookAt.remap = &RemapIKTarget<LookAtIKComponent>;
    table.Add(lookAt);

    table.Add(MakeSceneRecord<InteractionIKComponent, &ReadInteractionIK, &WriteInteractionIK>("interactionIK"));

    SceneRecord twoBone = MakeSceneRecord<TwoBoneIKComponent, &ReadTwoBoneIK, &WriteTwoBoneIK>("twoBoneIK");
    twoBone.remap = &RemapIKTarget<TwoBoneIKComponent>;
    table.Add(twoBone);

    // The attachment's target keeps the number stored in the file: it is not converted.
    table.Add(MakeSceneRecord<BoneAttachmentComponent, &ReadBoneAttachment, &WriteBoneAttachment>("boneAttachment"));
}

} // namespace Orvek::Scene
