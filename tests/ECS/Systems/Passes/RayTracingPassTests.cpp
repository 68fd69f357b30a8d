/*
 * Checks the parts of the ray tracing pass that are plain calculations: material buffer growth,
 * material and light records, the key of a mesh's geometry, the choice of queue and the test for
 * camera motion. Most are free functions called directly with small tables of inputs and expected
 * results, so no device is needed. The light test alone builds a world, because its records come
 * from what ECS::SceneGather collects. Record sizes are checked in bytes too, since a changed
 * struct size would alter the buffers made from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/Passes/RayTracingPass.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/World.h"
#include "Math/Quaternion.h"

namespace {

using namespace Orvek;
using ECS::RayTracingPass;

TEST(RTMaterialBuffer, GrowsToTwiceOrToTheRequest)
{
    // The current capacity, the number of entries asked for, the capacity that must result, and
    // its size in bytes.
    struct Row {
        uint32_t capacity;
        uint32_t minimum;
        uint32_t want;
        uint64_t bytes;
    };
    // The result is the current capacity if it suffices, otherwise the larger of twice that
    // capacity and the request. From 8192 a request for 20000 exceeds the doubled 16384, so 20000
    // is used as it is. A request for 100 leaves 4096 alone, so the buffer never shrinks here.
    const Row rows[] = {
        {0, 4096, 4096, 458752},                                // the start-up's buffer
        {4096, 4097, 8192, 917504},                             // twice the old one
        {8192, 20000, 20000, 2240000}, {0, 5000, 5000, 560000}, // a first request above the start-up size
        {4096, 100, 4096, 458752},
    };
    for (const Row& row : rows) {
        const uint32_t capacity = ECS::RTMaterialCapacityFor(row.capacity, row.minimum);
        EXPECT_EQ(capacity, row.want) << row.capacity << " for " << row.minimum;
        // This fixes the record at 112 bytes: 4096 entries x 112 = 458752.
        EXPECT_EQ(uint64_t{capacity} * sizeof(Renderer::MaterialSSBO), row.bytes);
    }
    // The simplified record is 64 bytes: 4096 x 64 = 262144.
    EXPECT_EQ(uint64_t{ECS::RTMaterialCapacityFor(0, 4096)} * sizeof(Renderer::RTSimplifiedMaterial), 262144u);
}

TEST(RTMaterialRecord, AnEntityWithoutAMaterialIsWhite)
{
    // A null material is valid input and yields a complete record, so an entity without the
    // component can still be traced. The texture indices are all ones, a value that cannot be
    // mistaken for the first texture, index 0.
    const Renderer::MaterialSSBO record = ECS::MakeRTMaterialRecord(nullptr);
    EXPECT_FLOAT_EQ(record.matBaseColor[0], 1.0f);
    EXPECT_FLOAT_EQ(record.matBaseColor[2], 1.0f);
    EXPECT_FLOAT_EQ(record.matRoughness, 0.5f);
    EXPECT_FLOAT_EQ(record.matOpacity, 1.0f);
    EXPECT_FLOAT_EQ(record.matAlphaCutoff, 0.5f);
    EXPECT_FLOAT_EQ(record.matIOR, 1.5f);
    EXPECT_FLOAT_EQ(record.matSSSColor[1], 0.2f);
    EXPECT_FLOAT_EQ(record.matSSSRadius, 1.0f);
    EXPECT_EQ(record.matBaseColorTexIdx, 0xFFFFFFFFu);
    EXPECT_EQ(record.matMatcapTexIdx, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(record.matMetallic, 0.0f);
    EXPECT_FLOAT_EQ(record.matEmissiveStrength, 0.0f);
}

TEST(RTMaterialRecord, SimplifiedMaterialMixesBySpecularAndMetal)
{
    Renderer::MaterialSSBO record;
    record.matBaseColor[0] = 1.0f;
    record.matBaseColor[1] = 0.5f;
    record.matBaseColor[2] = 0.0f;
    record.matMetallic = 0.25f;
    // Below the lower limit of 0.04 on purpose, so that the clamp shows.
    record.matRoughness = 0.01f;
    record.matEmissiveColor[1] = 2.0f;
    record.matEmissiveStrength = 3.0f;
    record.matTransmission = 0.5f;
    record.matIOR = 1.33f;
    const Renderer::RTSimplifiedMaterial simple = ECS::MakeSimplifiedMaterial(record);
    EXPECT_FLOAT_EQ(simple.albedo[1], 0.5f);
    EXPECT_FLOAT_EQ(simple.roughness, 0.04f); // kept off a perfect mirror
    // The specular colour goes from a flat 0.04 to the base colour as metal rises. At metal 0.25,
    // red is 1 x 0.25 + 0.04 x 0.75 = 0.28 and blue, with no base colour, is 0.03.
    EXPECT_FLOAT_EQ(simple.specularColor[0], 1.0f * 0.25f + 0.04f * 0.75f);
    EXPECT_FLOAT_EQ(simple.specularColor[2], 0.04f * 0.75f);
    // This is 1 - metal. The transmission of 0.5 does not lower it.
    EXPECT_FLOAT_EQ(simple.diffuseWeight, 0.75f);
    // Emission is colour times strength: 2 x 3 = 6.
    EXPECT_FLOAT_EQ(simple.emission[1], 6.0f);
    EXPECT_FLOAT_EQ(simple.transmission, 0.5f);
    EXPECT_FLOAT_EQ(simple.ior, 1.33f);
    EXPECT_FLOAT_EQ(simple.reserved[0], 0.0f);
}

TEST(RTLights, DirectionalThenPointThenSpotWithTheirFields)
{
    ECS::World world;
    // The intensity depends on the type (2, 3 or 4), which tells the kinds apart in the records.
    // The range is given to each light, the sun too, so that the sun's zero range below is the
    // gatherer's doing.
    auto add = [&](int32_t type, const Math::Vector3& position, const Math::Quaternion& rotation) {
        const ECS::Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        transform.rotation = rotation;
        world.AddComponent(entity, transform);
        ECS::LightComponent light;
        light.type = type;
        light.intensity = 2.0f + static_cast<float>(type);
        light.range = 7.0f;
        light.color = {0.5f, 0.25f, 1.0f};
        world.AddComponent(entity, light);
    };
    // Added out of order: the records come sorted by kind, each kind in its own order.
    add(2, {1.0f, 2.0f, 3.0f}, {});
    add(1, {4.0f, 5.0f, 6.0f}, {});
    add(0, {9.0f, 9.0f, 9.0f}, Math::Quaternion::FromAxisAngle({1.0f, 0.0f, 0.0f}, -1.5707963f));
    add(1, {7.0f, 8.0f, 9.0f}, {});
    // Filled by GatherRTLights and indexed by light type: directional, point, spot.
    uint32_t counts[3] = {};
    ECS::SceneGather gather;
    gather.Gather(world, false);
    const std::vector<Renderer::RTLight> lights = ECS::GatherRTLights(gather.Lights(), counts);
    ASSERT_EQ(lights.size(), 4u);
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[1], 2u);
    EXPECT_EQ(counts[2], 1u);

    const Renderer::RTLight& sun = lights[0];
    EXPECT_EQ(sun.type, 0);
    EXPECT_FLOAT_EQ(sun.position[0], 0.0f); // a sun has no position or range
    EXPECT_FLOAT_EQ(sun.range, 0.0f);
    EXPECT_NEAR(sun.direction[1], -1.0f, 1e-5f); // (0, 0, -1) turned a quarter about -x points down
    EXPECT_FLOAT_EQ(sun.intensity, 2.0f);

    // The two point lights keep the order in which they were added, x = 4 before x = 7, although
    // the sun was added between them.
    EXPECT_EQ(lights[1].type, 1);
    EXPECT_FLOAT_EQ(lights[1].position[0], 4.0f);
    EXPECT_FLOAT_EQ(lights[2].position[0], 7.0f);
    EXPECT_FLOAT_EQ(lights[1].range, 7.0f);
    EXPECT_FLOAT_EQ(lights[1].direction[2], 0.0f); // a point light has no direction

    const Renderer::RTLight& spot = lights[3];
    EXPECT_EQ(spot.type, 2);
    EXPECT_FLOAT_EQ(spot.position[2], 3.0f);
    // With no rotation a light points along (0, 0, -1).
    EXPECT_NEAR(spot.direction[2], -1.0f, 1e-6f);
    // The record holds cosines, not angles. The test sets no cone, so 12.5 and 17.5 degrees are
    // the component's defaults, and the inner cosine is the larger of the two.
    EXPECT_NEAR(spot.innerCutoff, std::cos(12.5f * 3.14159265f / 180.0f), 1e-6f);
    EXPECT_NEAR(spot.outerCutoff, std::cos(17.5f * 3.14159265f / 180.0f), 1e-6f);
    EXPECT_FLOAT_EQ(spot.color[1], 0.25f);
    EXPECT_FLOAT_EQ(spot.pad0, 0.0f);
}

TEST(RTGeometryKey, XorsTheVertexAddressWithTheSwappedIndexAddress)
{
    ECS::RTGeometry geometry;
    geometry.vertexAddress = 0x0000000100002000ull;
    geometry.indexAddress = 0x0000000300004000ull;
    // The index address has its 32-bit halves swapped before the XOR, so the key is
    // 0x0000400100002003. Without the swap, bits that both addresses share in the same place would
    // cancel out.
    EXPECT_EQ(ECS::MeshHashOf(geometry), 0x0000000100002000ull ^ 0x0000400000000003ull);
    // The same range of another buffer pair gives another key.
    ECS::RTGeometry other = geometry;
    other.indexAddress += 0x100;
    EXPECT_NE(ECS::MeshHashOf(other), ECS::MeshHashOf(geometry));
}

TEST(RTQueueChoice, TheComputeQueueOnlyWhenTheSchedulerTookTheWork)
{
    struct Row {
        bool scheduler, async, begun;
        ECS::RTQueue want;
    };
    // All three conditions must hold for the compute queue. The fourth row shows that work begun
    // without the async setting still goes to the graphics queue.
    const Row rows[] = {
        {false, false, false, ECS::RTQueue::Graphics},  {true, false, false, ECS::RTQueue::Graphics},
        {true, true, false, ECS::RTQueue::Graphics},    {true, false, true, ECS::RTQueue::Graphics},
        {true, true, true, ECS::RTQueue::AsyncCompute},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ECS::ChooseRTQueue(row.scheduler, row.async, row.begun), row.want);
    }
}

TEST(RTCameraMotion, AMoveIsMoreThanAThousandthSummedOverTheMatrix)
{
    struct Row {
        int element;
        float change;
        bool moved;
    };
    // The measure is the sum of the absolute differences of the elements, compared with 0.001.
    const Row rows[] = {
        {0, 0.0f, false},    // the same matrix
        {5, 0.0009f, false}, // below the threshold
        {12, 0.002f, true},  // a translation
        {15, -0.002f, true}, // a decrease counts as much as an increase
        {3, 0.0011f, true},  // any element
    };
    const Math::Matrix4 previous = Math::Matrix4::Identity();
    for (const Row& row : rows) {
        Math::Matrix4 current = previous;
        current[row.element] += row.change;
        EXPECT_EQ(ECS::CameraMovedBetween(previous, current), row.moved) << row.element << " by " << row.change;
    }
    // Small changes in several elements add up.
    Math::Matrix4 spread = previous;
    // Neither change reaches the threshold, but together they make 0.0012. The signs are opposite,
    // so a sum without absolute values would give 0 and miss the move.
    spread[0] += 0.0006f;
    spread[7] -= 0.0006f;
    EXPECT_TRUE(ECS::CameraMovedBetween(previous, spread));
}

} // namespace
