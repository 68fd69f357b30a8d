/*
 * Checks how the destructible, fractureConfig and ragdoll scene records turn JSON into components
 * and back. Three tests hand RunRecordCases a table of cases: a record key, the JSON given, a JSON
 * pointer and the value expected there, or for Fails a piece of the error text. The other two use
 * worlds directly: one writes, reads and writes again through SceneRecordTable, the other loads a
 * whole scene so that entity ids are translated. Expected values show the record's written form,
 * which can differ in type from the input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "RecordCases.h"
#include "Scene/SceneSerializer.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

// A missing key takes the default listed in the first case, and a record that is not an object,
// such as [1, 2], reads as if it were empty. Flags accept a boolean or a number and are written as
// numbers, so false becomes 0.0. pickupCount drops its fraction, 2.9 giving 2.
TEST(DestructionRecords, DestructibleKeysReadAndWrite)
{
    Testing::RunRecordCases({
        Reads("destructible", "{}", "",
              Json{{"health", 1.0},
                   {"destroyOnHit", 1.0},
                   {"spawnPickup", 0.0},
                   {"pickupId", ""},
                   {"pickupCount", 1},
                   {"canRespawn", 0.0},
                   {"respawnTime", 10.0},
                   {"shakeOnHit", 0.1}}),
        Reads("destructible", R"({"pickupCount": 2.9})", "/pickupCount", 2),
        Reads("destructible", R"({"pickupCount": 3})", "/pickupCount", 3),
        Reads("destructible", R"({"destroyOnHit": false, "canRespawn": true})", "/destroyOnHit", 0.0),
        Reads("destructible", R"({"canRespawn": 1, "respawnTime": 2.5})", "/canRespawn", 1.0),
        Reads("destructible", R"({"pickupId": "coin", "health": 4})", "/pickupId", "coin"),
        Reads("destructible", "[1, 2]", "/health", 1.0),
        Fails("destructible", R"({"pickupId": 5})", "type must be string, but is number"),
        Fails("destructible", R"({"health": "full"})", "type must be number"),
    });
}

// -1 comes back as 4294967295, that is 2^32 - 1: the count wraps in 32 unsigned bits and is
// neither clamped nor replaced by the default 8. An empty record is written with 14 keys, so a key
// added to or dropped from the writer changes that number.
TEST(DestructionRecords, FractureConfigCountsAreUnsigned)
{
    Testing::RunRecordCases({
        Reads("fractureConfig", R"({"fragmentCount": -1})", "/fragmentCount", 4294967295u),
        Reads("fractureConfig", "{}", "/fragmentCount", 8),
        Reads("fractureConfig", "{}", "/maxFragmentEntities", 256),
        Reads("fractureConfig", "{}", "/allowRefracture", true),
        Reads("fractureConfig", "{}", "/maxRefractureDepth", 2),
        Reads("fractureConfig", R"({"preFracture": true, "impactBias": 0.25})", "/preFracture", true),
        Reads("fractureConfig", R"({"impactBias": 0.25})", "/impactBias", 0.25),
        Keeps("fractureConfig", "{}", "", 14),
        Fails("fractureConfig", R"({"cleanupDelay": [1]})", "type must be number"),
    });
}

// jointType is cut to eight bits before its range check: 261 becomes 261 - 256 = 5 and is
// accepted, while 9 is out of range and falls back to 2. colliderSize treats two malformed shapes
// differently: a non-array keeps the default 0.1, 0.2, 0.1, but an array of two numbers becomes a
// zero vector.
TEST(DestructionRecords, RagdollBoneJointsReadElementByElement)
{
    const Json defaultJoint = {{"boneName", ""},
                               {"boneIndex", -1.0},
                               {"jointType", 2},
                               {"jointEntity", 0u},
                               {"mass", 1.0},
                               {"colliderRadius", 0.1},
                               {"colliderSize", {0.1, 0.2, 0.1}},
                               {"coneAngleLimit", 45.0},
                               {"twistLimit", 30.0}};
    // The bare 7 in the first case still takes a slot, as a full default joint, so a malformed
    // entry does not shift the ones after it.
    Json indexed = defaultJoint;
    indexed["boneIndex"] = 3.0;
    Testing::RunRecordCases({
        Reads("ragdoll", R"({"boneJoints": [{"boneIndex": 3}, 7]})", "/boneJoints", Json{indexed, defaultJoint}),
        Reads("ragdoll", "{}", "/boneJoints", Json::array()),
        Reads("ragdoll", R"({"boneJoints": 4})", "/boneJoints", Json::array()),
        Reads("ragdoll", R"({"boneJoints": [{"jointType": 9}]})", "/boneJoints/0/jointType", 2),
        Reads("ragdoll", R"({"boneJoints": [{"jointType": 261}]})", "/boneJoints/0/jointType", 5),
        Reads("ragdoll", R"({"boneJoints": [{"colliderSize": [1, 2]}]})", "/boneJoints/0/colliderSize",
              Json{0.0, 0.0, 0.0}),
        Reads("ragdoll", R"({"boneJoints": [{"colliderSize": 5}]})", "/boneJoints/0/colliderSize", Json{0.1, 0.2, 0.1}),
        Reads("ragdoll", R"({"boneJoints": [{"boneName": "hip", "boneIndex": 2.7}]})", "/boneJoints/0/boneIndex", 2.0),
        Reads("ragdoll", R"({"autoDisableAfterSettle": false, "enabled": 1})", "/autoDisableAfterSettle", 0.0),
        Reads("ragdoll", R"({"enabled": 1})", "/enabled", true),
        Keeps("ragdoll", "{}", "", 12),
        Fails("ragdoll", R"({"boneJoints": [{"boneName": 4}]})", "type must be string, but is number"),
        Fails("ragdoll", R"({"boneJoints": [{"jointEntity": true}]})", "type must be number"),
        Fails("ragdoll", R"({"boneJoints": [{"colliderSize": [1, "a", 3]}]})", "type must be number"),
        Fails("ragdoll", R"({"settleTime": null})", "type must be number"),
    });
}

// Both writes must give the same JSON, so a key that is written but not read back shows up as a
// difference. That needs values other than the defaults: a field left alone would match even if
// the reader skipped its key.
TEST(DestructionRecords, RecordsRoundTripTheirValues)
{
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    ECS::DestructibleComponent destructible;
    destructible.health = 4.0f;
    destructible.destroyOnHit = false;
    destructible.pickupId = "gem";
    destructible.pickupCount = 3;
    destructible.canRespawn = true;
    world.AddComponent(entity, destructible);
    ECS::FractureConfigComponent config;
    config.fragmentCount = -1;
    config.preFracture = true;
    config.autoCleanup = true;
    world.AddComponent(entity, config);
    ECS::RagdollComponent ragdoll;
    ragdoll.enabled = true;
    ECS::RagdollBoneJoint joint;
    joint.boneName = "spine";
    joint.boneIndex = 1073;
    joint.jointType = ECS::RagdollJointType::Type4;
    // Both joints leave jointEntity at 0, so no entity id of this world is carried into the other
    // one.
    ragdoll.boneJoints = {joint, ECS::RagdollBoneJoint{}};
    world.AddComponent(entity, ragdoll);

    for (const char* key : {"destructible", "fractureConfig", "ragdoll"}) {
        SCOPED_TRACE(key);
        const SceneRecord* record = SceneRecordTable::Get().Find(key);
        ASSERT_NE(record, nullptr);
        Json written;
        ASSERT_TRUE(record->write(world, entity, RecordWriteOptions{}, written));
        // A fresh world for each key means that whatever the second write finds there came through
        // the JSON.
        ECS::World other;
        RecordReadContext context{other, other.CreateEntity(), nullptr};
        record->read(context, written);
        Json again;
        ASSERT_TRUE(record->write(other, context.entity, RecordWriteOptions{}, again));
        EXPECT_EQ(written, again);
    }
    const Json out = [&] {
        Json json;
        SceneRecordTable::Get().Find("ragdoll")->write(world, entity, RecordWriteOptions{}, json);
        return json;
    }();
    // Two writes could agree on a wrong number, so the values themselves are checked too.
    EXPECT_EQ(out.at("boneJoints").at(0).at("boneIndex"), Json(1073.0));
    EXPECT_EQ(out.at("boneJoints").at(1).at("boneIndex"), Json(-1.0));
}

// A load joins the bone to the entity its file named, whatever id that entity now has.
TEST(DestructionRecords, JointEntitiesAreTranslatedThroughTheLoad)
{
    ECS::World world;
    SceneSerializer loader(&world);
    const SceneLoadResult result = loader.LoadFromString(R"({"formatVersion": 1, "entities": [
        {"id": 4, "transform": {}},
        {"id": 9, "ragdoll": {"boneJoints": [{"jointEntity": 4}, {"jointEntity": 77}, {}]}}]})",
                                                         true);
    ASSERT_TRUE(result.success) << result.error;
    ASSERT_EQ(result.createdEntities.size(), 2u);
    // If the new entity happened to get id 4, an untranslated id would pass the checks below.
    // Index 0 is the entity saved as 4 and index 1 the one saved as 9.
    ASSERT_NE(result.createdEntities[0], 4u);
    const auto* ragdoll = world.GetComponent<ECS::RagdollComponent>(result.createdEntities[1]);
    ASSERT_NE(ragdoll, nullptr);
    ASSERT_EQ(ragdoll->boneJoints.size(), 3u);
    EXPECT_EQ(ragdoll->boneJoints[0].jointEntity, result.createdEntities[0]);
    EXPECT_EQ(ragdoll->boneJoints[1].jointEntity, 0u) << "the file holds no entity 77";
    EXPECT_EQ(ragdoll->boneJoints[2].jointEntity, 0u);

    // Written back, the bone names the entity as the saved scene numbers it.
    const std::string saved = SceneSerializer(&world).SaveToString(SceneSaveOptions{});
    ECS::World reloaded;
    const SceneLoadResult again = SceneSerializer(&reloaded).LoadFromString(saved, true);
    ASSERT_TRUE(again.success) << again.error;
    ASSERT_EQ(reloaded.GetEntitiesWith<ECS::RagdollComponent>().size(), 1u);
    const auto* back =
        reloaded.GetComponent<ECS::RagdollComponent>(reloaded.GetEntitiesWith<ECS::RagdollComponent>()[0]);
    ASSERT_NE(back, nullptr);
    // The new id is not known in advance, so the link is judged by where it leads: to an entity
    // with a transform, as the one saved as 4 had.
    EXPECT_NE(back->boneJoints[0].jointEntity, 0u);
    EXPECT_NE(reloaded.GetComponent<ECS::TransformComponent>(back->boneJoints[0].jointEntity), nullptr);
}

} // namespace
} // namespace Orvek::Scene
