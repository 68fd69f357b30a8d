#include <gtest/gtest.h>

#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Simulation/FlowerSystem.h"
#include "Support/PixelColour.h"

// A jelly box pulled towards the cursor is drawn in its stretched shape: the flower system moves its vertices and
// the render system uploads them again.
namespace Orvek::Testing {
namespace {

class JellyPixelTest : public TopDownSceneTest {};

TEST_F(JellyPixelTest, APulledJellyBoxCoversPixelsItDidNotAtRest)
{
    const ECS::Entity jelly = AddMesh(Box(0.5f, 0.5f, 0.5f), {0.0f, 0.0f, 0.0f});
    world->GetComponent<ECS::MaterialComponent>(jelly)->baseColor = {0.2f, 0.5f, 0.9f};
    world->AddComponent(jelly, ECS::JellyMeshComponent{});
    world->AddComponent(jelly, ECS::GrabbableComponent{});
    ECS::FlowerSystem flowers;
    flowers.SetWorld(world.get());
    flowers.SetEnabled(true);
    flowers.Update(1.0f / 60.0f);
    DrawAndCapture();
    // Just right of the box's edge at rest; the stretch limit of 0.3 lets the right face reach past it.
    const Math::Vector3 beside{0.65f, 0.0f, 0.0f};
    const Rgb before = PixelAt(beside);
    const Rgb inside = PixelAt({0.0f, 0.0f, 0.0f});
    EXPECT_GT(inside.b, inside.r + 40) << inside;

    auto* grabbable = world->GetComponent<ECS::GrabbableComponent>(jelly);
    grabbable->isGrabbed = true;
    grabbable->grabTarget = {5.0f, 0.0f, 0.0f};
    for (int i = 0; i < 30; ++i) {
        flowers.Update(1.0f / 60.0f);
    }
    ASSERT_TRUE(world->GetComponent<ECS::JellyMeshComponent>(jelly)->meshDirty);
    DrawAndCapture();
    const Rgb after = PixelAt(beside);
    EXPECT_FALSE(world->GetComponent<ECS::JellyMeshComponent>(jelly)->meshDirty) << "the upload clears it";
    EXPECT_GT(after.b, before.b + 40) << "before " << before << ", after " << after;
}

} // namespace
} // namespace Orvek::Testing
