/*
 * Loads scenes of one entity that carries one streaming or network record, and pins down which odd
 * values are tolerated and which stop the load. LoadRecord splices the record text into a scene,
 * loads it into a world of its own and hands back the component, so the first test compares plain
 * values. The second test builds the same scene text itself, because it needs the failed result
 * and its error, which LoadRecord would report as a test failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/StreamingComponents.h"
#include "ECS/World.h"
#include "Scene/SceneSerializer.h"
#include "Support/LogCapture.h"

namespace Orvek::Scene {
namespace {

/// The first entity of a one-entity scene holding the record, after a load that must succeed.
template <typename T>
T LoadRecord(const std::string& key, const std::string& record)
{
    ECS::World world;
    SceneSerializer serializer(&world);
    // Key and record are pasted in as raw text, so the record must itself be valid JSON:
    // streamingPortal and {} give an entity that ends in "streamingPortal":{}.
    const SceneLoadResult result = serializer.LoadFromString(
        R"({"formatVersion":1,"version":"1.0","entities":[{"id":1,"parent":0,")" + key + "\":" + record + "}]}", true);
    EXPECT_TRUE(result.success) << key << " " << record << ": " << result.error;
    // EXPECT lets the function run on after a failed load, so an empty entity list becomes a null
    // pointer here instead of an index past the end, and the caller gets a default T. The result
    // is a copy because the world that owns the component ends with this function.
    const T* component = result.createdEntities.empty() ? nullptr : world.GetComponent<T>(result.createdEntities[0]);
    EXPECT_NE(component, nullptr) << key;
    return component != nullptr ? *component : T{};
}

TEST(StreamingRecordTest, OddValuesKeepTheirDefaults)
{
    using Math::Vector3;
    struct VolumeCase {
        const char* record;
        Vector3 halfExtents;
        StreamingPriority priority;
    };
    constexpr StreamingPriority kKept = StreamingPriority::Normal;
    const VolumeCase volumes[] = {
        {R"({"priority":3})", {50, 50, 50}, StreamingPriority::Low},
        {R"({"priority":4})", {50, 50, 50}, kKept},
        {R"({"priority":-1})", {50, 50, 50}, kKept},
        {R"({"priority":258})", {50, 50, 50}, kKept}, // not cut to a byte first
        {R"({"halfExtents":[1,2]})", {50, 50, 50}, kKept},
        {R"({"halfExtents":[1,2,3,4]})", {1, 2, 3}, kKept},
        {R"({"halfExtents":7})", {50, 50, 50}, kKept},
    };
    for (const VolumeCase& c : volumes) {
        const auto volume = LoadRecord<StreamingVolumeComponent>("streamingVolume", c.record);
        EXPECT_EQ(volume.halfExtents.x, c.halfExtents.x) << c.record;
        EXPECT_EQ(volume.halfExtents.z, c.halfExtents.z) << c.record;
        EXPECT_EQ(volume.priority, c.priority) << c.record;
    }
    // Too few numbers leave the portal's own default in place, whose y is 3.
    const auto portal = LoadRecord<StreamingPortalComponent>("streamingPortal", R"({"halfExtents":[1,2]})");
    EXPECT_EQ(portal.halfExtents.y, 3.0f);

    const auto identity =
        LoadRecord<ECS::NetworkIdentityComponent>("networkIdentity", R"({"ownerId":256,"networkId":-1})");
    EXPECT_EQ(identity.ownerId, 0);
    // -1 wraps to 2^32 - 1, the largest unsigned 32-bit value.
    EXPECT_EQ(identity.networkId, 4294967295u);
    const auto transform = LoadRecord<ECS::NetworkTransformComponent>(
        "networkTransform", R"({"lastSyncedScale":[1,2],"lastSyncedRotation":[0,0,0]})");
    EXPECT_EQ(transform.lastSyncedScale.x, 0.0f); // the shared reader: a short vector is zero
    EXPECT_EQ(transform.lastSyncedRotation.w, 1.0f);
}

TEST(StreamingRecordTest, WrongTypesFailTheLoad)
{
    const struct {
        const char* key;
        const char* record;
    } cases[] = {
        {"streamingVolume", R"({"chunkId":5})"},          {"streamingVolume", R"({"loadDistance":"far"})"},
        {"streamingPortal", R"({"chunkA":[]})"},          {"networkIdentity", R"({"syncInterval":"x"})"},
        {"networkTransform", R"({"interpDuration":{}})"},
    };
    for (const auto& c : cases) {
        ECS::World world;
        SceneSerializer serializer(&world);
        const SceneLoadResult result = serializer.LoadFromString(
            std::string(R"({"formatVersion":1,"version":"1.0","entities":[{"id":1,"parent":0,")") + c.key +
                "\":" + c.record + "}]}",
            true);
        EXPECT_FALSE(result.success) << c.record;
        // 302 is the number the JSON library puts in its wrong-type errors, which tells this
        // failure apart from a scene rejected for another reason.
        EXPECT_NE(result.error.find("302"), std::string::npos) << c.record << ": " << result.error;
    }
}

} // namespace
} // namespace Orvek::Scene
