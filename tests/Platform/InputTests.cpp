/*
 * Drives the static Input class with a scripted device in place of real hardware. A test changes
 * the device's fields, calls Input::Update to take one sample, then reads the state; edges and
 * deltas come from comparing that sample with the one before. Since Input's state is shared by the
 * whole process, the fixture resets it around each test, and tests that capture the mouse release
 * it themselves.
 */
#include <gtest/gtest.h>

#include <set>

#include "Platform/Input.h"
#include "Platform/InputDevice.h"

namespace {

using Orvek::Input;

/// Hardware whose state the test scripts between polls.
class ScriptedDevice final : public Orvek::IInputDevice {
public:
    std::set<int> keys;
    std::set<int> buttons;
    Orvek::Math::Vector2 cursor{};
    bool present[4] = {};
    // Separate from present, so that a pad can be connected while reading its state fails.
    bool readable[4] = {true, true, true, true};
    Orvek::GamepadState pads[4];
    int captureCalls = 0;

    bool IsKeyHeld(int key) override { return keys.count(key) > 0; }
    bool IsMouseButtonHeld(int button) override { return buttons.count(button) > 0; }
    Orvek::Math::Vector2 GetCursorPosition() override { return cursor; }
    // The slot indexes the array unchecked, so Input may ask only for slots 0 to 3.
    bool IsGamepadPresent(int slot) override { return present[slot]; }
    bool ReadGamepad(int slot, Orvek::GamepadState& outState) override
    {
        // On failure outState is left unwritten, so the caller has to decide what the pad's state
        // is.
        if (!readable[slot]) {
            return false;
        }
        outState = pads[slot];
        return true;
    }
    void SetCursorCaptured(bool) override { ++captureCalls; }
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what earlier tests left in the static state before this device is attached.
        Input::ResetAll();
        Input::SetDevice(&device);
        Input::Update(); // settles the first sample
    }
    void TearDown() override
    {
        // The device is a member of the fixture and dies with it, so it must be detached here or
        // Input would be left pointing at a dead object.
        Input::SetDevice(nullptr);
        Input::ResetAll();
    }

    ScriptedDevice device;
};

constexpr int kKeyW = 87;

TEST_F(InputTest, KeyEdgesFollowThePolls)
{
    struct Step {
        bool held;
        bool down;
        bool pressed;
        bool released;
    } steps[] = {
        {true, true, true, false},   // goes down
        {true, true, false, false},  // stays down
        {false, false, false, true}, // let go
        {false, false, false, false},
    };
    // The rows depend on their order, since each one is judged against the poll before it: held
    // twice in a row is pressed only the first time.
    for (const Step& step : steps) {
        if (step.held) {
            device.keys.insert(kKeyW);
        } else {
            device.keys.erase(kKeyW);
        }
        Input::Update();
        EXPECT_EQ(Input::IsKeyDown(kKeyW), step.down);
        EXPECT_EQ(Input::IsKeyPressed(kKeyW), step.pressed);
        EXPECT_EQ(Input::IsKeyReleased(kKeyW), step.released);
    }
}

TEST_F(InputTest, KeysOutsideThePolledRangeStayUp)
{
    for (int key = 0; key < 512; ++key) {
        device.keys.insert(key);
    }
    Input::Update();
    // The device reports 20, 31, 349 and 511 as held, yet they stay up because only 32 to 348 are
    // polled. The values -1 and 512 check that a lookup outside the range answers false.
    for (int key : {-1, 20, 31, 349, 511, 512}) {
        EXPECT_FALSE(Input::IsKeyDown(key)) << key;
        EXPECT_FALSE(Input::IsKeyPressed(key)) << key;
    }
    EXPECT_TRUE(Input::IsKeyDown(32));
    EXPECT_TRUE(Input::IsKeyDown(348));
}

TEST_F(InputTest, MouseButtonsAndDelta)
{
    device.buttons.insert(1);
    device.cursor = {10.0f, 20.0f};
    Input::Update();
    EXPECT_TRUE(Input::IsMouseButtonPressed(1));
    EXPECT_FALSE(Input::IsMouseButtonDown(8));
    EXPECT_FALSE(Input::IsMouseButtonDown(-1));
    // SetUp sampled the cursor at the origin, so the first delta equals the position.
    EXPECT_EQ(Input::GetMouseDelta(), Orvek::Math::Vector2(10.0f, 20.0f));
    EXPECT_EQ(Input::GetMousePosition(), Orvek::Math::Vector2(10.0f, 20.0f));

    device.buttons.clear();
    device.cursor = {15.0f, 18.0f};
    Input::Update();
    EXPECT_TRUE(Input::IsMouseButtonReleased(1));
    // New position less old: 15 - 10 = 5 and 18 - 20 = -2.
    EXPECT_EQ(Input::GetMouseDelta(), Orvek::Math::Vector2(5.0f, -2.0f));
}

TEST_F(InputTest, FirstDeltaAfterCaptureAndResetIsZero)
{
    device.cursor = {100.0f, 100.0f};
    Input::SetMouseCaptured(true);
    EXPECT_TRUE(Input::IsMouseCaptured());
    EXPECT_EQ(device.captureCalls, 1);
    // The cursor went from the origin to (100, 100), but the first sample after a capture only
    // sets a new starting point, so the jump does not show as movement.
    Input::Update();
    EXPECT_EQ(Input::GetMouseDelta(), Orvek::Math::Vector2(0.0f, 0.0f));

    device.cursor = {300.0f, 50.0f};
    Input::ResetAll();
    Input::Update();
    EXPECT_EQ(Input::GetMouseDelta(), Orvek::Math::Vector2(0.0f, 0.0f));
    EXPECT_TRUE(Input::IsMouseCaptured()); // a reset does not release the capture
    // Capture survives ResetAll, so TearDown would not undo it and later tests would start
    // captured.
    Input::SetMouseCaptured(false);
}

TEST_F(InputTest, ScrollOffsetsLastOneFrame)
{
    // Offsets add up between polls: two events of 1 read as 2 after the next Update, and the
    // Update after that clears them.
    Input::ScrollCallback(nullptr, 0.0, 1.0);
    Input::ScrollCallback(nullptr, 0.0, 1.0);
    Input::Update();
    EXPECT_EQ(Input::GetScrollDelta(), Orvek::Math::Vector2(0.0f, 2.0f));
    Input::Update();
    EXPECT_EQ(Input::GetScrollDelta(), Orvek::Math::Vector2(0.0f, 0.0f));
}

TEST_F(InputTest, FocusLossReleasesEverythingAtOnce)
{
    device.keys.insert(kKeyW);
    device.buttons.insert(0);
    device.present[0] = true;
    device.pads[0].buttons[0] = true;
    device.pads[0].axes[0] = 1.0f;
    Input::Update();
    ASSERT_TRUE(Input::IsKeyDown(kKeyW));

    // Both the current and the previous sample must be cleared: if the previous one stayed, the
    // key would count as released here and would not count as pressed at the next poll.
    Input::ResetAll();
    EXPECT_FALSE(Input::IsKeyDown(kKeyW));
    EXPECT_FALSE(Input::IsKeyReleased(kKeyW)); // not released either, until the next poll
    EXPECT_FALSE(Input::IsMouseButtonDown(0));
    EXPECT_FALSE(Input::IsGamepadButtonDown(0, 0));
    EXPECT_FLOAT_EQ(Input::GetGamepadAxis(0, 0), 0.0f);
    EXPECT_TRUE(Input::IsGamepadConnected(0)); // connection is kept

    // Still held at the next poll: it goes down again as a fresh press.
    Input::Update();
    EXPECT_TRUE(Input::IsKeyPressed(kKeyW));
}

TEST_F(InputTest, GamepadAxesTakeTheDeadZone)
{
    device.present[1] = true;
    struct {
        float raw;
        float expected;
    } cases[] = {{0.1f, 0.0f}, {0.15f, 0.0f}, {-0.1f, 0.0f}, {0.5f, 0.35f / 0.85f}, {-1.0f, -1.0f}, {1.0f, 1.0f}};
    // Values up to 0.15 read as zero and the rest is stretched to reach 1, keeping its sign: 0.5
    // gives (0.5 - 0.15) / 0.85, about 0.412.
    for (const auto& c : cases) {
        device.pads[1].axes[2] = c.raw;
        Input::Update();
        EXPECT_NEAR(Input::GetGamepadAxis(2, 1), c.expected, 1e-5f) << c.raw;
    }
    // The axis comes first and the slot second, so these ask for axis 6, slot 4 and axis -1; each
    // reads as zero.
    EXPECT_FLOAT_EQ(Input::GetGamepadAxis(6, 1), 0.0f);
    EXPECT_FLOAT_EQ(Input::GetGamepadAxis(2, 4), 0.0f);
    EXPECT_FLOAT_EQ(Input::GetGamepadAxis(-1, 1), 0.0f);
}

TEST_F(InputTest, SticksHaveARadialDeadZone)
{
    device.present[0] = true;
    struct {
        float x;
        float y;
        float expectedX;
        float expectedY;
    } cases[] = {
        {0.2f, 0.2f, 0.0f, 0.0f}, // each axis passes, their length does not
        {1.0f, 1.0f, 0.70710677f, 0.70710677f},
        {0.5f, 0.0f, 0.3080f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
    };
    // Two dead zones apply in turn, first per axis and then on the stick's length. For (0.5, 0)
    // the axis step gives 0.412 and the length step (0.412 - 0.15) / 0.85 = 0.308. For (0.2, 0.2)
    // each axis becomes 0.059, a length of 0.083, which is below 0.15. Lengths above 1 are cut to
    // 1, so a full diagonal gives 0.707 on each axis.
    for (const auto& c : cases) {
        device.pads[0].axes[0] = c.x;
        device.pads[0].axes[1] = c.y;
        device.pads[0].axes[2] = c.x;
        device.pads[0].axes[3] = c.y;
        Input::Update();
        const Orvek::Math::Vector2 left = Input::GetGamepadLeftStick(0);
        const Orvek::Math::Vector2 right = Input::GetGamepadRightStick(0);
        EXPECT_NEAR(left.x, c.expectedX, 1e-3f) << c.x << "," << c.y;
        EXPECT_NEAR(left.y, c.expectedY, 1e-3f) << c.x << "," << c.y;
        EXPECT_EQ(left, right);
    }
}

TEST_F(InputTest, TriggersRunFromZeroToOne)
{
    device.present[0] = true;
    struct {
        float raw;
        float expected;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.5f}, {0.1f, 0.5f}, {1.0f, 1.0f}};
    // The axis runs from -1 to 1 and is mapped by (value + 1) / 2 after the dead zone, so 0.1
    // first becomes 0 and then reads as 0.5.
    for (const auto& c : cases) {
        device.pads[0].axes[4] = c.raw;
        device.pads[0].axes[5] = c.raw;
        Input::Update();
        EXPECT_NEAR(Input::GetGamepadLeftTrigger(0), c.expected, 1e-6f) << c.raw;
        EXPECT_NEAR(Input::GetGamepadRightTrigger(0), c.expected, 1e-6f) << c.raw;
    }
    // Not connected and out of range read the middle of the axis.
    EXPECT_FLOAT_EQ(Input::GetGamepadLeftTrigger(3), 0.5f);
    EXPECT_FLOAT_EQ(Input::GetGamepadLeftTrigger(4), 0.5f);
}

TEST_F(InputTest, UnpluggedGamepadReleasesItsButtons)
{
    device.present[2] = true;
    device.pads[2].buttons[7] = true;
    Input::Update();
    EXPECT_TRUE(Input::IsGamepadConnected(2));
    EXPECT_TRUE(Input::IsGamepadButtonPressed(7, 2));
    EXPECT_FALSE(Input::IsGamepadButtonDown(15, 2));

    // An unreadable state keeps last frame's buttons.
    device.readable[2] = false;
    Input::Update();
    // The button stays down but is no longer pressed, since this sample equals the one before it.
    EXPECT_TRUE(Input::IsGamepadButtonDown(7, 2));
    EXPECT_FALSE(Input::IsGamepadButtonPressed(7, 2));

    device.present[2] = false;
    Input::Update();
    EXPECT_FALSE(Input::IsGamepadConnected(2));
    // Unplugging must clear the buttons, or the one last seen held would stay down for good.
    for (int button = 0; button < Input::kGamepadButtonCount; ++button) {
        EXPECT_FALSE(Input::IsGamepadButtonDown(button, 2));
        EXPECT_FALSE(Input::IsGamepadButtonPressed(button, 2));
    }
}

TEST(InputUnboundTest, WithoutADeviceOnlyEdgesAge)
{
    // This test does not use the fixture, so it detaches the device and clears the shared state
    // itself.
    Input::SetDevice(nullptr);
    Input::ResetAll();
    Input::Update();
    EXPECT_FALSE(Input::IsKeyDown(kKeyW));
    EXPECT_FALSE(Input::IsGamepadConnected(0));
    Input::SetMouseCaptured(true); // remembered even without a window
    EXPECT_TRUE(Input::IsMouseCaptured());
    Input::SetMouseCaptured(false);
}

} // namespace
