/*
 * Loads a sample scene from disk into the test world, finds one crate by name, and simulates until
 * it should lie at rest on the ground.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ECS/Components/IdentityComponents.h"
#include "PhysicsTestWorld.h"
#include "Scene/SceneSerializer.h"

namespace Orvek::Physics::Test {
namespace {

namespace fs = std::filesystem;

using SampleScenePhysicsTest = PhysicsTestWorld;

// The shipped sample must keep a crate that drops onto its ground, or the player shows nothing moving.
TEST_F(SampleScenePhysicsTest, CourtyardCrateDropsOntoTheGround)
{
    // The path climbs two folders from the fixtures folder; a trailing slash in the macro would
    // use up one of the two parent_path calls.
    const fs::path scenePath =
        fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "samples" / "game" / "scenes" / "courtyard.json";
    std::ifstream file(scenePath);
    ASSERT_TRUE(file.is_open()) << scenePath;
    std::stringstream text;
    text << file.rdbuf();

    Scene::SceneSerializer serializer(&world);
    const Scene::SceneLoadResult result = serializer.LoadFromString(text.str(), true);
    ASSERT_TRUE(result.success) << result.error;
    Entity crate = ECS::kNullEntity;
    for (const Entity e : result.createdEntities) {
        const auto* name = world.GetComponent<ECS::NameComponent>(e);
        if (name != nullptr && name->name == "Red Crate") {
            crate = e;
        }
    }
    ASSERT_NE(crate, ECS::kNullEntity);
    // Starting above 1 and ending at 0.55 or lower proves a real fall of at least 0.45.
    const float startY = PositionOf(crate).y;
    ASSERT_GT(startY, 1.0f);

    // 240 steps of 1/60 s give the crate four simulated seconds to fall and settle.
    Steps(240);
    EXPECT_NEAR(PositionOf(crate).y, 0.5f, 0.05f);
    EXPECT_TRUE(RigidbodyOf(crate)->isGrounded);
}

} // namespace
} // namespace Orvek::Physics::Test
