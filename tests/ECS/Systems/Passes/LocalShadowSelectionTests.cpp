/*
 * Checks which point and spot lights get shadow maps and that later stages agree on the map each
 * one owns. Lights are gathered from a world, scored against the camera and cut to the best few.
 * The selection then fills the shadow matrices and reorders the lighting record. The order of the
 * selection is the contract between the two: shadowed light i uses map i in both, so neither may
 * reorder by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/Passes/LocalShadowPass.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/World.h"
#include "Math/Quaternion.h"
#include "Renderer/PointLightShadowMap.h"
#include "Renderer/SpotLightShadowMap.h"
#include "Support/NonFinite.h"

namespace {

using namespace Orvek;
using ECS::Entity;

using Orvek::Testing::kNaN;

// The tests use type 0 for directional, 1 for point and 2 for spot lights. Range and cone angle
// keep the component's defaults until a test sets them.
Entity AddLightTo(ECS::World& world, int32_t type, const Math::Vector3& position, float intensity, bool casts = true)
{
    const Entity entity = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = position;
    world.AddComponent(entity, transform);
    ECS::LightComponent light;
    light.type = type;
    light.intensity = intensity;
    light.castShadows = casts;
    world.AddComponent(entity, light);
    return entity;
}

// Keeps the camera at the origin, so a light's squared distance is simply the squared length of
// its position.
class LocalShadowSelectionTest : public ::testing::Test {
protected:
    Entity AddLight(int32_t type, const Math::Vector3& position, float intensity, bool casts = true)
    {
        return AddLightTo(world, type, position, intensity, casts);
    }

    ECS::World world;
    const Math::Vector3 camera{0.0f, 0.0f, 0.0f};
};

TEST_F(LocalShadowSelectionTest, TheFourBestScoresGetMaps)
{
    // Score = intensity / max(1, squared distance): a light nearer than one unit scores its plain intensity.
    const Entity near = AddLight(1, {0.5f, 0.0f, 0.0f}, 3.0f);      // 3
    // The squared distance is 100, so 400 / 100 = 4 beats the nearer light's 3. Its rank comes
    // from the score, not from being added first or standing closest.
    const Entity bright = AddLight(1, {10.0f, 0.0f, 0.0f}, 400.0f); // 4
    const Entity mid = AddLight(1, {2.0f, 0.0f, 0.0f}, 8.0f);       // 2
    AddLight(1, {0.0f, 3.0f, 0.0f}, 9.0f);                          // 1
    // 16 / 16 = 1 ties with the 9 / 9 = 1 of the light before it. Five point lights compete for
    // four maps, so the tie decides who is left out.
    const Entity weak = AddLight(1, {0.0f, 0.0f, 4.0f}, 16.0f);     // 1, but added later
    AddLight(1, {0.0f, 0.0f, 1.0f}, 100.0f, false);                 // casts nothing
    AddLight(0, {0.0f, 0.0f, 0.0f}, 100.0f);                        // directional: the cascades' business

    ECS::SceneGather gather;
    gather.Gather(world, false);
    // The camera goes in by pointer because it may be absent, as the last check of this test
    // shows.
    const ECS::ShadowLightSelection chosen = ECS::SelectShadowLights(gather.Lights(), &camera);
    ASSERT_EQ(chosen.points.size(), 4u);
    EXPECT_EQ(chosen.points[0].entity, bright);
    EXPECT_FLOAT_EQ(chosen.points[0].score, 4.0f);
    EXPECT_EQ(chosen.points[1].entity, near);
    EXPECT_FLOAT_EQ(chosen.points[1].score, 3.0f);
    EXPECT_EQ(chosen.points[2].entity, mid);
    // Only the score of the last slot is checked here, and both tied lights have it. The loop
    // below settles which of them holds the slot.
    EXPECT_FLOAT_EQ(chosen.points[3].score, 1.0f);
    for (const auto& light : chosen.points) {
        EXPECT_NE(light.entity, weak) << "a tie keeps the earlier light";
    }
    EXPECT_TRUE(chosen.spots.empty());
    // Without a camera nothing is chosen.
    EXPECT_TRUE(ECS::SelectShadowLights(gather.Lights(), nullptr).points.empty());
}

// A light gets a map only if a finite projection can be built from it: a finite position, a finite
// range beyond the near plane at 0.1, and for spots an outer angle strictly between 0 and 90
// degrees. NaN has to be rejected as well, although ordinary range comparisons with it are false.
TEST_F(LocalShadowSelectionTest, DegenerateLightsGetNoMapButSpotsKeepTheirDirection)
{
    struct Case {
        const char* what;
        int32_t type;
        float range, outer;
        Math::Vector3 position;
        bool mapped;
    } cases[] = {
        {"spot", 2, 10.0f, 30.0f, {0, 4, 0}, true},
        {"point", 1, 10.0f, 30.0f, {0, 4, 0}, true},
        {"range at the near plane", 1, 0.1f, 30.0f, {0, 4, 0}, false},
        {"negative range", 2, -5.0f, 30.0f, {0, 4, 0}, false},
        {"infinite range", 1, std::numeric_limits<float>::infinity(), 30.0f, {0, 4, 0}, false},
        {"cone of 0", 2, 10.0f, 0.0f, {0, 4, 0}, false},
        {"cone of 90", 2, 10.0f, 90.0f, {0, 4, 0}, false},
        {"NaN cone", 2, 10.0f, kNaN, {0, 4, 0}, false},
        {"NaN position", 1, 10.0f, 30.0f, {kNaN, 4, 0}, false},
    };
    for (const Case& c : cases) {
        // One world for each case, so the selection holds either this light or nothing.
        ECS::World one;
        const Entity entity = AddLightTo(one, c.type, c.position, 1.0f);
        one.GetComponent<ECS::LightComponent>(entity)->range = c.range;
        one.GetComponent<ECS::LightComponent>(entity)->outerConeAngle = c.outer;
        // Pointing straight down.
        one.GetComponent<ECS::TransformComponent>(entity)->rotation =
            Math::Quaternion::FromAxisAngle({1.0f, 0.0f, 0.0f}, -1.5707963f);
        ECS::SceneGather gather;
        gather.Gather(one, false);
        const ECS::ShadowLightSelection chosen = ECS::SelectShadowLights(gather.Lights(), &camera);
        EXPECT_EQ(chosen.points.size() + chosen.spots.size(), c.mapped ? 1u : 0u) << c.what;
        if (c.type == 2 && c.mapped) {
            ASSERT_EQ(chosen.spots.size(), 1u);
            // Turning -90 degrees about x takes -z to -y, so a spot with no rotation shines along
            // -z and this one points straight down.
            EXPECT_NEAR(chosen.spots[0].direction.y, -1.0f, 1e-5f);
            EXPECT_FLOAT_EQ(chosen.spots[0].outerConeAngle, 30.0f);
        }
        // Whatever is chosen gives only finite matrices.
        Renderer::ShadowDataSSBO data;
        // Runs for the rejected lights too: an empty selection must still leave finite matrices in
        // the unused slots.
        ECS::FillShadowData(chosen, data);
        for (const Math::Matrix4& m : data.pointFaceViewProj) {
            for (float v : m.m) {
                ASSERT_TRUE(std::isfinite(v)) << c.what;
            }
        }
        for (const Math::Matrix4& m : data.spotViewProj) {
            for (float v : m.m) {
                ASSERT_TRUE(std::isfinite(v)) << c.what;
            }
        }
    }
}

// Builds the selection by hand and checks both of its consumers against it, first the shadow
// matrices and then the order of the lighting record.
TEST_F(LocalShadowSelectionTest, ShadowDataAndLightingAgreeOnEverySlot)
{
    ECS::ShadowLightSelection chosen;
    chosen.points.push_back({1, {5.0f, 1.0f, 0.0f}, 8.0f, 2.0f});
    chosen.points.push_back({2, {-3.0f, 1.0f, 0.0f}, 6.0f, 1.0f});
    chosen.spots.push_back({3, {0.0f, 4.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 40.0f, 9.0f, 1.0f});

    Renderer::ShadowDataSSBO data;
    ECS::FillShadowData(chosen, data);
    EXPECT_EQ(data.pointShadowCountSSBO, 2);
    EXPECT_EQ(data.spotShadowCountSSBO, 1);
    EXPECT_FLOAT_EQ(data.pointLightParams[1].x, -3.0f);
    // The w component carries the light's range next to its position.
    EXPECT_FLOAT_EQ(data.pointLightParams[1].w, 6.0f);
    // The matrices lie in runs of six per light, so light 1's face 4 is at 1 x 6 + 4 = 10, and 2 x
    // 6 = 12 is the first slot past the two lights in use.
    const Math::Matrix4 face = Renderer::PointLightShadowMap::ComputeFaceMatrix({-3.0f, 1.0f, 0.0f}, 6.0f, 4);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(data.pointFaceViewProj[1 * 6 + 4].m[i], face.m[i]);
        // Slots past the count hold identity.
        EXPECT_EQ(data.pointFaceViewProj[2 * 6].m[i], Math::Matrix4::Identity().m[i]);
        EXPECT_EQ(data.spotViewProj[1].m[i], Math::Matrix4::Identity().m[i]);
    }

    // The lighting record lists the lights in entity order; slot i must become shadowed light i.
    Renderer::LightingUBO lighting{};
    // The ranges written here (0, 1, 2) do not match the selection's 8 and 6, so the lights can be
    // paired only by position.
    auto point = [&](uint32_t i, const Math::Vector3& p) {
        lighting.pointLights[i].position[0] = p.x;
        lighting.pointLights[i].position[1] = p.y;
        lighting.pointLights[i].position[2] = p.z;
        lighting.pointLights[i].range = static_cast<float>(i);
    };
    point(0, {9.0f, 9.0f, 9.0f});
    point(1, {-3.0f, 1.0f, 0.0f});
    point(2, {5.0f, 1.0f, 0.0f});
    lighting.pointLightCount = 3;
    // With the zeroed x and z this is (0, 4, 0), the position of the selected spot, which is what
    // lets the two be paired.
    lighting.spotLights[0].position[1] = 4.0f;
    lighting.spotLightCount = 1;
    // The record starts with x = 9, -3, 5 and the selection asks for 5, then -3. The result is 5,
    // -3, 9 with a shadowed count of 2, so the shader's index into the lights is also the index
    // into the maps.
    ECS::OrderShadowedLights(chosen, lighting);
    EXPECT_EQ(lighting.pointShadowCount, 2);
    EXPECT_EQ(lighting.spotShadowCount, 1);
    EXPECT_FLOAT_EQ(lighting.pointLights[0].position[0], 5.0f);
    EXPECT_FLOAT_EQ(lighting.pointLights[1].position[0], -3.0f);
    EXPECT_FLOAT_EQ(lighting.pointLights[2].position[0], 9.0f) << "the unshadowed light moves behind them";

    // A shadowed light the record does not hold ends the shadowed run: no light samples another's map.
    lighting.pointLightCount = 1;
    point(0, {-3.0f, 1.0f, 0.0f});
    ECS::OrderShadowedLights(chosen, lighting);
    // The record now holds only the selection's second light. Slot 0 belongs to the first, at x =
    // 5, which is absent, so the run ends at once. Counting the light at x = -3 as shadowed would
    // make it read map 0, drawn for another light.
    EXPECT_EQ(lighting.pointShadowCount, 0);
}

} // namespace
