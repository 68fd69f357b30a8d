/*
 * Tests how vegetation volumes become the push-constant data their shaders read. Each test fills a
 * volume component and a transform, has a Make function write the push struct, and then checks the
 * fields. The functions return false for a volume that should not be drawn, so the successful
 * cases assert the result before reading the struct. Offset checks tie the struct layouts to the
 * byte positions the shaders expect.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "Effects/VegetationRenderers.h"

using namespace Orvek;

// Had the transform's scale been applied, the 10s on the diagonal would be 50s.
TEST(GrassPush, CarriesTheVolumeAsAScaledTranslationAndItsBladeSettings)
{
    ECS::GrassVolumeComponent grass; // half extents (10, 0, 10), 5000 blades
    ECS::TransformComponent transform;
    transform.position = {1.0f, 2.0f, 3.0f};
    transform.scale = {5.0f, 5.0f, 5.0f}; // neither scale nor rotation is used
    Effects::GrassPush push;
    ASSERT_TRUE(Effects::MakeGrassPush(grass, transform, push));
    // Column by column: the x and z half extents stretch the ground axes, y keeps unit length, and
    // the position fills elements 12 to 14.
    const float model[16] = {10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 10, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(push.model[i], model[i]) << i;
    }
    EXPECT_EQ(push.density, 5000u);
    EXPECT_FLOAT_EQ(push.tipColor[1], grass.tipColor.y);
    EXPECT_FLOAT_EQ(push.height, grass.bladeHeight);
    EXPECT_FLOAT_EQ(push.width, grass.bladeWidth);
    EXPECT_FLOAT_EQ(push.windSwayStrength, grass.windSwayStrength);
    // The shaders read these members by their byte offsets in the push block.
    EXPECT_EQ(offsetof(Effects::GrassPush, tipColor), 80u);
    EXPECT_EQ(offsetof(Effects::GrassPush, height), 96u);
    EXPECT_EQ(offsetof(Effects::GrassPush, density), 108u);
    EXPECT_EQ(offsetof(Effects::GrassPush, windSwayStrength), 112u);
}

// Half extents must be positive and finite on both ground axes, and the position must be finite.
TEST(GrassPush, VolumesWithoutAreaDrawNothingAndDensityIsCapped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float hx, hz, px;
        bool drawn;
    };
    const Case cases[] = {{1, 1, 0, true},    {0, 1, 0, false},
                          {1, -1, 0, false},  {nan, 1, 0, false},
                          {1, 1, nan, false}, {1, std::numeric_limits<float>::infinity(), 0, false}};
    for (const Case& c : cases) {
        ECS::GrassVolumeComponent grass;
        // The vertical extent is zero in every case, the drawn one included, so only x and z
        // decide.
        grass.halfExtents = {c.hx, 0.0f, c.hz};
        ECS::TransformComponent transform;
        transform.position.x = c.px;
        Effects::GrassPush push;
        EXPECT_EQ(Effects::MakeGrassPush(grass, transform, push), c.drawn) << c.hx << " " << c.hz << " " << c.px;
    }
    ECS::GrassVolumeComponent dense;
    // Beyond the signed 32-bit range, so a signed conversion on the way to the cap would show up
    // here.
    dense.density = 4000000000u;
    Effects::GrassPush push;
    ASSERT_TRUE(Effects::MakeGrassPush(dense, ECS::TransformComponent{}, push));
    EXPECT_EQ(push.density, Effects::kMaxPlantsPerVolume);
}

// The summer tip is the base times 1.3 per channel: 0.35 becomes 0.455. An evergreen uses its own
// base and tip colors instead.
TEST(TreePush, SeasonalTreesWearTheirSummerCanopyWithALighterTip)
{
    ECS::TreeVolumeComponent tree;
    tree.summerCanopyColor = {0.1f, 0.35f, 0.08f};
    tree.canopyBaseColor = {0.5f, 0.5f, 0.5f};
    tree.canopyTipColor = {0.7f, 0.7f, 0.7f};
    Effects::TreePush push;
    ASSERT_TRUE(Effects::MakeTreePush(tree, ECS::TransformComponent{}, push));
    EXPECT_FLOAT_EQ(push.canopyBaseR, 0.1f);
    EXPECT_FLOAT_EQ(push.canopyBaseG, 0.35f);
    EXPECT_FLOAT_EQ(push.canopyBaseB, 0.08f);
    EXPECT_NEAR(push.canopyTipColor[0], 0.13f, 1e-6f);
    EXPECT_NEAR(push.canopyTipColor[1], 0.455f, 1e-6f);
    EXPECT_NEAR(push.canopyTipColor[2], 0.104f, 1e-6f);
    EXPECT_FLOAT_EQ(push.seasonFactor, 1.0f);
    // The same push is filled again, so the evergreen colors must replace the summer ones left by
    // the first call.
    tree.treeType = static_cast<uint8_t>(ECS::TreeType::Evergreen);
    ASSERT_TRUE(Effects::MakeTreePush(tree, ECS::TransformComponent{}, push));
    EXPECT_FLOAT_EQ(push.canopyBaseG, 0.5f);
    EXPECT_FLOAT_EQ(push.canopyTipColor[1], 0.7f);
    // The tree shaders read these by their byte offsets in the push block.
    EXPECT_EQ(offsetof(Effects::TreePush, canopyBaseR), 104u);
    EXPECT_EQ(offsetof(Effects::TreePush, windSwayStrength), 112u);
    EXPECT_EQ(offsetof(Effects::TreePush, seasonFactor), 124u);
}

// Shrubs share the grass push struct, and a negative extent rejects them in the same way.
TEST(ShrubPush, CarriesTheShrubSettingsInTheGrassSlots)
{
    ECS::ShrubVolumeComponent shrub;
    shrub.density = 7;
    Effects::GrassPush push;
    ASSERT_TRUE(Effects::MakeShrubPush(shrub, ECS::TransformComponent{}, push));
    EXPECT_FLOAT_EQ(push.height, shrub.shrubHeight);
    EXPECT_FLOAT_EQ(push.heightVariance, shrub.heightVariance);
    EXPECT_FLOAT_EQ(push.width, shrub.width);
    EXPECT_EQ(push.density, 7u);
    shrub.halfExtents.x = -1.0f;
    EXPECT_FALSE(Effects::MakeShrubPush(shrub, ECS::TransformComponent{}, push));
}
