/*
 * Draws grass, shrub and tree volumes and counts how many sampled ground points turn green.
 * AddGrass supplies a still, evenly coloured patch that tests then adjust, and GreenPoints
 * projects a small grid of world points into the captured image. Counts inside a volume need only
 * reach a minimum, since gaps between plants are normal, while counts outside must be exactly
 * zero. Further checks cover the density cap and the index counts of the plant meshes.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ECS/Components/TerrainComponents.h"
#include "ECS/Systems/Passes/EffectsPass.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Effects/VegetationRenderers.h"
#include "Support/LogCapture.h"

using namespace Orvek;
using Testing::Entity;

namespace {

/// Grass seen from above and in front, on nothing: every pixel that is not grass is the clear colour.
class GrassPixelTest : public Testing::CapturedSceneTest {
protected:
    void BeforeInitialize() override
    {
        camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
        camera.SetLookAt({0.0f, 5.0f, 7.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        system->SetCamera(&camera);
    }

    // No height variance and no sway, so the blades stay within the sampled square from run to
    // run. Base and tip share one green, so one colour test fits a blade at any height. The
    // reference is to the component stored in the world, which lets a caller change the volume
    // before it is drawn.
    ECS::GrassVolumeComponent& AddGrass(const Math::Vector3& position, float halfSize)
    {
        const Entity entity = world->CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world->AddComponent(entity, transform);
        ECS::GrassVolumeComponent grass;
        grass.halfExtents = {halfSize, 0.0f, halfSize};
        grass.density = 20000;
        grass.bladeHeight = 0.4f;
        grass.bladeHeightVariance = 0.0f;
        grass.bladeWidth = 0.15f;
        grass.baseColor = {0.1f, 0.8f, 0.1f};
        grass.tipColor = {0.1f, 0.8f, 0.1f};
        grass.windSwayStrength = 0.0f;
        world->AddComponent(entity, grass);
        return *world->GetComponent<ECS::GrassVolumeComponent>(entity);
    }

    /// Of a 5 x 5 grid of points on the ground square around (x, z) of half size h, how many show grass.
    int GreenPoints(float x, float z, float h)
    {
        int green = 0;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) {
                // The five steps map 0 to 4 onto -1, -0.5, 0, 0.5 and 1, so around x = 0 with h =
                // 1.2 the samples run from -1.2 to 1.2.
                const float wx = x + h * (static_cast<float>(i) / 2.0f - 1.0f);
                const float wz = z + h * (static_cast<float>(j) / 2.0f - 1.0f);
                // The point sits slightly above the ground, where a blade of height 0.4 is still
                // near its root.
                const Testing::Rgb c = PixelAt({wx, 0.05f, wz});
                // Green must be bright enough and also lead red and blue by 40, so that a grey or
                // white pixel does not count.
                green += c.g > 60 && c.g > c.r + 40 && c.g > c.b + 40 ? 1 : 0;
            }
        }
        return green;
    }
};

} // namespace

TEST_F(GrassPixelTest, BladesColourOnlyTheirVolumeAndTheBuiltInLightShowsThemWithoutASun)
{
    // No mesh and no light: the frame carries no directional light, and no ambient either, so without the
    // shaders' built-in light the blades would be black.
    world->DestroyEntity(system->GetDefaultMeshEntity());
    recorder->settings.ambientIntensity = 0.0f;
    AddGrass({0.0f, 0.0f, 0.0f}, 1.5f);
    DrawAndCapture();
    // The sampled square stops at 1.2, short of the volume's edge at 1.5, where the blades may
    // thin out. Up to 5 of the 25 points may fall in gaps.
    EXPECT_GE(GreenPoints(0.0f, 0.0f, 1.2f), 20);
    // These samples cover x from -4.3 to -2.7, well clear of the edge at -1.5.
    EXPECT_EQ(GreenPoints(-3.5f, 0.0f, 0.8f), 0);
    EXPECT_EQ(GreenPoints(3.5f, 0.0f, 0.8f), 0);
    EXPECT_EQ(GreenPoints(0.0f, -3.5f, 0.8f), 0);
    ASSERT_NE(system->FindPass<ECS::EffectsPass>(), nullptr);
    EXPECT_NE(system->FindPass<ECS::EffectsPass>()->GetGrassRenderer(), nullptr);
}

TEST_F(GrassPixelTest, AVolumeWithoutAreaOrHiddenDrawsNothingAndAHugeDensityIsCappedOnce)
{
    ECS::GrassVolumeComponent& flat = AddGrass({-3.5f, 0.0f, 0.0f}, 1.0f);
    flat.halfExtents.x = 0.0f;
    ECS::GrassVolumeComponent& broken = AddGrass({3.5f, 0.0f, 0.0f}, 1.0f);
    // A NaN extent fails every ordered comparison, so a plain test for "zero or less" would let it
    // through.
    broken.halfExtents.z = std::numeric_limits<float>::quiet_NaN();
    const Entity hidden = world->CreateEntity();
    {
        // Braces keep the name transform local to this block; the volume itself has default
        // settings, and only the visible flag keeps it from drawing.
        ECS::TransformComponent transform;
        transform.visible = false;
        world->AddComponent(hidden, transform);
        world->AddComponent(hidden, ECS::GrassVolumeComponent{});
    }
    AddGrass({0.0f, 0.0f, 0.0f}, 1.0f).density = 50000000;
    Testing::LogCapture log;
    DrawAndCapture();
    // The second frame is there for the log: the cap applies again, but its warning must still be
    // counted once.
    DrawAndCapture();
    EXPECT_EQ(GreenPoints(-3.5f, 0.0f, 0.8f), 0);
    EXPECT_EQ(GreenPoints(3.5f, 0.0f, 0.8f), 0);
    EXPECT_GE(GreenPoints(0.0f, 0.0f, 0.8f), 20);
    EXPECT_EQ(log.Count("GrassRenderer: a volume's 50000000 plants are drawn as 100000"), 1u);
}

TEST_F(GrassPixelTest, ShrubsAndTreesDrawInsideTheirVolumesWithTheirColours)
{
    const Entity shrubs = world->CreateEntity();
    ECS::TransformComponent left;
    left.position = {-2.5f, 0.0f, 0.0f};
    world->AddComponent(shrubs, left);
    ECS::ShrubVolumeComponent shrub;
    // Height 0 as for the grass: the plants are spread over an area of 2 x 2 units, and only x and
    // z need an extent.
    shrub.halfExtents = {1.0f, 0.0f, 1.0f};
    shrub.density = 400;
    shrub.baseColor = {0.1f, 0.8f, 0.1f};
    shrub.tipColor = {0.1f, 0.8f, 0.1f};
    shrub.windSwayStrength = 0.0f;
    world->AddComponent(shrubs, shrub);
    const Entity trees = world->CreateEntity();
    ECS::TransformComponent right;
    right.position = {2.5f, 0.0f, 0.0f};
    world->AddComponent(trees, right);
    ECS::TreeVolumeComponent tree;
    tree.halfExtents = {1.0f, 0.0f, 1.0f};
    tree.density = 60;
    tree.treeType = static_cast<uint8_t>(ECS::TreeType::Evergreen);
    tree.trunkHeight = 0.3f; // short trunks: the canopy comes down to the ground points sampled
    tree.canopyOffset = 0.3f;
    tree.canopyBaseColor = {0.1f, 0.8f, 0.1f};
    tree.canopyTipColor = {0.1f, 0.8f, 0.1f};
    tree.windSwayStrength = 0.0f;
    world->AddComponent(trees, tree);
    DrawAndCapture();
    EXPECT_GE(GreenPoints(-2.5f, 0.0f, 0.6f), 15);
    // The bar is lower than for the shrubs because there are 60 trees against 400 shrubs, so more
    // ground shows between them.
    EXPECT_GE(GreenPoints(2.5f, 0.0f, 0.6f), 10);
    EXPECT_EQ(GreenPoints(0.0f, 2.5f, 0.5f), 0); // between and in front of them: nothing
    ASSERT_NE(system->FindPass<ECS::EffectsPass>(), nullptr);
    EXPECT_NE(system->FindPass<ECS::EffectsPass>()->GetShrubRenderer(), nullptr);
    EXPECT_NE(system->FindPass<ECS::EffectsPass>()->GetTreeRenderer(), nullptr);
    EXPECT_EQ(system->FindPass<ECS::EffectsPass>()->GetTreeRenderer()->IndexCount(), 30u);
    EXPECT_EQ(system->FindPass<ECS::EffectsPass>()->GetShrubRenderer()->IndexCount(), 18u);
}
