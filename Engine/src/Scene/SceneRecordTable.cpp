/*
 * Builds two process-wide tables on first use: the order in which scene keys are loaded, and the
 * records that hold each key's read and write functions. The two are separate: the order comes
 * from a fixed list completed from the component list, while the records come from the register
 * functions, which each add theirs through Add. Add keeps the record vector and the key index in
 * step, and Find goes through that index. Both tables are handed out as const references and stay
 * unchanged once built.
 */
#include "Scene/SceneRecordTable.h"

#include <algorithm>

#include "ECS/Components/ComponentList.h"
#include "Scene/SceneRecordsStateMachine.h"
#include "Scene/SceneRecordsUI.h"
#include "Scene/SceneRecordsWorldObjects.h"

namespace Orvek::Scene {

// The list is built once, on the first call, and later calls return the same object. Its views own
// no characters, so the keys they refer to must outlive it.
const std::vector<std::string_view>& SceneKeyLoadOrder()
{
    // Also the order in which an entity's components are added. A kind of the component list that is not named
    // here loads after these, in list order: name it here only when it must be added before another kind.
    static const std::vector<std::string_view> sOrder = [] {
        // Moving a key can break a load where one record relies on another: "skeleton" stands
        // before "animator" because it hands its skeleton on through the shared state of the read
        // context.
        std::vector<std::string_view> order = {
            "name",
            "transform",
            "material",
            "materialSlots",
            "mesh",
            "skeleton",
            "animator",
            "light",
            "notes",
            "text",
            "camera",
            "weatherZone",
            "waterVolume",
            "water3D",
            "interactiveWater",
            "waterInteractor",
            "shrubVolume",
            "treeVolume",
            "terrain",
            "terrain2d",
            "cameraTrigger",
            "temperatureZone",
            "gravityZone",
            "reflectionProbe",
            "elementalSurface",
            "elementalEmitter",
            "elementalVolume",
            "postProcessVolume",
            "fluidVolume",
            "platformer2D",
            "topDown2D",
            "topDown3D",
            "thirdPerson",
            "firstPerson",
            "vehicle",
            "surfaceAligned",
            "networkIdentity",
            "networkTransform",
            "possessable",
            "lock",
            "pushable",
            "switch",
            "goalZone",
            "conveyor",
            "teleporter",
            "destructible",
            "curlNoiseField",
            "fractureConfig",
            "movingPlatform",
            "scriptComponent",
            "parent",
            "prefabInstance",
            "lookAtIK",
            "interactionIK",
            "twoBoneIK",
            "boneAttachment",
            "audioSource",
            "audioListener",
            "rigidbody",
            "boxCollider",
            "polygonCollider2D",
            "body2D",
            "joint2D",
            "perFrameCollider",
            "sphereCollider",
            "capsuleCollider",
            "meshCollider",
            "meshRenderer",
            "health",
            "recordRewind",
            "sceneRewind",
            "damage",
            "gameOver",
            "damageResistance",
            "triggerZone",
            "interactable",
            "pickup",
            "tag",
            "layer",
            "billboard",
            "particleEmitter",
            "sprite2D",
            "animatedSprite2D",
            "tilemap",
            "camera2DBounds",
            "parallaxMachine",
            "stateMachine",
            "dialogue",
            "dialogueBox",
            "tween",
            "visualScript",
            "aiController",
            "behaviorTree",
            "questFlow",
            "followTarget",
            "lookAtTarget",
            "waypoint",
            "spawnPoint",
            "timer",
            "streamingVolume",
            "streamingPortal",
            "inventory",
            "saveData",
            "saveLoadMenu",
            "resource",
            "footstep",
            "poolable",
            "questState",
            "dynamicDifficulty",
            "artStyle",
            "hudWidget",
            "uiCanvas",
            "cinematicCamera",
            "distanceJoint",
            "hingeJoint",
            "ballSocketJoint",
            "springJoint",
            "fixedJoint",
            "sliderJoint",
            "ragdoll",
            "animationRecorder",
            "jellyMesh",
            "tether",
            "grabbable",
            "flowerStem",
            "flowerParticleConfig",
            "lod",
            "grassVolume",
            "vegetation",
        };
        for (const ECS::KindRow& row : ECS::kKindRows) {
            // Rows without a key are skipped. The search compares text, not pointers, and also
            // covers keys appended by earlier rounds, so two rows with the same key add it once.
            if (row.key != nullptr && std::find(order.begin(), order.end(), row.key) == order.end()) {
                order.push_back(row.key);
            }
        }
        return order;
    }();
    return sOrder;
}

const SceneRecordTable& SceneRecordTable::Get()
{
    // The register functions must work on the table passed to them; calling Get from one would
    // re-enter this initialisation, which is undefined behaviour.
    static const SceneRecordTable sTable = [] {
        SceneRecordTable table;
        // The order of these calls sets the order of All, and when two families add the same key,
        // the later record wins. A new family has to be called here, or Find returns null for its
        // keys.
        RegisterCoreRecords(table);
        RegisterRigRecords(table);
        RegisterAnimationRecords(table);
        RegisterPhysicsRecords(table);
        RegisterPhysics2DRecords(table);
        RegisterControllerRecords(table);
        RegisterScriptRecords(table);
        RegisterVisualScriptRecords(table);
        RegisterRenderRecords(table);
        RegisterMeshRecords(table);
        RegisterRender2DRecords(table);
        RegisterParticleRecords(table);
        RegisterTerrainRecords(table);
        RegisterWaterRecords(table);
        RegisterClimateRecords(table);
        RegisterArtStyleRecords(table);
        RegisterCameraBehaviourRecords(table);
        RegisterAIRecords(table);
        RegisterGameplayRecords(table);
        RegisterDestructionRecords(table);
        RegisterAudioRecords(table);
        RegisterPersistenceRecords(table);
        RegisterDialogueRecords(table);
        RegisterUIRecords(table);
        RegisterStreamingRecords(table);
        RegisterStateMachineRecords(table);
        RegisterWorldObjectRecords(table);
        return table;
    }();
    return sTable;
}

// Null for an unknown key. The pointer leads into the record vector, so an Add that grows the
// vector invalidates it; the table from Get is const and its pointers stay valid.
const SceneRecord* SceneRecordTable::Find(std::string_view key) const
{
    const auto found = m_ByKey.find(key);
    return found == m_ByKey.end() ? nullptr : &m_Records[found->second];
}

// The record's key must not be null, and its characters must outlive the table, because the index
// stores only a view of them.
void SceneRecordTable::Add(const SceneRecord& record)
{
    const auto found = m_ByKey.find(record.key);
    if (found != m_ByKey.end()) {
        // The whole record is replaced, not merged: a function pointer that is null in the new one
        // is lost from the old. The position stays, so adding a, b and then a again leaves two
        // records with a still first.
        m_Records[found->second] = record;
        return;
    }
    // The size is taken before the push, so it is the index the new record is about to get: 0 for
    // the first one. An index survives the vector's growth, where a pointer would not.
    m_ByKey.emplace(record.key, m_Records.size());
    m_Records.push_back(record);
}

} // namespace Orvek::Scene
