/*
 * Steers a FreeFlyCamera with scripted keyboard, mouse and gamepad state and checks the
 * RenderCamera it moves. A test edits input.device and then calls Frame, which polls Input before
 * updating the controller, so the edit takes effect in that same frame. Distances are worked out
 * from a starting speed of 5 units per second.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Math/Quaternion.h"
#include "Platform/Input.h"
#include "Renderer/FreeFlyCamera.h"
#include "Renderer/RenderCamera.h"
#include "Support/ScriptedInputDevice.h"

namespace {

using Orvek::Input;
using Orvek::Math::Vector3;
using Orvek::Renderer::FreeFlyCamera;
using Orvek::Renderer::RenderCamera;

constexpr int kW = 87, kD = 68, kLeftShift = 340;

class FreeFlyCameraTest : public ::testing::Test {
protected:
    FreeFlyCameraTest()
    {
        camera.SetPerspective(45.0f, 1.7777778f, 0.1f, 1000.0f);
        camera.SetPosition({0.0f, 2.5f, 7.0f});
    }
    void Frame(float dt)
    {
        Input::Update();
        fly.Update(dt);
    }
    // Triggers rest at -1, not 0: with trigger = (axis + 1) / 2, an axis at 0 would read as half
    // pressed and move the camera vertically.
    void ConnectPad()
    {
        input.device.present[0] = true;
        input.device.pads[0].axes[4] = -1.0f;
        input.device.pads[0].axes[5] = -1.0f;
    }
    float Travelled(const Vector3& from) const { return (camera.GetPosition() - from).Length(); }

    Orvek::Testing::ScopedScriptedInput input;
    RenderCamera camera;
    // Declared after camera because it keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    FreeFlyCamera fly{&camera};
};

TEST_F(FreeFlyCameraTest, StartsFromTheCamerasOrientation)
{
    EXPECT_NEAR(fly.GetYaw(), 0.0f, 1e-4f); // the identity orientation looks along -Z
    EXPECT_NEAR(fly.GetPitch(), 0.0f, 1e-4f);

    camera.SetLookAt({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    fly.SyncFromCamera();
    EXPECT_NEAR(fly.GetYaw(), 90.0f, 1e-3f);
    camera.SetLookAt({0, 0, 0}, {0, 1, -1}, {0, 1, 0});
    fly.SyncFromCamera();
    EXPECT_NEAR(fly.GetPitch(), 45.0f, 1e-3f);
}

// W and D added without normalising would cover 5 * 0.5 * sqrt(2), about 3.54 units, instead of
// 2.5.
TEST_F(FreeFlyCameraTest, DiagonalMovesAtTheSpeedOfOneKey)
{
    const Vector3 start = camera.GetPosition();
    input.device.keys = {kW, kD};
    Frame(0.5f);
    EXPECT_NEAR(Travelled(start), 5.0f * 0.5f, 1e-4f);
    const Vector3 moved = camera.GetPosition() - start;
    EXPECT_NEAR(moved.x, -moved.z, 1e-4f); // forward is -Z, right is +X
}

TEST_F(FreeFlyCameraTest, ShiftAndStickPressMultiplySpeed)
{
    ConnectPad();
    input.device.keys = {kW, kLeftShift};
    input.device.pads[0].buttons[9] = true;
    const Vector3 start = camera.GetPosition();
    Frame(0.1f);
    // The two boosts stack to a factor of 6.25, so 0.1 s covers 3.125 units.
    EXPECT_NEAR(Travelled(start), 5.0f * 6.25f * 0.1f, 1e-3f);
}

TEST_F(FreeFlyCameraTest, TriggersMoveVerticallyOnlyAboveTheirThreshold)
{
    ConnectPad();
    // Inverts the dead-zone rescaling so that Input reports the wanted trigger value. For 0.1,
    // scaled is -0.8, and its magnitude is squeezed into the range from kDeadZone to 1 before the
    // sign returns. The threshold lies between 0.1 and 0.2.
    const auto rawFor = [](float trigger) {
        const float scaled = trigger * 2.0f - 1.0f; // trigger = (axis + 1) / 2
        const float magnitude = std::fabs(scaled) * (1.0f - Input::kDeadZone) + Input::kDeadZone;
        return scaled < 0.0f ? -magnitude : magnitude;
    };
    input.device.pads[0].axes[5] = rawFor(0.1f);
    Vector3 start = camera.GetPosition();
    Frame(1.0f);
    EXPECT_NEAR(Travelled(start), 0.0f, 1e-4f);
    input.device.pads[0].axes[5] = rawFor(0.2f);
    start = camera.GetPosition();
    Frame(1.0f);
    EXPECT_GT(camera.GetPosition().y, start.y);
}

TEST_F(FreeFlyCameraTest, ScrollScalesSpeedWithinItsLimits)
{
    for (int i = 0; i < 10; ++i) {
        Input::ScrollCallback(nullptr, 0.0, 1.0);
        // A zero time step lets the scroll change the speed without moving the camera.
        Frame(0.0f);
    }
    EXPECT_NEAR(fly.GetMoveSpeed(), 5.0f * std::pow(1.1f, 10.0f), 1e-3f);
    for (int i = 0; i < 200; ++i) {
        Input::ScrollCallback(nullptr, 0.0, 5.0);
        Frame(0.0f);
    }
    EXPECT_FLOAT_EQ(fly.GetMoveSpeed(), 100.0f);
    Input::ScrollCallback(nullptr, 0.0, -100.0);
    Frame(0.0f);
    EXPECT_FLOAT_EQ(fly.GetMoveSpeed(), 0.1f);
}

TEST_F(FreeFlyCameraTest, MouseLookClampsPitchAndKeepsTheViewSteadyOnGrab)
{
    // The camera is turned without SyncFromCamera, so the controller's own yaw is out of date
    // here. Without the re-read on grab, the view would jump back to the old direction.
    camera.SetLookAt(camera.GetPosition(), camera.GetPosition() + Vector3{1, 0, 0}, {0, 1, 0});
    input.device.buttons = {1};
    Frame(0.016f); // grabbing re-reads the camera's own direction
    EXPECT_NEAR(fly.GetYaw(), 90.0f, 1e-3f);
    EXPECT_TRUE(fly.IsLooking());
    for (int i = 0; i < 20; ++i) {
        input.device.cursor.y += 500.0f; // mouse down lowers the pitch
        Frame(0.016f);
    }
    // Stopping at -89 keeps the view direction from becoming parallel to the up vector; forward.y
    // is then about -0.9998.
    EXPECT_FLOAT_EQ(fly.GetPitch(), -89.0f);
    EXPECT_LT(camera.GetForward().y, -0.99f);
    input.device.buttons.clear();
    Frame(0.016f);
    EXPECT_FALSE(fly.IsLooking());
}

TEST_F(FreeFlyCameraTest, DisabledControllerLeavesTheCameraAlone)
{
    fly.SetEnabled(false);
    input.device.keys = {kW};
    const Vector3 start = camera.GetPosition();
    Frame(1.0f);
    EXPECT_NEAR(Travelled(start), 0.0f, 1e-6f);
}

} // namespace
