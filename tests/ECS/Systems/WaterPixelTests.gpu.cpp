/*
 * Draws water entities through a top-down GPU scene and judges them by the pixels read back. Each
 * test sets up one entity, calls DrawAndCapture, then samples colours with At or compares the
 * captured bytes, so a draw has to come before each sample. Two of the tests draw again after a
 * change and compare the new frame with the older one; the volume test compares water with the
 * background it covers. They end by requiring that no new validation errors appeared.
 */
#include <gtest/gtest.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Math/Quaternion.h"
#include "Simulation/InteractiveWaterSystem.h"
#include "Simulation/Water3DSurface.h"
#include "Support/PixelColour.h"

using namespace Orvek;
using Simulation::InteractiveWaterSystem;
using Testing::Entity;
using Testing::Rgb;

namespace {

constexpr float kHalfPi = 1.5707963f;

/// Water turned to face the top-down camera (its up is the view's +z), lit head-on.
class WaterPixelTest : public Testing::TopDownSceneTest {
protected:
    void SetUp() override
    {
        TopDownSceneTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked about here before the scene is used.
        if (HasFatalFailure()) {
            return;
        }
        AddLight(0, {0.0f, 0.0f, 5.0f});
    }

    Entity AddFacingEntity()
    {
        const Entity entity = world->CreateEntity();
        ECS::TransformComponent transform;
        // A quarter turn about +x carries +y onto +z, which points the water's surface at the
        // camera.
        transform.rotation = Math::Quaternion::FromAxisAngle({1.0f, 0.0f, 0.0f}, kHalfPi);
        world->AddComponent(entity, transform);
        return entity;
    }
};

} // namespace

TEST_F(WaterPixelTest, APoolWhoseHeightsChangeDrawsItsNewMesh)
{
    const Entity entity = AddFacingEntity();
    Effects::InteractiveWaterComponent water;
    water.gridResolution = 16;
    water.gridSize = 6.0f;
    water.edgeFoam = false;
    water.foamThreshold = 100.0f; // colour by depth alone
    InteractiveWaterSystem::InitializeGrid(water);
    world->AddComponent(entity, water);
    world->AddComponent(entity, InteractiveWaterSystem::BuildMesh(water));
    world->AddComponent(entity, ECS::MaterialComponent{});
    DrawAndCapture();
    const Rgb shallow = At(0.0f, 0.0f);
    EXPECT_GT(shallow.b, shallow.r + 40) << shallow;

    // The heights reach the deep colour; the simulation rewrites the vertices of the mesh it has.
    auto* pool = world->GetComponent<Effects::InteractiveWaterComponent>(entity);
    // The element count stays as it was, so the heights still fit the grid the mesh was built
    // from.
    pool->heights.assign(pool->heights.size(), 2.5f);
    InteractiveWaterSystem::WriteMesh(*pool, *world->GetComponent<ECS::MeshComponent>(entity));
    DrawAndCapture();
    const Rgb deep = At(0.0f, 0.0f);
    // Sum adds the channels, so the drop has to exceed 60 over all of them together.
    EXPECT_LT(deep.Sum() + 60, shallow.Sum()) << deep << " after " << shallow;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(WaterPixelTest, AVolumeWhoseEntityHadAMeshDrawsItsSurfaceInstead)
{
    const Entity entity = AddFacingEntity();
    // With a material already there, the water's material replaces it without a component being added.
    world->AddComponent(entity, Testing::Box(0.2f, 0.2f, 0.2f));
    world->AddComponent(entity, ECS::MaterialComponent{});
    DrawAndCapture();
    // x = 4 lies outside the small box but inside the volume added below, whose half extent along
    // x is 5.
    const Rgb background = At(4.0f, 0.0f);

    ECS::WaterVolumeComponent volume;
    volume.halfExtents = {5.0f, 1.0f, 2.0f};
    volume.waterColor = {0.1f, 0.3f, 0.9f};
    volume.opacity = 1.0f;
    world->AddComponent(entity, volume);
    DrawAndCapture();
    ASSERT_TRUE(world->GetComponent<ECS::WaterVolumeComponent>(entity)->meshCreated);
    // 20 x 20 cells with two triangles each make 800.
    EXPECT_EQ(recorder->frameStats.triangles, 800u) << "the 20 x 20 grid, not the box";
    const Rgb water = At(4.0f, 0.0f);
    EXPECT_GT(water.b, background.b + 40) << water << " over " << background;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(WaterPixelTest, ASheetsWavesMoveBetweenFrames)
{
    const Entity entity = AddFacingEntity();
    ECS::Water3DComponent lake;
    lake.width = 12.0f;
    lake.depth = 12.0f;
    lake.tileSize = 0.5f;
    lake.waveHeight = 2.0f;
    lake.waveFrequency = 1.5f;
    world->AddComponent(entity, lake);
    DrawAndCapture(); // the render system builds the sheet
    ASSERT_TRUE(world->GetComponent<ECS::Water3DComponent>(entity)->meshCreated);
    // This frame starts with the sheet already built, so the later difference can't come from its
    // creation.
    DrawAndCapture();
    const std::vector<uint8_t> before = pixels;

    Simulation::Water3DSurface surface;
    // The parameters come from the stored component, so the surface animates the same waves the
    // entity was given.
    surface.SetParams(*world->GetComponent<ECS::Water3DComponent>(entity));
    surface.AdvanceTime(1.3f);
    surface.Animate(world.get(), entity);
    DrawAndCapture();
    EXPECT_NE(pixels, before) << "the waves' new normals are drawn";
    EXPECT_EQ(NewValidationErrors(), 0u);
}
