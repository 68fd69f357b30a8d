/*
 * Checks the controller, possessable, follow and look-at records. A case table covers malformed
 * single values, the second test pins the JSON text written for default components, and the third
 * carries a scene with references between entities through load, save and reload. Entity targets
 * are the delicate part: the file holds saved ids, which have to be turned into the entities of
 * whichever World is being loaded.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Reads;

TEST(ControllerRecordTest, ValuesReadOrFailTheLoad)
{
    // gamepadIndex and maxJumps are both cut to whole numbers, but 2.7 comes back as 2.0 and 3.9
    // as 3, because the first is written as a float. A record that is an array, [1, 2], is treated
    // like an empty one and leaves maxSpeed at 30. Text or an array in place of a number still
    // fails the load.
    Testing::RunRecordCases({
        // Whole numbers: a fraction is cut, a boolean is 1; the pad index is written as a float.
        Reads("vehicle", R"({"gamepadIndex": 2.7})", "/gamepadIndex", 2.0),
        Reads("firstPerson", R"({"gamepadIndex": 3})", "/gamepadIndex", 3.0),
        Reads("platformer2D", R"({"maxJumps": 3.9})", "/maxJumps", 3),
        Reads("platformer2D", R"({"maxJumps": true})", "/maxJumps", 1),
        Reads("topDown3D", R"({"cameraAngle": true})", "/cameraAngle", 1.0),
        Reads("thirdPerson", R"({"enableLockOn": 1})", "/enableLockOn", true),
        // A two-element vector is no vector.
        Reads("topDown2D", R"({"gridOrigin": [1, 2]})", "/gridOrigin", {0.0, 0.0, 0.0}),
        Reads("surfaceAligned", R"({"gridMoveTarget": [1, 2, 3]})", "/gridMoveTarget", {1.0, 2.0, 3.0}),
        // A key of another controller is not this one's.
        Reads("vehicle", R"({"dashSpeed": 99})", "/dashSpeed", nullptr),
        Reads("vehicle", R"([1, 2])", "/maxSpeed", 30.0),
        Reads("platformer2D", R"({"isEnabled": false})", "/isEnabled", false),
        Fails("vehicle", R"({"maxSpeed": "fast"})", "type must be number, but is string"),
        Fails("firstPerson", R"({"gamepadIndex": [1]})", "type must be number, but is array"),
        // Possessable, follow and look-at.
        Reads("possessable", R"({"isPossessed": 1})", "/isPossessed", true),
        Reads("possessable", R"({})", "/promptText", "Press E to enter"),
        Reads("followTarget", R"({})", "/matchTargetRotation", 0.0),
        Reads("followTarget", R"({"offset": [1, 2]})", "/offset", {0.0, 0.0, 0.0}),
        Reads("lookAtTarget", R"({})", "/constrainZ", 1.0),
        Fails("followTarget", R"({"target": true})", "type must be number, but is boolean"),
        Fails("lookAtTarget", R"({"target": "me"})", "type must be number, but is string"),
    });
}

// Compares dumped text and not just values, since a change from 0.0 to 0 or in the order of keys
// would alter saved scenes while the parsed numbers stayed equal.
TEST(ControllerRecordTest, EmptyRecordsWriteEveryDefault)
{
    ECS::World world;
    const ECS::Entity e = world.CreateEntity();
    world.AddComponent(e, ECS::VehicleController{});
    world.AddComponent(e, ECS::PossessableComponent{});
    Json vehicle;
    ASSERT_TRUE(SceneRecordTable::Get().Find("vehicle")->write(world, e, RecordWriteOptions{}, vehicle));
    // The sum is the full number of keys, and the record is printed on failure to show which one
    // was added or lost.
    EXPECT_EQ(vehicle.size(), 16u + 19u) << vehicle.dump();
    // The first 89 characters are enough to pin the alphabetical key order and the trailing .0 on
    // whole floats. The cut falls in the middle of a key that starts with "camera".
    EXPECT_EQ(vehicle.dump().substr(0, 89),
              R"({"acceleration":15.0,"bodyPitchAmount":3.0,"bodyRollAmount":5.0,"brakeForce":25.0,"camera)");
    EXPECT_EQ(vehicle["gamepadIndex"].dump(), "0.0");
    EXPECT_EQ(vehicle["gridOrigin"].dump(), "[0.0,0.0,0.0]");
    // With default write options the float 0.9 is widened to double without rounding, which shows
    // as 0.8999999761581421. The 0.3 in the possessable text below shows the same.
    EXPECT_EQ(vehicle["driftFactor"].dump(), "0.8999999761581421");
    EXPECT_EQ(vehicle["useWASD"].dump(), "true");
    Json possessable;
    ASSERT_TRUE(SceneRecordTable::Get().Find("possessable")->write(world, e, RecordWriteOptions{}, possessable));
    EXPECT_EQ(possessable.dump(), R"({"autoDetect":true,"disableOnUnpossess":true,"isPossessed":false,)"
                                  R"("playerIndex":0,"possessRange":5.0,"promptText":"Press E to enter",)"
                                  R"("transitionDuration":0.30000001192092896})");
}

// Uses whole scenes, because a target can only be resolved once the saved ids of all entities are
// known to the loader.
TEST(ControllerRecordTest, ScenesRoundTripAndTranslateTargets)
{
    // The follower's saved id 17 names the second entity, the looker's 99 names none.
    const std::string text = R"({"formatVersion": 1, "entities": [
        {"id": 17, "thirdPerson": {"cameraYaw": 30, "shoulderSide": 0}},
        {"id": 5, "followTarget": {"target": 17, "moveSpeed": 2}, "lookAtTarget": {"target": 99},
         "platformer2D": {"maxJumps": 1, "coyoteTime": 0.25},
         "possessable": {"promptText": ")" +
                             std::string(1023, 'a') + "\xC3\xA9" + R"("}}]})";
    ECS::World world;
    SceneSerializer loader(&world);
    const SceneLoadResult result = loader.LoadFromString(text, true);
    ASSERT_TRUE(result.success) << result.error;
    ASSERT_EQ(result.createdEntities.size(), 2u);
    // Created entities come in file order, so index 0 is the entity saved as 17 and index 1 the
    // one saved as 5.
    const ECS::Entity hero = result.createdEntities[0];
    const ECS::Entity other = result.createdEntities[1];
    // The saved number 17 is replaced by the entity created for it. Comparing with hero and not
    // with 17 keeps the test independent of how the World numbers its entities.
    EXPECT_EQ(world.GetComponent<ECS::FollowTargetComponent>(other)->target, hero);
    // No entity in the file has the id 99, so the target becomes null instead of keeping a number
    // that might match some other entity.
    EXPECT_EQ(world.GetComponent<ECS::LookAtTargetComponent>(other)->target, ECS::kNullEntity);
    // A key without a record leaves the shoulder where it was.
    EXPECT_EQ(world.GetComponent<ECS::ThirdPersonController>(hero)->shoulderSide, 2);
    // The prompt is cut before the two-byte character that would straddle 1024 bytes.
    EXPECT_EQ(world.GetComponent<ECS::PossessableComponent>(other)->promptText.size(), 1023u);

    // Saved from the loaded World, so the text holds the targets as they were resolved, in the ids
    // this save gives out.
    const std::string saved = loader.SaveToString({});
    ECS::World again;
    SceneSerializer reloader(&again);
    const SceneLoadResult reloaded = reloader.LoadFromString(saved, true);
    ASSERT_TRUE(reloaded.success) << reloaded.error;
    ASSERT_EQ(reloaded.createdEntities.size(), 2u);
    // The reference has to survive a second translation, and it is compared with the entity made
    // in the new World, not with one from the first.
    EXPECT_EQ(again.GetComponent<ECS::FollowTargetComponent>(reloaded.createdEntities[1])->target,
              reloaded.createdEntities[0]);
    const auto* platformer = again.GetComponent<ECS::Platformer2DController>(reloaded.createdEntities[1]);
    ASSERT_NE(platformer, nullptr);
    EXPECT_EQ(platformer->maxJumps, 1);
    EXPECT_FLOAT_EQ(platformer->coyoteTime, 0.25f);
    EXPECT_FLOAT_EQ(again.GetComponent<ECS::ThirdPersonController>(reloaded.createdEntities[0])->cameraYaw, 30.0f);
    // Saving the reloaded scene must give the same text byte for byte, which covers ids, key order
    // and number format together, including the fields not checked one by one above.
    EXPECT_EQ(reloader.SaveToString({}), saved);
}

} // namespace
} // namespace Orvek::Scene
