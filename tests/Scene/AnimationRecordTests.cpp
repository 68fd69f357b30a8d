/*
 * Checks how the skeleton, recorder, animator and pose library records turn JSON into components
 * and back. The first two tests hand tables of small records to the shared case runner, each case
 * giving a record key, the input, a path into the written result and the value or error expected.
 * The third loads a whole entity, because an animator's bone indices depend on the skeleton stored
 * beside it. The last one saves a pose library, loads that text and saves again, since this record
 * is written but not read back.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/WorldComponentOperations.h"
#include "Scene/RecordCases.h"
#include "Scene/SceneRecordsAnimation.h"

// The player never stores a pose library; this test gives its World storage for one, to save it.
namespace Orvek::ECS {
// An explicit instantiation makes the member function exist for this type, so that the
// AddComponent call in the last test has something to link to. It has to stand in a namespace that
// encloses World, which is why Orvek::ECS is opened here, and a program may hold only one such
// definition for the same type.
template PoseLibraryComponent* World::AddComponent<PoseLibraryComponent>(Entity, const PoseLibraryComponent&);
} // namespace Orvek::ECS

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

/// "[v, v, ...]" with count elements.
std::string Repeated(const std::string& element, std::size_t count)
{
    // The separator goes before every element but the first, so the text stays valid JSON: "{}"
    // with a count of 3 gives [{},{},{}], and a count of 0 gives [].
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        // The parentheses are needed because + binds tighter than the conditional. Since element
        // is a std::string, the sum is a string join and not pointer arithmetic on the literal.
        text += (i == 0 ? "" : ",") + element;
    }
    return text + "]";
}

TEST(AnimationRecordTest, SkeletonAndRecorderValuesReadOrFailTheLoad)
{
    // Serves both as the matrix of a bone without an inverseBindMatrix and as the fallback for an
    // array with fewer than sixteen numbers, which is dropped whole and not filled up. An array of
    // seventeen numbers keeps its first sixteen.
    const std::string identity = "[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]";
    // A missing bindScale gives ones, but one with two elements gives zeros, so a malformed vector
    // does not fall back to the default. Numbers are cut, not rounded: a parentIndex of 3.7
    // becomes 3 and a recordCount of 12.9 becomes 12. A bones value that is no array counts as
    // empty, while text where a number belongs, or a number where text belongs, fails the load.
    // Names are cut to 1024 bytes and paths to 4096. The last argument of the 1001 bone case is
    // the text its warning must contain.
    Testing::RunRecordCases({
        Reads("skeleton", "{}", "", {{"sourceAssetPath", ""}, {"name", ""}, {"bones", Json::array()}}),
        Reads("skeleton", R"({"bones": [{}]})", "/bones/0",
              {{"name", ""},
               {"parentIndex", -1.0},
               {"bindPosition", {0, 0, 0}},
               {"bindRotation", {0, 0, 0, 1}},
               {"bindScale", {1, 1, 1}},
               {"inverseBindMatrix", Json::parse(identity)}}),
        Reads("skeleton", R"({"bones": [{"bindScale": [1, 1]}]})", "/bones/0/bindScale", {0, 0, 0}),
        Reads("skeleton", R"({"bones": [{"parentIndex": 3.7}]})", "/bones/0/parentIndex", 3.0),
        Reads("skeleton", R"({"bones": [{"inverseBindMatrix": [2,2,2,2,2,2,2,2,2,2,2,2,2,2,2]}]})",
              "/bones/0/inverseBindMatrix", Json::parse(identity)),
        Reads("skeleton", R"({"bones": [{"inverseBindMatrix": [2,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1, 9]}]})",
              "/bones/0/inverseBindMatrix", Json::parse("[2,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1]")),
        Fails("skeleton", R"({"bones": [{"inverseBindMatrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,"x",1]}]})",
              "type must be number, but is string"),
        Reads("skeleton", R"({"bones": 4})", "/bones", Json::array()),
        Keeps("skeleton", R"({"bones": )" + Repeated("{}", 1000) + "}", "/bones", 1000),
        // Past the limit the first bones are kept, with one warning.
        Keeps("skeleton", R"({"bones": )" + Repeated("{}", 1001) + "}", "/bones", 1000, "bones"),
        Reads("skeleton", R"({"name": ")" + std::string(2000, 'n') + R"("})", "/name", std::string(1024, 'n')),
        Reads("skeleton", R"({"sourceAssetPath": ")" + std::string(5000, 'p') + R"("})", "/sourceAssetPath",
              std::string(4096, 'p')),
        Fails("skeleton", R"({"name": 5})", "type must be string, but is number"),

        Reads("animationRecorder", "{}", "",
              {{"recordedAnimName", "Recorded"}, {"recordInterval", 0.033333}, {"recordCount", 0}}),
        Reads("animationRecorder", R"({"recordCount": 12.9})", "/recordCount", 12),
        Fails("animationRecorder", R"({"recordInterval": "fast"})", "type must be number, but is string"),
    });
}

// Covers the animator without a skeleton on the entity, so bone indices and clip names can be
// checked against the record alone. The test further down that loads a skeleton too shows what
// changes then.
TEST(AnimationRecordTest, AnimatorValuesReadOrFailTheLoad)
{
    const char* a = "animator";
    // Left open after positionTimes: a case appends the array and then }]}}} to close the track,
    // the tracks array, the walk clip, the animations object and the record.
    const std::string track = R"({"animations": {"walk": {"tracks": [{"boneIndex": 7, "positionTimes": )";
    // Also left open, inside the conditions array. A case appends one condition object and then
    // ]}]}} to close conditions, the transition, transitions, the state machine and the record.
    const std::string condition = R"({"stateMachine": {"transitions": [{"conditions": [)";
    // An unknown playMode, 4 or -1, becomes 1, while an unknown condition type, 5, becomes 0.
    // Types 0 and 3 carry boolValue, 1 carries floatValue and 2 carries intValue, and only that
    // key is written back. Without a defaultState the result is "idle", the first state by name,
    // although "walk" comes first in the text. A currentAnimation that names no clip is emptied.
    // Flags expected as 1.0, such as hasExitTime, are written as numbers; those expected as true,
    // such as the blend tree's enabled, are written as JSON booleans.
    Testing::RunRecordCases({
        Keeps(a, "{}", "", 6),
        Reads(a, "{}", "/speed", 1.0),
        Reads(a, "{}", "/blendTree", {{"enabled", false}, {"parameterName", ""}, {"nodes", Json::array()}}),
        Keeps(a, "{}", "/stateMachine", 6),
        Reads(a, R"({"animations": {"walk": {"playMode": 4}}})", "/animations/walk/playMode", 1),
        Reads(a, R"({"animations": {"walk": {"playMode": -1}}})", "/animations/walk/playMode", 1),
        Reads(a, R"({"animations": {"walk": {"playMode": 2, "duration": 1.5}}})", "/animations/walk",
              {{"duration", 1.5},
               {"ticksPerSecond", 30.0},
               {"playMode", 2},
               {"tracks", Json::array()},
               {"events", Json::array()}}),
        Reads(a, R"({"animations": {"walk": {"events": [{"name": "step"}]}}})", "/animations/walk/events/0",
              {{"time", 0.0}, {"name", "step"}}),
        // Without a skeleton the file's bone index stays.
        Reads(a, track + "[0.5]}]}}}", "/animations/walk/tracks/0/boneIndex", 7.0),
        Reads(a, track + "[0.1234567]}]}}}", "/animations/walk/tracks/0/positionTimes", {0.1234567}),
        Keeps(a, track + Repeated("0", 100001) + "}]}}}", "/animations/walk/tracks/0/positionTimes", 100000,
              "positionTimes"),
        Keeps(a, R"({"animations": {"walk": {"tracks": )" + Repeated("{}", 1001) + "}}}", "/animations/walk/tracks",
              1000, "tracks"),
        Reads(a, R"({"stateMachine": {"states": {"walk": {}, "idle": {}}}})", "/stateMachine/defaultState", "idle"),
        Reads(a, R"({"stateMachine": {"defaultState": "walk", "states": {"walk": {}, "idle": {}}}})",
              "/stateMachine/defaultState", "walk"),
        Reads(a, R"({"stateMachine": {"transitions": [{"conditions": [{"type": 5, "boolValue": true}]}]}})",
              "/stateMachine/transitions/0/conditions/0",
              {{"parameterName", ""}, {"type", 0}, {"comparison", 0}, {"boolValue", 1.0}}),
        Reads(a, R"({"stateMachine": {"transitions": [{"conditions": [{"type": 2, "intValue": 1077}]}]}})",
              "/stateMachine/transitions/0/conditions/0/intValue", 1077),
        Reads(a, R"({"stateMachine": {"transitions": [{"conditions": [{"type": 1}]}]}})",
              "/stateMachine/transitions/0/conditions/0/floatValue", 0.0),
        // Only the value key of the condition's type is read: a stray one of another type, even of the wrong
        // JSON type, is passed over.
        Reads(a, condition + R"({"type": 1, "floatValue": 0.5, "intValue": "many", "boolValue": "yes"}]}]}})",
              "/stateMachine/transitions/0/conditions/0",
              {{"parameterName", ""}, {"type", 1}, {"comparison", 0}, {"floatValue", 0.5}}),
        Reads(a, condition + R"({"type": 2, "floatValue": [1], "intValue": -4}]}]}})",
              "/stateMachine/transitions/0/conditions/0/intValue", -4),
        Reads(a, condition + R"({"type": 3, "intValue": {}, "boolValue": true}]}]}})",
              "/stateMachine/transitions/0/conditions/0/boolValue", 1.0),
        Reads(a, condition + R"({"type": 0, "floatValue": "x"}]}]}})",
              "/stateMachine/transitions/0/conditions/0/boolValue", 0.0),
        Fails(a, condition + R"({"type": 1, "floatValue": "x"}]}]}})", "type must be number, but is string"),
        Reads(a, R"({"stateMachine": {"transitions": [{"hasExitTime": true}]}})", "/stateMachine/transitions/0",
              {{"fromState", ""},
               {"toState", ""},
               {"blendTime", 0.2},
               {"hasExitTime", 1.0},
               {"exitTime", 1.0},
               {"conditions", Json::array()}}),
        Reads(a,
              R"({"stateMachine": {"intParams": {"n": 2.9}, "boolParams": {"b": 1}, "floatParams": {"f": 0.1234567}}})",
              "/stateMachine",
              {{"defaultState", ""},
               {"states", Json::object()},
               {"transitions", Json::array()},
               {"boolParams", {{"b", true}}},
               {"floatParams", {{"f", 0.1234567}}},
               {"intParams", {{"n", 2}}}}),
        Reads(a, R"({"currentAnimation": "missing"})", "/currentAnimation", ""),
        Reads(a, R"({"currentAnimation": "walk", "animations": {"walk": {}}})", "/currentAnimation", "walk"),
        Reads(a, R"({"blendParameters": {"speed": 0.25}, "blendTree": {"enabled": 1, "nodes": [{"threshold": 2}]}})",
              "",
              {{"speed", 1.0},
               {"currentAnimation", ""},
               {"animations", Json::object()},
               {"stateMachine",
                {{"defaultState", ""},
                 {"states", Json::object()},
                 {"transitions", Json::array()},
                 {"boolParams", Json::object()},
                 {"floatParams", Json::object()},
                 {"intParams", Json::object()}}},
               {"blendTree",
                {{"enabled", true}, {"parameterName", ""}, {"nodes", {{{"animationName", ""}, {"threshold", 2.0}}}}}},
               {"blendParameters", {{"speed", 0.25}}}}),
        Fails(a, R"({"blendTree": {"nodes": [{"animationName": 3}]}})", "type must be string, but is number"),
        Fails(a, R"({"speed": "fast"})", "type must be number, but is string"),
    });
}

// Loads the two records together, because the animator's player takes over the entity's skeleton
// and its tracks are then bound to bones by name instead of by the index in the file.
TEST(AnimationRecordTest, TheAnimatorSharesTheEntitysSkeletonAndResolvesItsBones)
{
    // The indices are chosen so that keeping them would show: both tracks say 7, but the rig has
    // only bones 0 to 3. "hand" is bone 3 and "tail" names no bone. The hand's parent, 5, lies
    // outside the list, while spine and arm point at earlier bones. The animator also stands
    // before the skeleton in the text, so it is named before the rig it needs.
    const std::string scene = R"({"formatVersion": 1, "entities": [{
        "animator": {"currentAnimation": "walk", "animations": {"walk": {"duration": 1,
            "tracks": [{"boneName": "hand", "boneIndex": 7}, {"boneName": "tail", "boneIndex": 7}]}}},
        "skeleton": {"name": "rig", "bones": [{"name": "hip"}, {"name": "spine", "parentIndex": 0},
            {"name": "arm", "parentIndex": 1}, {"name": "hand", "parentIndex": 5}]}
    }]})";
    ECS::World world;
    SceneSerializer loader(&world);
    // Made before the load, because the message counted at the end of the test is logged while the
    // scene is being read.
    Testing::LogCapture log;
    const SceneLoadResult result = loader.LoadFromString(scene, true);
    // A fatal check: after a failed load there may be no created entity, and the at(0) below would
    // then throw instead of showing the loader's error.
    ASSERT_TRUE(result.success) << result.error;
    const ECS::Entity entity = result.createdEntities.at(0);
    const auto* skeleton = world.GetComponent<ECS::SkeletonComponent>(entity);
    const auto* animator = world.GetComponent<ECS::AnimatorComponent>(entity);
    ASSERT_NE(skeleton, nullptr);
    ASSERT_NE(animator, nullptr);
    // Compares the two pointers, not the contents, so an equal copy of the rig held by the player
    // would fail here.
    EXPECT_EQ(animator->player.skeleton, skeleton->skeleton) << "one skeleton for both";
    const auto& tracks = animator->player.clips.at("walk").tracks;
    // The name wins over the index in the file: "hand" is found at position 3, which replaces the
    // 7.
    EXPECT_EQ(tracks[0].boneIndex, 3);
    // A name the rig lacks gives -1. Keeping the file's 7 would point past the four bones, whereas
    // without a skeleton, as in the test above, the index is left alone.
    EXPECT_EQ(tracks[1].boneIndex, -1);
    EXPECT_EQ(animator->player.currentClipName, "walk");
    // The record has no key for playing. Naming a clip that exists is enough to start it on load.
    EXPECT_TRUE(animator->player.isPlaying);
    // The state machine points at the player within the same component, so the pointer has to be
    // set for the component's place in the World. One still aimed at a temporary that was copied
    // in would differ from this address.
    EXPECT_EQ(animator->stateMachine.player, &animator->player);
    // One skin matrix for each of the four bones, so the pose is already sized for the rig when
    // the load returns.
    EXPECT_EQ(animator->player.pose.skinMatrices.size(), 4u);
    // A parent that is no earlier bone keeps its value and is said once.
    EXPECT_EQ(skeleton->skeleton->bones[3].parentIndex, 5);
    // Just the hand is reported. Spine and arm have parents 0 and 1, which come before them, and
    // the hip has no parentIndex, so its default of -1 marks a root and raises no message.
    EXPECT_EQ(log.Count("not an earlier bone"), 1u);
}

// Follows one pose library through a save, a load and a second save. The entity also has a
// transform, so the test can tell passing over one key from losing the whole entity.
TEST(AnimationRecordTest, APoseLibraryIsWrittenWithEveryKeyAndPassedOverWhenLoaded)
{
    // An empty library still writes all four keys, with poses as an empty array and not null.
    EXPECT_EQ(SerializePoseLibraryComponent({}),
              Json({{"blendWeight", 0.0}, {"blendSpeed", 0.0}, {"activePose", ""}, {"poses", Json::array()}}));
    ECS::PoseLibraryComponent library;
    library.activePose = "wave";
    library.blendWeight = 0.5f;
    library.blendSpeed = 2.0f;
    // The braces fill the fields in order: pose name, category, then a list of overrides, each
    // with a bone name, a four number rotation and a weight. The second pose has neither category
    // nor overrides, to cover the empty forms.
    library.poses.push_back({"wave", "hands", {{"hand", {0.1234567f, 0.0f, 0.0f, 0.9923558f}, 0.75f}}});
    library.poses.push_back({"rest", "", {}});

    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = {1.0f, 2.0f, 3.0f};
    world.AddComponent(entity, transform);
    world.AddComponent(entity, library);
    SceneSerializer writer(&world);
    const std::string saved = writer.SaveToString(SceneSaveOptions{});
    // Held by value, because the parsed document is a temporary that ends with this statement and
    // a reference into it would dangle.
    const Json written = Json::parse(saved)["entities"][0]["poseLibrary"];
    // The scene writer must store exactly what the serializer function returns for the same
    // struct, so the field checks below hold for both.
    EXPECT_EQ(written, SerializePoseLibraryComponent(library));
    EXPECT_EQ(written["activePose"], "wave");
    EXPECT_EQ(written["blendSpeed"], 2.0);
    // Fatal, because the lines below index into both poses.
    ASSERT_EQ(written["poses"].size(), 2u);
    EXPECT_EQ(written["poses"][0]["category"], "hands");
    EXPECT_EQ(written["poses"][1]["overrides"], Json::array());
    const Json& override0 = written["poses"][0]["overrides"][0];
    EXPECT_EQ(override0["boneName"], "hand");
    // Rotation and weight go through the rounding writer.
    EXPECT_DOUBLE_EQ(override0["rotation"][0].get<double>(), static_cast<double>(RoundFloat(0.1234567f)));
    // 0.75 is exact in binary, so a plain comparison with the literal works. The rotation's
    // 0.1234567 is not, which is why the check above applies RoundFloat to its expected value too.
    EXPECT_EQ(override0["weight"], 0.75);

    // The saved scene loads: the key is passed over, the rest of the entity kept, and a second save drops it.
    ECS::World loaded;
    SceneSerializer reader(&loaded);
    const SceneLoadResult result = reader.LoadFromString(saved, true);
    ASSERT_TRUE(result.success) << result.error;
    ASSERT_EQ(result.createdEntities.size(), 1u);
    EXPECT_EQ(loaded.GetComponent<ECS::TransformComponent>(result.createdEntities[0])->position.z, 3.0f);
    // The record was in the text but adds nothing to the entity, and the load still counts as a
    // success.
    EXPECT_FALSE(loaded.HasComponent<ECS::PoseLibraryComponent>(result.createdEntities[0]));
    EXPECT_EQ(reader.SaveToString(SceneSaveOptions{}).find("poseLibrary"), std::string::npos);
}

} // namespace
} // namespace Orvek::Scene
