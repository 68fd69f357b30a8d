/*
 * Checks which cameras of a world become split-screen views. Views come from active cameras,
 * highest priority first and at most four; there are none for a lone camera or when every active
 * camera fills the screen.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "SplitScreenViewports.h"

namespace {

using namespace Orvek;

// The viewport is given in fractions of the screen, so {0.5, 0, 0.5, 1} is the right half.
struct CameraSetup {
    float x, y, width, height;
    int32_t priority;
    bool active = true;
};

// The returned entities keep the order of the setups, so a test can name a camera by its index.
std::vector<ECS::Entity> AddCameras(ECS::World& world, const std::vector<CameraSetup>& setups)
{
    std::vector<ECS::Entity> entities;
    for (const CameraSetup& setup : setups) {
        const ECS::Entity entity = world.CreateEntity();
        ECS::CameraComponent camera;
        camera.viewportX = setup.x;
        camera.viewportY = setup.y;
        camera.viewportWidth = setup.width;
        camera.viewportHeight = setup.height;
        camera.priority = setup.priority;
        camera.isActive = setup.active;
        world.AddComponent(entity, camera);
        entities.push_back(entity);
    }
    return entities;
}

TEST(SplitScreenViewportsTest, OneRecordPerActiveCameraInPriorityOrder)
{
    ECS::World world;
    // Priorities 1, 5 and 3 must come back as cameras 1, 2 and 0. The last one fills the screen
    // and still gets a record, because the others are split.
    const auto cameras = AddCameras(world, {{0.0f, 0.0f, 0.5f, 1.0f, 1}, {0.5f, 0.0f, 0.5f, 1.0f, 5}, {0, 0, 1, 1, 3}});
    const auto records = CollectSplitScreenViewports(world);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].cameraEntity, cameras[1]);
    EXPECT_FLOAT_EQ(records[0].x, 0.5f);
    EXPECT_EQ(records[1].cameraEntity, cameras[2]);
    EXPECT_FLOAT_EQ(records[1].width, 1.0f);
    EXPECT_EQ(records[2].cameraEntity, cameras[0]);
    EXPECT_FLOAT_EQ(records[2].width, 0.5f);
}

TEST(SplitScreenViewportsTest, SingleViewCases)
{
    struct Case {
        const char* name;
        std::vector<CameraSetup> cameras;
        size_t records;
    };
    const Case cases[] = {
        {"no camera", {}, 0},
        {"one split camera", {{0.0f, 0.0f, 0.5f, 1.0f, 0}}, 0},
        {"two full-screen cameras", {{0, 0, 1, 1, 0}, {0, 0, 1, 1, 1}}, 0},
        {"a split camera that is not active", {{0, 0, 1, 1, 0}, {0.0f, 0.0f, 0.5f, 1.0f, 1, false}}, 0},
        {"five split cameras keep four",
         {{0, 0, 0.5f, 0.5f, 0},
          {0.5f, 0, 0.5f, 0.5f, 0},
          {0, 0.5f, 0.5f, 0.5f, 0},
          {0.5f, 0.5f, 0.5f, 0.5f, 0},
          {0, 0, 0.2f, 0.2f, 0}},
         4},
    };
    for (const Case& c : cases) {
        // A new world for each row keeps the cameras of earlier rows out of the count.
        ECS::World world;
        AddCameras(world, c.cameras);
        EXPECT_EQ(CollectSplitScreenViewports(world).size(), c.records) << c.name;
    }
}

} // namespace
