/*
 * Covers conveyors, gravity zones, platforms, pushables, grabbables, jelly meshes and tethers. One
 * table checks single records for defaults, accepted ranges and error texts. Tethers get two more
 * tests because they hold ids of other entities: one calls the record's read function directly and
 * sees the ids as written, the other loads a whole scene and sees them translated. Together they
 * fix the order of work: connectedEntity first defaults to the stem, then both are translated.
 */
#include <gtest/gtest.h>

#include "ECS/Components/PhysicsComponents.h"
#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Reads;

// A vector that is present but too short reads as zeros, while a missing one keeps its default: a
// conveyor direction of [0, 0] gives (0, 0, 0), and {} gives (1, 0, 0). Bad waypoints become zeros
// instead of being removed, so the points after them keep their index. A waypoints value of 5
// gives an empty list.
TEST(WorldObjectRecordTest, ValuesReadOrFailTheLoad)
{
    // A bad platform mode falls back to 1, not 0; 256 would be a valid 0 if cut to a byte, so the
    // range is checked first. breakDistance is read as another name for maxDistance and is not
    // written back; with 2 and 3 given, maxDistance wins with 3. A boolean counts as a number for
    // waitTime but fails the load for stemEntity.
    Testing::RunRecordCases({
        Reads("conveyor", R"({"direction": [0, 0]})", "/direction", {0.0, 0.0, 0.0}),
        Reads("conveyor", R"({"direction": [0, 0, 2, 9]})", "/direction", {0.0, 0.0, 2.0}),
        Reads("conveyor", R"({})", "/direction", {1.0, 0.0, 0.0}),
        Reads("conveyor", R"({"speed": 4.5})", "/speed", 4.5),
        Reads("conveyor", R"({"affectsPlayer": false})", "/affectsPlayer", 0.0),
        Reads("conveyor", R"({})", "/affectsPushables", 1.0),
        Reads("conveyor", R"({"isActive": 0})", "/isActive", false),
        Fails("conveyor", R"({"speed": "fast"})", "type must be number, but is string"),
        Fails("conveyor", R"({"direction": [1, "0", 0]})", "type must be number, but is string"),

        Reads("gravityZone", R"({})", "/halfExtents", {10.0, 10.0, 10.0}),
        Reads("gravityZone", R"({})", "/gravityDirection", {0.0, -1.0, 0.0}),
        Reads("gravityZone", R"({})", "/gravityStrength", 9.81),
        Reads("gravityZone", R"({})", "/isActive", true),
        Reads("gravityZone", R"({"shape": 2})", "/shape", 0),
        Reads("gravityZone", R"({"shape": -1})", "/shape", 0),
        Reads("gravityZone", R"({"shape": 1})", "/shape", 1),
        Reads("gravityZone", R"({"mode": 1})", "/mode", 1),
        Reads("gravityZone", R"({"mode": 7})", "/mode", 0),
        Reads("gravityZone", R"({"priority": -5})", "/priority", -5),
        Fails("gravityZone", R"({"gravityStrength": [1]})", "type must be number, but is array"),
        Fails("gravityZone", R"({"priority": "high"})", "type must be number, but is string"),

        Reads("movingPlatform", R"({"mode": 4})", "/mode", 1),
        Reads("movingPlatform", R"({"mode": -1})", "/mode", 1),
        Reads("movingPlatform", R"({"mode": 256})", "/mode", 1),
        Reads("movingPlatform", R"({"mode": 3})", "/mode", 3),
        Reads("movingPlatform", R"({"mode": 0})", "/mode", 0),
        Reads("movingPlatform", R"({})", "/waypoints", Json::array()),
        Reads("movingPlatform", R"({"waypoints": [[0, 0, 0], null, [1, 2, 3]]})", "/waypoints",
              {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 2.0, 3.0}}),
        Reads("movingPlatform", R"({"waypoints": [[1, 2], 5, {"x": 1}]})", "/waypoints",
              {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}),
        Reads("movingPlatform", R"({"waypoints": 5})", "/waypoints", Json::array()),
        Reads("movingPlatform", R"({"carryEntities": false})", "/carryEntities", 0.0),
        Reads("movingPlatform", R"({"waitTime": true})", "/waitTime", 1.0),
        Fails("movingPlatform", R"({"waypoints": [[1, "2", 3]]})", "type must be number, but is string"),
        Fails("movingPlatform", R"({"speed": null})", "type must be number, but is null"),

        Reads("pushable", R"({})", "/pushableX", 1.0),
        Reads("pushable", R"({})", "/pushableY", 0.0),
        Reads("pushable", R"({})", "/gridSnap", 0.0),
        Reads("pushable", R"({"pushableY": true})", "/pushableY", 1.0),
        Reads("pushable", R"({"gridCellSize": 2})", "/gridCellSize", 2.0),
        Reads("pushable", R"({"canBePushedOff": 1})", "/canBePushedOff", 1.0),
        Fails("pushable", R"({"mass": {}})", "type must be number, but is object"),

        Reads("grabbable", R"({})", "/grabSpring", 40.0),
        Reads("grabbable", R"({"windSwayScale": 0.5})", "/windSwayScale", 0.5),
        Fails("grabbable", R"({"grabRadius": "wide"})", "type must be number, but is string"),

        Reads("tether", R"({"breakDistance": 2})", "/maxDistance", 2.0),
        Reads("tether", R"({"breakDistance": 2})", "/breakDistance", nullptr),
        Reads("tether", R"({"breakDistance": 2, "maxDistance": 3})", "/maxDistance", 3.0),
        Reads("tether", R"({})", "/maxDistance", 1.2),
        Reads("tether", R"({"attachLocalPos": [1, 2, 3]})", "/attachLocalPos", {1.0, 2.0, 3.0}),
        Reads("tether", R"({"driveMaxForce": 12})", "/driveMaxForce", 12.0),
        Fails("tether", R"({"stemEntity": true})", "type must be number, but is boolean"),
        Fails("tether", R"({"connectedEntity": "5"})", "type must be number, but is string"),
        Fails("tether", R"({"breakDistance": "far"})", "type must be number, but is string"),

        Reads("jellyMesh", R"({})", "/springStiffness", 80.0),
        Reads("jellyMesh", R"({"damping": 2, "maxStretch": 0.5})", "/maxStretch", 0.5),
        Fails("jellyMesh", R"({"damping": "soft"})", "type must be number, but is string"),
    });
}

TEST(WorldObjectRecordTest, ATetherHangsFromItsStemUnlessItNamesAnotherEntity)
{
    // Looks the record up and calls its read function without the loader, so no id translation
    // runs and the numbers in the text can be compared as they are.
    const SceneRecord* record = SceneRecordTable::Get().Find("tether");
    ASSERT_NE(record, nullptr);
    struct Case {
        const char* text;
        ECS::Entity stem, connected;
    };
    // A missing connectedEntity takes the stem's id, but an explicit 0 stays 0, so the reader must
    // tell absence from zero. A record that is not an object still adds the component, with both
    // ids 0.
    const Case cases[] = {
        {R"({"stemEntity": 5})", 5, 5},
        {R"({"stemEntity": 5, "connectedEntity": 0})", 5, 0},
        {R"({"stemEntity": 5, "connectedEntity": 9})", 5, 9},
        {R"({"connectedEntity": 9})", 0, 9},
        {R"([1, 2])", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh world for each row, so a tether left by an earlier row cannot satisfy the checks
        // below.
        ECS::World world;
        const ECS::Entity entity = world.CreateEntity();
        RecordReadContext context{world, entity, nullptr};
        record->read(context, Json::parse(c.text));
        const auto* tether = world.GetComponent<ECS::TetherComponent>(entity);
        ASSERT_NE(tether, nullptr);
        EXPECT_EQ(tether->stemEntity, c.stem);
        EXPECT_EQ(tether->connectedEntity, c.connected);
    }
}

// The saved ids name entities of the same document: after the load they name the new entities, and ids
// naming nothing become 0.
TEST(WorldObjectRecordTest, TetherIdsAreTranslatedToTheLoadsEntities)
{
    // Five entities made first push the ids the load hands out away from the saved ones. If saved
    // entity 5 became 5 again, an untranslated id would look correct.
    ECS::World world;
    for (int i = 0; i < 5; ++i) {
        world.CreateEntity();
    }
    SceneSerializer loader(&world);
    // 5 and 8 name each other, one forwards and one backwards in the document, so translation has
    // to wait until both entities exist. 77 and 42 name no entity in it.
    const SceneLoadResult result = loader.LoadFromString(R"({"formatVersion": 1, "entities": [
        {"id": 5, "tether": {"stemEntity": 8}},
        {"id": 8, "tether": {"stemEntity": 5, "connectedEntity": 77}},
        {"id": 9, "tether": {"stemEntity": 42}}
    ]})",
                                                         false);
    ASSERT_TRUE(result.success) << result.error;
    ASSERT_EQ(result.createdEntities.size(), 3u);
    const ECS::Entity flower = result.createdEntities[0];
    const ECS::Entity stem = result.createdEntities[1];
    // Guards the setup: if the new ids ever match the saved ones, the checks below prove nothing,
    // and the number of entities made first has to change.
    ASSERT_NE(flower, 5u);
    ASSERT_NE(stem, 8u);
    const auto* first = world.GetComponent<ECS::TetherComponent>(flower);
    EXPECT_EQ(first->stemEntity, stem);
    EXPECT_EQ(first->connectedEntity, stem) << "defaulted to the stem before the translation";
    const auto* second = world.GetComponent<ECS::TetherComponent>(stem);
    EXPECT_EQ(second->stemEntity, flower);
    EXPECT_EQ(second->connectedEntity, ECS::kNullEntity) << "an id naming nothing";
    const auto* third = world.GetComponent<ECS::TetherComponent>(result.createdEntities[2]);
    EXPECT_EQ(third->stemEntity, ECS::kNullEntity);
    // This record gives no connectedEntity, so the field took 42 from the stem and became null
    // along with it.
    EXPECT_EQ(third->connectedEntity, ECS::kNullEntity);
}

} // namespace
} // namespace Orvek::Scene
