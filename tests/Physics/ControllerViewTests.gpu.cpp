#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ECS/Components/ControllerComponents.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Physics/ControllerSystem.h"
#include "Support/ScriptedInputDevice.h"

// The view the walking controllers give the render camera, drawn off screen: walking forward keeps the landmark
// ahead in the middle, and moving the mouse right brings the landmark on the right towards the middle.
namespace {

using namespace Orvek;
using ECS::Entity;
using Math::Vector3;

constexpr int kKeyW = 87;

/// The mean column of the pixels of one colour, as a fraction of the width; negative when none shows.
struct Centroids {
    float red = -1.0f;
    float green = -1.0f;
};

class ControllerViewTest : public Testing::SceneRenderTest {
protected:
    void SetUp() override
    {
        SceneRenderTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        controllers.SetWorld(world.get());
        controllers.SetRenderCamera(&camera);
        controllers.SetEnabled(true);
    }

    /// A tall glowing pillar reaching well below the ground plane, so a view tilted down still crosses it.
    void Pillar(const Vector3& at, const Vector3& colour)
    {
        const Entity entity = AddMesh(Testing::Box(1.0f, 12.0f, 1.0f), at);
        auto* material = world->GetComponent<ECS::MaterialComponent>(entity);
        material->baseColor = colour;
        material->emissiveColor = colour;
        material->emissiveStrength = 1.0f;
    }

    void Walk(float seconds, std::initializer_list<int> keys)
    {
        for (int frame = 0; frame < static_cast<int>(seconds * 60.0f); ++frame) {
            input.device.keys = keys;
            Input::Update();
            controllers.Update(1.0f / 60.0f);
        }
    }

    /// Moves the cursor right by dx with the look button held, over one frame.
    void LookRight(float dx, int button)
    {
        input.device.buttons = {button};
        Input::Update();
        controllers.Update(1.0f / 60.0f);
        input.device.cursor.x += dx;
        Input::Update();
        controllers.Update(1.0f / 60.0f);
        input.device.buttons = {};
    }

    Centroids Draw()
    {
        Centroids result;
        EXPECT_TRUE(renderer->BeginFrameVulkan());
        world->Update(0.0f);
        renderer->RequestFrameCapture();
        renderer->EndFrame();
        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<uint8_t> pixels = renderer->TakeCapturedFrame(width, height);
        EXPECT_FALSE(pixels.empty()) << "the swapchain cannot be read back";
        double redSum = 0.0, greenSum = 0.0;
        std::size_t reds = 0, greens = 0;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
                const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
                if (r > g + 80 && r > b + 80) {
                    redSum += x;
                    ++reds;
                } else if (g > r + 80 && g > b + 80) {
                    greenSum += x;
                    ++greens;
                }
            }
        }
        if (reds > 20) {
            result.red = static_cast<float>(redSum / reds / width);
        }
        if (greens > 20) {
            result.green = static_cast<float>(greenSum / greens / width);
        }
        return result;
    }

    Testing::ScopedScriptedInput input;
    Physics::ControllerSystem controllers;
};

TEST_F(ControllerViewTest, ThirdPersonWalksTowardsTheViewAndTurnsRightWithTheMouse)
{
    const Entity hero = world->CreateEntity();
    world->AddComponent(hero, ECS::TransformComponent{});
    world->AddComponent(hero, ECS::ThirdPersonController{});
    // The shoulder view looks along (-1.05, -4.70) on the ground: red straight ahead along it, green 30 degrees
    // to its right.
    const float ahead = std::atan2(-1.05f, -4.698f);
    const float right = ahead - 30.0f * 3.14159265f / 180.0f;
    Pillar({14.0f * std::sin(ahead), 0.0f, 14.0f * std::cos(ahead)}, {1.0f, 0.0f, 0.0f});
    Pillar({14.0f * std::sin(right), 0.0f, 14.0f * std::cos(right)}, {0.0f, 1.0f, 0.0f});

    Walk(0.5f, {kKeyW});
    const Centroids walked = Draw();
    EXPECT_NEAR(walked.red, 0.5f, 0.1f) << "the landmark ahead stays in the middle";
    EXPECT_GT(walked.green, 0.6f) << "the one on the right is on the right";

    LookRight(100.0f, 1); // right mouse button
    const Centroids turned = Draw();
    ASSERT_GE(turned.green, 0.0f);
    EXPECT_LT(std::fabs(turned.green - 0.5f), std::fabs(walked.green - 0.5f)) << "the right landmark nears the middle";
    EXPECT_LT(turned.red, walked.red) << "the one ahead slides left";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ControllerViewTest, FirstPersonWalksTowardsTheViewAndTurnsRightWithTheMouse)
{
    const Entity hero = world->CreateEntity();
    world->AddComponent(hero, ECS::TransformComponent{});
    world->AddComponent(hero, ECS::FirstPersonController{});
    Pillar({0.0f, 0.0f, -20.0f}, {1.0f, 0.0f, 0.0f});
    Pillar({9.0f, 0.0f, -20.0f}, {0.0f, 1.0f, 0.0f});

    Walk(0.5f, {kKeyW});
    const Centroids walked = Draw();
    EXPECT_NEAR(walked.red, 0.5f, 0.05f) << "the landmark ahead stays in the middle";
    EXPECT_GT(walked.green, 0.6f);
    EXPECT_LT(world->GetComponent<ECS::TransformComponent>(hero)->position.z, -0.5f) << "it walked forward";

    LookRight(8.0f, 0); // left mouse button; 2 degrees a unit
    const Centroids turned = Draw();
    ASSERT_GE(turned.green, 0.0f);
    EXPECT_LT(std::fabs(turned.green - 0.5f), std::fabs(walked.green - 0.5f)) << "the right landmark nears the middle";
    EXPECT_LT(turned.red, walked.red);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

} // namespace
