/*
 * Checks that scene records keep their values when they are read into an entity and written back.
 * For a record in the case list, the test takes the form written from an empty object, changes its
 * values, merges in the case's extra keys, sends the result through ReadAndWrite and compares it
 * with Mismatch. ProbeNumbers has to run before Changed, which must know which floats stand for
 * flags or whole numbers to pick values those fields can hold. The only state carried along is the
 * counter that Changed advances within one record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "ECS/World.h"
#include "Scene/JsonValues.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {
namespace {

/// Reads the record into a fresh entity through the table and writes it back.
Json ReadAndWrite(const SceneRecord& record, const Json& in)
{
    // Built anew for the trip, so no component from an earlier one can supply a value that this
    // read missed.
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    RecordReadContext context{world, entity, nullptr};
    record.read(context, in);
    Json out;
    // Not fatal: when the writer returns false, the failure is recorded with the key and the
    // caller still gets out as the writer left it.
    EXPECT_TRUE(record.write(world, entity, RecordWriteOptions{}, out)) << record.key;
    return out;
}

/// How the written floats of a record read back: booleans written as numbers (0.5 comes back as 1.0) and
/// integers written as floats (0.5 comes back as 0.0).
struct NumberKinds {
    std::set<std::string> flags;
    std::set<std::string> wholeNumbers;
};

// Finds the kinds by experiment: every top-level float is set to 0.5 and the record makes one more
// trip. A plain float field returns 0.5 and lands in neither set. Floats inside nested objects and
// arrays are not probed, so Changed treats them as plain.
NumberKinds ProbeNumbers(const SceneRecord& record, const Json& written)
{
    Json probe = written;
    for (auto& [key, value] : probe.items()) {
        if (value.is_number_float()) {
            value = 0.5;
        }
    }
    const Json back = ReadAndWrite(record, probe);
    NumberKinds kinds;
    for (const auto& [key, value] : back.items()) {
        // A 1.0 or 0.0 says something about the field only if 0.5 was sent in, so keys that were
        // not probed are passed over.
        if (probe.contains(key) && probe[key].is_number_float()) {
            if (value == Json(1.0)) {
                kinds.flags.insert(key);
            } else if (value == Json(0.0)) {
                kinds.wholeNumbers.insert(key);
            }
        }
    }
    return kinds;
}

/// Every value of a written record changed, each float and string to a value of its own (so two keys read
/// into one field show): integers step by one (4294967295 down), booleans and number flags flip, integers
/// written as floats step by a whole number.
Json Changed(const Json& value, const NumberKinds& kinds, int& counter)
{
    switch (value.type()) {
    case Json::value_t::object: {
        Json out = Json::object();
        for (const auto& [key, member] : value.items()) {
            // Such a field holds only two states, so a fractional step would not come back as
            // sent; the value switches between 0.0 and 1.0 instead.
            if (kinds.flags.count(key) != 0) {
                out[key] = member == Json(0.0) ? 1.0 : 0.0;
            } else if (kinds.wholeNumbers.count(key) != 0) {
                // A whole step stays whole: 3.0 with the counter at 4 becomes 8.0, which an
                // integer field holds without loss. A fraction would be cut off and show up as a
                // mismatch.
                out[key] = member.get<double>() + ++counter;
            } else {
                // Nested members get an empty NumberKinds, because the sets name top-level keys
                // only and a nested key could share a name with one of them. The counter is passed
                // by reference, so the steps keep growing through the whole record.
                out[key] = Changed(member, {}, counter);
            }
        }
        return out;
    }
    case Json::value_t::array: {
        Json out = Json::array();
        for (const Json& element : value) {
            out.push_back(Changed(element, {}, counter));
        }
        return out;
    }
    case Json::value_t::boolean: return !value.get<bool>();
    // The counter keeps suffixes apart: from 0, two empty strings in a row become "x1" and "x2",
    // so a value that lands in the wrong field is noticed.
    case Json::value_t::string: return value.get<std::string>() + "x" + std::to_string(++counter);
    case Json::value_t::number_unsigned:
        // One more than 4294967295 would not fit a 32-bit field, so that value goes down to
        // 4294967294. A narrower field at its upper end needs a value in extra instead, as ownerId
        // has.
        return value.get<uint64_t>() == 4294967295u ? value.get<uint64_t>() - 1 : value.get<uint64_t>() + 1;
    case Json::value_t::number_integer: return value.get<int64_t>() + 1;
    // Multiples of 0.25 are exact in binary, so the step adds no rounding of its own: 1.0 with the
    // counter at 4 becomes 1.0 + 0.25 * 5 = 2.25.
    case Json::value_t::number_float: return value.get<double>() + 0.25 * ++counter;
    default: return value;
    }
}

/// Where the two differ (floats within the writer's rounding), or empty.
std::string Mismatch(const Json& expected, const Json& actual, const std::string& path = "")
{
    // Numbers compare by value whatever kind Json stores them as, so an unsigned 1 matches 1.0.
    if (expected.is_number() && actual.is_number()) {
        const double a = expected.get<double>();
        const double b = actual.get<double>();
        // The tolerance is absolute up to a magnitude of 1 and relative above it: 0.1234567 may be
        // off by 0.00001, 2000 by 0.02. A NaN on either side fails the comparison and is reported.
        // The message contains ": " even when path is empty, so a difference at the root is never
        // taken for a match.
        return std::fabs(a - b) <= 1e-5 * std::fmax(1.0, std::fabs(a)) ? "" : path + ": " + actual.dump();
    }
    // Equal sizes, together with the lookup of every expected key below, also rule out surplus
    // keys in actual. A key that the writer adds only once some value has changed therefore has to
    // be listed in the case's extra.
    if (expected.type() != actual.type() || expected.size() != actual.size()) {
        return path + ": " + actual.dump() + " for " + expected.dump();
    }
    if (expected.is_object()) {
        for (const auto& [key, member] : expected.items()) {
            if (!actual.contains(key)) {
                return path + "/" + key + " missing";
            }
            // The search goes depth first and stops at the first difference, so one failure names
            // one path, such as /waypoints/0/fov.
            if (std::string found = Mismatch(member, actual[key], path + "/" + key); !found.empty()) {
                return found;
            }
        }
        return "";
    }
    if (expected.is_array()) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (std::string found = Mismatch(expected[i], actual[i], path + "/" + std::to_string(i)); !found.empty()) {
                return found;
            }
        }
        return "";
    }
    return expected == actual ? "" : path + ": " + actual.dump() + " for " + expected.dump();
}

// A record written with every key changed reads back to the same values: each key is read and written, and
// into its own field. Extra holds keys that an empty record does not write.
TEST(RecordRoundTripTest, EveryKeyChangedSurvivesAReadAndAWrite)
{
    struct Case {
        const char* key;
        // Laid over the changed record with update, which replaces a top-level value whole. An
        // entry can thus add a key or override the value that Changed picked.
        Json extra;
    };
    // In these braces a list whose elements are all pairs starting with a string becomes a Json
    // object, and other lists become arrays. Values that depend on each other must agree: the
    // tilemap is 2 by 2, so it has four tiles and four collisionMask entries. The repeated 5 in
    // additionalTargets shows that duplicates and their order survive.
    const Case cases[] = {
        {"light", Json::object()},
        {"camera", {{"enablePostProcessing", false}}},
        {"billboard", Json::object()},
        {"reflectionProbe", Json::object()},
        {"postProcessVolume", Json::object()},
        {"material", Json::object()},
        {"meshRenderer",
         {{"wireframeColor", {0.5, 0.25, 1.0}}, {"wireframeOpacity", 0.5}, {"customShaderName", "toon"}}},
        {"rigidbody", Json::object()},
        {"boxCollider", Json::object()},
        {"sphereCollider", Json::object()},
        {"capsuleCollider", Json::object()},
        {"ballSocketJoint", Json::object()},
        {"hingeJoint", Json::object()},
        {"sliderJoint", Json::object()},
        {"springJoint", Json::object()},
        {"body2D", Json::object()},
        {"polygonCollider2D", {{"vertices", {{0.1234567, 2.0}, {-3.5, 4.25}}}}},
        {"perFrameCollider",
         {{"frameColliders", {{{"offset", {0.5, -1.0}}, {"size", {2.0, 3.0}}, {"enabled", false}}}}}},
        {"joint2D", Json::object()},
        {"lookAtIK", Json::object()},
        {"twoBoneIK", Json::object()},
        {"interactionIK", Json::object()},
        {"boneAttachment", Json::object()},
        {"particleEmitter", Json::object()},
        {"sprite2D",
         {{"normalMapPath", "brick_n.png"},
          {"dropShadow", true},
          {"shadowOffset", {1.5, -2.5}},
          {"shadowColor", {0.1, 0.2, 0.3, 0.5}},
          {"shadowScale", 1.75}}},
        {"animatedSprite2D",
         {{"frames",
           {{{"srcX", 16.0}, {"srcY", 0.0}, {"duration", 0.25}}, {{"srcX", 32.5}, {"srcY", 8.0}, {"duration", 0.5}}}}}},
        {"tilemap",
         {{"width", 2u},
          {"height", 2u},
          {"tiles", {1, -1, 3, 7}},
          {"hasCollision", 1.0},
          {"collisionMask", {true, false, false, true}}}},
        {"parallaxMachine",
         {{"layers",
           {{{"texturePath", "hills.png"},
             {"distance", 2.5},
             {"speedMultiplier", 0.5},
             {"offset", {1.0, 2.0}},
             {"scale", {3.0, 4.0}},
             {"tint", {0.5, 0.25, 0.75}},
             {"alpha", 0.5},
             {"repeatX", false},
             {"repeatY", true},
             {"visible", false},
             {"sortOrder", -3}}}}}},
        {"text", Json::object()},
        {"terrain", {{"heightmap", {0.1234567, 2.0, -3.5}}, {"splatmap", {1.0, 0.0, 0.25, 0.75}}}},
        {"terrain2d", {{"controlPoints", {{1.0, 2.0}, {3.5, -4.0}}}}},
        {"grassVolume", {{"customAssetPath", "blade.obj"}}},
        {"shrubVolume", {{"customAssetPath", "shrub.obj"}}},
        {"treeVolume", {{"barkTexturePath", "bark.png"}, {"canopyTexturePath", "leaves.png"}}},
        {"vegetation", Json::object()},
        {"water3D", Json::object()},
        {"waterVolume", Json::object()},
        {"interactiveWater", Json::object()},
        {"waterInteractor", Json::object()},
        {"fluidVolume", Json::object()},
        {"weatherZone", Json::object()},
        {"temperatureZone", Json::object()},
        {"curlNoiseField", {{"falloff", 1u}}},
        {"elementalEmitter", Json::object()},
        {"elementalSurface", Json::object()},
        {"elementalVolume", Json::object()},
        {"flowerStem", Json::object()},
        {"flowerParticleConfig", Json::object()},
        {"aiController", {{"patrolPoints", {{1.0, 2.0, 3.0}, {-4.5, 0.0, 6.25}}}}},
        {"artStyle", Json::object()},
        {"camera2DBounds", {{"additionalTargets", {5u, 7u, 5u}}}},
        {"cameraTrigger", Json::object()},
        {"cinematicCamera",
         {{"waypoints",
           {{{"position", {1.0, 2.0, 3.0}},
             {"lookAt", {4.0, 5.0, 6.0}},
             {"fov", 45.5},
             {"duration", 1.5},
             {"holdTime", 0.5},
             {"easing", 4u}},
            {{"position", {0.0, 0.0, 0.0}},
             {"lookAt", {0.0, 0.0, 1.0}},
             {"fov", 60.0},
             {"duration", 2.0},
             {"holdTime", 0.0},
             {"easing", 0u}}}}}},
        {"health", Json::object()},
        {"damage", {{"damagedEntities", {4u, 9u}}}},
        {"damageResistance", Json::object()},
        {"resource", Json::object()},
        {"pickup", Json::object()},
        {"inventory", {{"slots", {{{"itemId", "key"}, {"quantity", 3}, {"maxStack", 5}}}}, {"keys", {"red", "blue"}}}},
        {"spawnPoint", Json::object()},
        {"poolable", Json::object()},
        {"timer", Json::object()},
        {"waypoint", Json::object()},
        {"gameOver", Json::object()},
        {"goalZone", Json::object()},
        {"triggerZone", Json::object()},
        {"dynamicDifficulty", Json::object()},
        {"interactable", Json::object()},
        {"lock", Json::object()},
        {"switch", {{"linkedEntities", {3u, 8u}}}},
        {"teleporter", Json::object()},
        {"conveyor", Json::object()},
        {"gravityZone", Json::object()},
        {"movingPlatform", {{"waypoints", {{1.0, 2.0, 3.0}, {-4.5, 0.0, 6.25}}}}},
        {"pushable", Json::object()},
        {"grabbable", Json::object()},
        {"tether", Json::object()},
        {"jellyMesh", Json::object()},
        {"audioListener", Json::object()},
        {"footstep",
         {{"surfaceSounds",
           {{{"surfaceTag", "grass"}, {"walkSound", "walk.wav"}, {"runSound", "run.wav"}, {"volumeScale", 0.5}}}}}},
        {"streamingPortal", Json::object()},
        {"streamingVolume", Json::object()},
        {"networkIdentity", {{"ownerId", 7u}}}, // 255 stepped up would wrap to 0
        {"networkTransform", Json::object()},
        {"stateMachine",
         {{"boolParams", {{"grounded", true}}},
          {"floatParams", {{"speed", 0.1234567}}},
          {"intParams", {{"lives", -3}}},
          {"states",
           {{{"name", "Idle"},
             {"editorPosition", {1.5, -2.0}},
             {"onEnter", "EnterIdle"},
             {"onUpdate", "Idling"},
             {"onExit", "LeaveIdle"},
             {"transitions",
              {{{"toState", "Run"},
                {"conditions",
                 {{{"param", "speed"}, {"type", 3}, {"threshold", 0.25}},
                  {{"param", "lives"}, {"type", 5}, {"intValue", 2}},
                  {{"param", "fire"}, {"type", 6}}}}}}}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const SceneRecord* record = SceneRecordTable::Get().Find(c.key);
        // Fatal, because record is dereferenced next; an unknown key ends the whole test and the
        // later cases do not run.
        ASSERT_NE(record, nullptr);
        // Reading an empty object leaves the defaults, so this is the record with the keys it
        // writes by default.
        const Json plain = ReadAndWrite(*record, Json::object());
        // Starts again for each record, so the values of one case do not depend on its place in
        // the list.
        int counter = 0;
        Json changed = Changed(plain, ProbeNumbers(*record, plain), counter);
        // Has to follow Changed, or the extras would be stepped too: the 2 by 2 tilemap would turn
        // into 3 by 3 with only four tiles.
        changed.update(c.extra);
        const Json written = ReadAndWrite(*record, changed);
        EXPECT_EQ(Mismatch(changed, written), "");
        // Compared exactly, without the tolerance of Mismatch. The first trip may round a value,
        // but what it wrote must then stay put, or repeated saves would drift.
        EXPECT_EQ(ReadAndWrite(*record, written), written) << "a second trip changes nothing";
    }
}

} // namespace
} // namespace Orvek::Scene
