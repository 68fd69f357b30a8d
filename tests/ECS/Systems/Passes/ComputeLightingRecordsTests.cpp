/*
 * Checks the CPU side of the lighting pass: the records made for the GPU from a world's lights and
 * meshes. A test fills an ECS world, lets SceneGather collect it, and passes the result to
 * BuildClusterLights, FindSun or GatherVoxelTriangles. The gather is a snapshot, so it is run
 * again after the world changes. The output lists are reused between calls, and several tests
 * check that old contents leave no trace.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/Passes/ComputeLightingRecords.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/World.h"
#include "Math/Quaternion.h"

namespace {

using namespace Orvek;
using ECS::Entity;
using Renderer::ClusterLight;

// A null position leaves the transform out altogether, which is how the tests get a light that is
// not placed. The colour, intensity, range and cone are the same for every light, so expected
// records differ only in place, direction and kind.
Entity AddLight(ECS::World& world, int32_t type, const Math::Vector3* position, const Math::Quaternion& rotation = {})
{
    const Entity entity = world.CreateEntity();
    if (position != nullptr) {
        ECS::TransformComponent transform;
        transform.position = *position;
        transform.rotation = rotation;
        world.AddComponent(entity, transform);
    }
    ECS::LightComponent light;
    light.type = type;
    light.color = {0.25f, 0.5f, 0.75f};
    light.intensity = 3.0f;
    light.range = 12.0f;
    light.outerConeAngle = 30.0f;
    world.AddComponent(entity, light);
    return entity;
}

TEST(ClusterLightRecordsTest, EachKindOfLightPacksItsFortyEightBytes)
{
    ECS::World world;
    const Math::Vector3 a{1.0f, 2.0f, 3.0f};
    const Math::Vector3 b{-4.0f, 5.0f, 6.0f};
    // A quarter turn about +Y points (0, 0, -1) at (-1, 0, 0).
    const Math::Quaternion quarter{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
    AddLight(world, 1, &a);
    AddLight(world, 0, &a); // directional: not clustered
    AddLight(world, 2, &b, quarter);
    // With no transform to rotate, a spot falls back to the origin and points straight down, (0,
    // -1, 0).
    AddLight(world, 2, nullptr);

    ECS::SceneGather gather;
    gather.Gather(world, false);
    std::vector<ClusterLight> records;
    ECS::BuildClusterLights(gather.Lights(), records);
    // Four lights went in and the directional one is left out. The other three keep the order in
    // which they were added.
    ASSERT_EQ(records.size(), 3u);
    struct Expected {
        const char* what;
        // The order is position and range, colour and intensity, then direction and outer cone
        // angle: three groups of four floats. A point light leaves the last group at zero.
        float values[12];
    } expected[] = {
        {"point", {1, 2, 3, 12, 0.25f, 0.5f, 0.75f, 3, 0, 0, 0, 0}},
        {"rotated spot", {-4, 5, 6, 12, 0.25f, 0.5f, 0.75f, 3, -1, 0, 0, 30}},
        {"spot without a transform", {0, 0, 0, 12, 0.25f, 0.5f, 0.75f, 3, 0, -1, 0, 30}},
    };
    for (size_t i = 0; i < records.size(); ++i) {
        float got[12];
        // Copying the raw bytes checks the memory layout as well as the values; reading by field
        // name would not notice two fields that had changed places.
        std::memcpy(got, &records[i], sizeof(got));
        for (int k = 0; k < 12; ++k) {
            EXPECT_NEAR(got[k], expected[i].values[k], 1e-6f) << expected[i].what << ", float " << k;
        }
    }
}

TEST(ClusterLightRecordsTest, PastTheBufferTheFirst1024AreKept)
{
    ECS::World world;
    for (int i = 0; i < 1500; ++i) {
        // The x position doubles as the light's number, so the first and last records tell which
        // lights were kept: 0 and 1023, with 1024 to 1499 dropped.
        const Math::Vector3 position{static_cast<float>(i), 0.0f, 0.0f};
        AddLight(world, 1, &position);
    }
    ECS::SceneGather gather;
    gather.Gather(world, false);
    std::vector<ClusterLight> records;
    ECS::BuildClusterLights(gather.Lights(), records);
    ASSERT_EQ(records.size(), 1024u);
    EXPECT_EQ(records.front().position[0], 0.0f);
    EXPECT_EQ(records.back().position[0], 1023.0f);
}

// The records are made into a list kept from frame to frame: whatever it held before, they come out the bytes a
// record written field by field gets, the spot's axis the transform's rotation of (0, 0, -1), normalised.
TEST(ClusterLightRecordsTest, AKeptListEndsAsTheSameBytesAsAFreshOne)
{
    ECS::World world;
    const Math::Quaternion turned = Math::Quaternion::FromAxisAngle({0.3f, 1.0f, -0.2f}, 0.7f);
    // A quaternion of length zero is no rotation at all. It is here to exercise the guard against
    // dividing by a vanishing length.
    const Math::Quaternion degenerate{0.0f, 0.0f, 0.0f, 0.0f};
    const Math::Vector3 places[] = {{1.5f, -2.0f, 3.25f}, {-0.1f, 7.0f, 2.0f}, {4.0f, 4.0f, -4.0f}};
    AddLight(world, 2, &places[0], turned);
    AddLight(world, 0, &places[1]); // directional: not clustered, and the list is cut after its records
    AddLight(world, 1, &places[1], turned);
    AddLight(world, 2, &places[2], degenerate);
    AddLight(world, 1, nullptr);
    AddLight(world, 2, nullptr);
    AddLight(world, 0, nullptr);
    ECS::SceneGather gather;
    gather.Gather(world, false);

    // The reference list is built the slow way, one field at a time into a new record, so that
    // fields which do not apply keep their defaults.
    std::vector<ClusterLight> expected;
    for (const ECS::GatheredLight& gathered : gather.Lights()) {
        if (gathered.light.type == 0) {
            continue;
        }
        ClusterLight& record = expected.emplace_back();
        // A light without a transform keeps the record's default position, whatever the gathered
        // one holds.
        if (gathered.placed) {
            record.position[0] = gathered.position.x;
            record.position[1] = gathered.position.y;
            record.position[2] = gathered.position.z;
        }
        record.range = gathered.light.range;
        record.color[0] = gathered.light.color.x;
        record.color[1] = gathered.light.color.y;
        record.color[2] = gathered.light.color.z;
        record.intensity = gathered.light.intensity;
        // Only spots write a direction and a cone; a point light must show none even when it is
        // rotated, as the third light here is.
        if (gathered.light.type == 2) {
            Math::Vector3 d{0.0f, -1.0f, 0.0f};
            if (gathered.placed) {
                d = gathered.rotation.Rotate({0.0f, 0.0f, -1.0f});
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                // The bound is the float epsilon. A shorter vector becomes a default Vector3
                // instead of being divided by almost nothing, which could give infinities or NaN.
                d = length > 1.1920929e-7f ? Math::Vector3{d.x / length, d.y / length, d.z / length} : Math::Vector3{};
            }
            record.direction[0] = d.x;
            record.direction[1] = d.y;
            record.direction[2] = d.z;
            record.outerConeAngle = gathered.light.outerConeAngle;
        }
    }
    // Seven lights were added and two of them are directional.
    ASSERT_EQ(expected.size(), 5u);

    ClusterLight stale;
    // These fields are ones that some kinds of light do not set, so a builder that skips them on a
    // reused record would leave 99 behind.
    stale.position[1] = stale.direction[2] = stale.outerConeAngle = 99.0f;
    const struct {
        const char* what;
        std::vector<ClusterLight> before;
    } cases[] = {{"fresh", {}},
                 {"held more", std::vector<ClusterLight>(9, stale)},
                 {"held fewer", std::vector<ClusterLight>(2, stale)},
                 {"held as many", std::vector<ClusterLight>(5, stale)}};
    for (const auto& c : cases) {
        std::vector<ClusterLight> records = c.before;
        ECS::BuildClusterLights(gather.Lights(), records);
        ASSERT_EQ(records.size(), expected.size()) << c.what;
        // A byte comparison is stricter than comparing floats: it tells -0 from 0, so both paths
        // must do the same arithmetic in the same order.
        EXPECT_EQ(std::memcmp(records.data(), expected.data(), expected.size() * sizeof(ClusterLight)), 0) << c.what;
        // Made again from the same lights, the kept list does not change.
        ECS::BuildClusterLights(gather.Lights(), records);
        EXPECT_EQ(std::memcmp(records.data(), expected.data(), expected.size() * sizeof(ClusterLight)), 0) << c.what;
    }
}

TEST(ClusterLightRecordsTest, TheSunIsTheFirstDirectionalLight)
{
    ECS::World world;
    ECS::SceneGather gather;
    gather.Gather(world, false);
    ECS::SunLight sun = ECS::FindSun(gather.Lights());
    EXPECT_FLOAT_EQ(sun.direction.y, 0.8f) << "the default sun without lights";
    EXPECT_FLOAT_EQ(sun.color.y, 0.95f);

    const Math::Vector3 at{0.0f, 10.0f, 0.0f};
    // The point light comes first, so the search has to pass over it instead of taking the first
    // light of any kind.
    AddLight(world, 1, &at);
    // A quarter turn about +X points (0, 0, -1) straight down.
    const Math::Quaternion down{-std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f)};
    AddLight(world, 0, &at, down);
    // A second directional light, unplaced. Had it been chosen, the direction would not be the
    // rotation of the one before it.
    AddLight(world, 0, nullptr);
    gather.Gather(world, false);
    sun = ECS::FindSun(gather.Lights());
    EXPECT_NEAR(sun.direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(sun.direction.y, -1.0f, 1e-6f);
    EXPECT_NEAR(sun.direction.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(sun.intensity, 3.0f);
    EXPECT_FLOAT_EQ(sun.color.x, 0.25f);
}

TEST(VoxelTrianglesTest, BrokenTrianglesAreSkippedAndTheCapHolds)
{
    ECS::World world;
    const Entity entity = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = {10.0f, 0.0f, 0.0f};
    world.AddComponent(entity, transform);
    ECS::MeshComponent mesh;
    mesh.vertices.resize(4);
    mesh.vertices[1].position = {1.0f, 0.0f, 0.0f};
    mesh.vertices[2].position = {0.0f, 1.0f, 0.0f};
    mesh.vertices[3].position = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
    // Four triangles, of which two survive. The last has the corners of the first in reverse order
    // and still counts, so winding and repeats are not filtered.
    mesh.indices = {0, 1, 2, /* non-finite */ 0, 1, 3, /* past the vertices */ 0, 1, 9, /* again */ 2, 1, 0};
    world.AddComponent(entity, mesh);
    // The position comes from this callback, not from the transform component, so the caller
    // decides how the world matrix is found.
    auto worldMatrix = [&](Entity) {
        Math::Matrix4 m;
        m(0, 3) = 10.0f;
        return m;
    };

    std::vector<float> triangles;
    ECS::SceneGather gather;
    gather.Gather(world, false);
    // The result tells whether the cap cut the list, not whether the call succeeded: skipping
    // broken triangles still gives false.
    EXPECT_FALSE(ECS::GatherVoxelTriangles(gather, worldMatrix, triangles, 100));
    ASSERT_EQ(triangles.size(), 24u) << "two good triangles of three xyzw corners";
    EXPECT_FLOAT_EQ(triangles[0], 10.0f) << "world space";
    // Index 4 is the x of the second corner, since a corner takes four floats: 1 in the mesh plus
    // the shift of 10.
    EXPECT_FLOAT_EQ(triangles[4], 11.0f);

    EXPECT_TRUE(ECS::GatherVoxelTriangles(gather, worldMatrix, triangles, 1)) << "the cap cuts the list";
    // One triangle of three corners with four floats. The list went from 24 to 12, so a call
    // replaces its contents rather than adding to them.
    EXPECT_EQ(triangles.size(), 12u);

    world.GetComponent<ECS::TransformComponent>(entity)->visible = false;
    gather.Gather(world, false);
    EXPECT_FALSE(ECS::GatherVoxelTriangles(gather, worldMatrix, triangles, 100));
    EXPECT_TRUE(triangles.empty()) << "hidden meshes are not voxelised";
}

} // namespace
