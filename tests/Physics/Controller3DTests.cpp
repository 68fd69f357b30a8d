/*
 * Runs the walking, surface and vehicle controllers through whole frames of scripted input and
 * checks the positions, component state and camera view that come out. A test spawns an entity
 * with a controller, sets keys, buttons or cursor, runs Frame, which polls the input before it
 * updates the system, and reads the components back from the World. Key presses and mouse movement
 * exist only as differences between two polls, so some tests need a frame before or between the
 * inputs they check. The camera is an entity of the same World, so a test that clears the World
 * between cases has to add it again before the next frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "Physics/ControllerTestWorld.h"

namespace Orvek::Physics::ControllerTest {
namespace {

using ECS::FirstPersonController;
using ECS::SurfaceAlignedController;
using ECS::ThirdPersonController;
using ECS::VehicleController;

constexpr float kPi = 3.14159265f;

/// Without a 3D back-end the plane y = 0 is the ground; a camera entity takes the controllers' view.
class Controller3DTest : public ControllerTestWorld {
protected:
    // The base constructor has already given the system its World, so the camera can be created
    // and handed over here.
    Controller3DTest() { AddCamera(); }

    /// The scene's camera (again, after a World::Clear).
    void AddCamera()
    {
        camera = world.CreateEntity();
        world.AddComponent(camera, ECS::TransformComponent{});
        world.AddComponent(camera, ECS::CameraComponent{});
        system.SetCameraEntity(camera);
    }

    Vector3 CameraPosition() { return TransformOf(camera).position; }
    // The camera looks along its local -z, so rotating that axis gives the view direction in world
    // space.
    Vector3 CameraForward() { return TransformOf(camera).rotation.Rotate({0.0f, 0.0f, -1.0f}); }
    // Only shifts the device's cursor; the controller sees the movement at the poll of the next
    // Frame.
    void MoveMouse(float dx) { input.device.cursor.x += dx; }

    // Names a destroyed entity after World::Clear until AddCamera runs again.
    Entity camera;
};

TEST_F(Controller3DTest, ThirdPersonCameraSitsOverTheRightShoulder)
{
    const Entity hero = Spawn(ThirdPersonController{}, {0, 0, 0});
    Frame();
    // With a pitch of 20 degrees and a distance of 5 the eye stands at y = 1.710 + 2 = 3.710 and z
    // = 4.698.
    const float pitch = 20.0f * kPi / 180.0f;
    const Vector3 eye = CameraPosition();
    EXPECT_NEAR(eye.x, 1.5f, 1e-4f);
    EXPECT_NEAR(eye.y, std::sin(pitch) * 5.0f + 2.0f, 1e-4f);
    EXPECT_NEAR(eye.z, std::cos(pitch) * 5.0f, 1e-4f);
    // The view passes 0.45 right of the character at its half height.
    const Vector3 f = CameraForward();
    // Solves eye.z + f.z * t = 0, the point where the view ray crosses the plane z = 0 through the
    // character. The ray goes from x = 1.5 to 0.45 over 4.698 of depth, so it leans a little to
    // the left.
    const float t = (0.0f - eye.z) / f.z;
    EXPECT_NEAR(eye.x + f.x * t, 0.45f, 1e-3f);
    EXPECT_NEAR(eye.y + f.y * t, 1.0f, 1e-3f);

    // Walking forward goes where the view looks, not along the plain yaw.
    Frames(30, {kKeyW});
    const Vector3 p = TransformOf(hero).position;
    // Checked before the ratio below, which means little while p.z is close to zero. The expected
    // slope is 1.05 / 4.698, about 0.22, from the view taken before the walk.
    EXPECT_LT(p.z, -0.5f);
    EXPECT_NEAR(p.x / p.z, f.x / f.z, 0.05f);
}

TEST_F(Controller3DTest, ThirdPersonMouseRightTurnsTheViewRight)
{
    const Entity hero = Spawn(ThirdPersonController{}, {0, 0, 0});
    input.device.buttons = {1}; // the right button holds the look
    // This frame takes in the button and the starting cursor, so the next poll sees a movement of
    // exactly 200 with the look already held.
    Frame();
    MoveMouse(200.0f);
    Frame();
    // 200 units turn the view by 30 degrees, 0.15 a unit, and a turn to the right lowers the yaw.
    // The shoulder view starts about 12.6 degrees left of -z, so some 17.4 degrees to the right
    // remain; with the downward tilt that makes x about 0.26, hence the bound of 0.2 below.
    EXPECT_FLOAT_EQ(Of<ThirdPersonController>(hero).cameraYaw, -30.0f);
    EXPECT_GT(CameraForward().x, 0.2f) << "the view turned towards +x";
    input.device.buttons = {};
    Frames(30, {kKeyW});
    EXPECT_GT(TransformOf(hero).position.x, 0.3f) << "forward follows the view";
}

TEST_F(Controller3DTest, ThirdPersonScrollZoomStaysInItsBounds)
{
    const Entity hero = Spawn(ThirdPersonController{}, {0, 0, 0});
    struct Case {
        double scroll;
        float distance;
    };
    // The cases build on each other because the hero is kept. One unit of scroll is 0.5 of
    // distance: 5 - 0.5 = 4.5, then 4.5 - 5 is held at 2, then 2 + 50 is held at 15. Reordering
    // them changes the expected values.
    for (const Case c : {Case{1.0, 4.5f}, Case{10.0, 2.0f}, Case{-100.0, 15.0f}}) {
        Input::ScrollCallback(nullptr, 0.0, c.scroll);
        Frame();
        EXPECT_FLOAT_EQ(Of<ThirdPersonController>(hero).cameraDistance, c.distance) << "scroll " << c.scroll;
    }
}

TEST_F(Controller3DTest, ThirdPersonJumpRisesAndLandsOnThePlane)
{
    const Entity hero = Spawn(ThirdPersonController{}, {0, 0, 0});
    Frame();
    Frame({kKeySpace});
    // A reference, so the checks after the 60 frames read the state at landing and not a copy from
    // the start of the jump.
    const auto& c = Of<ThirdPersonController>(hero);
    EXPECT_GT(c.velocity.y, 0.0f) << "the first frame of a jump keeps rising";
    EXPECT_FALSE(c.isGrounded);
    EXPECT_GT(TransformOf(hero).position.y, 0.0f);
    Frames(60);
    EXPECT_TRUE(c.isGrounded);
    EXPECT_FLOAT_EQ(TransformOf(hero).position.y, 0.0f);
}

TEST_F(Controller3DTest, FallbackLinesAppearAtMostFifteenTimes)
{
    Spawn(ThirdPersonController{}, {0, 0, 0});
    ::testing::internal::CaptureStdout();
    // Twenty frames are more than the limit of fifteen, so a line printed once a frame would show
    // up as a failure. The second run must print none, which shows that the count carries on
    // between frames.
    Frames(20);
    const std::string first = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    Frames(20);
    const std::string second = ::testing::internal::GetCapturedStdout();
    std::size_t lines = 0;
    // Searching from at + 1 steps past the match just counted; searching from at would find it
    // forever.
    for (std::size_t at = first.find("[FALLBACK]"); at != std::string::npos; at = first.find("[FALLBACK]", at + 1)) {
        ++lines;
    }
    EXPECT_LE(lines, 15u);
    EXPECT_EQ(second.find("[FALLBACK]"), std::string::npos);
}

TEST_F(Controller3DTest, SprintSpendsTheLastStaminaAndStops)
{
    const Entity hero = Spawn(ThirdPersonController{}, {0, 0, 0});
    ECS::ResourceComponent stamina;
    stamina.currentValue = 1.0f;
    // Starts above zero so that the reset by the last sprint frame can be seen.
    stamina.regenTimer = 5.0f;
    world.AddComponent(hero, stamina);
    // 15 a second at dt 0.0173 costs 0.2595 a frame: three frames leave 0.2215, too little for a fourth.
    Frames(3, {kKeyW, kKeyShift}, 0.0173f);
    EXPECT_TRUE(Of<ThirdPersonController>(hero).isSprinting);
    // The fourth frame asks for 0.2595 with 0.2215 left: the rest is taken, the value stops at 0
    // and the sprint ends. At 1/60 s the cost would be 0.25 and four frames would use up 1.0
    // exactly, with no remainder to test.
    Frame({kKeyW, kKeyShift}, 0.0173f);
    const auto& left = Of<ECS::ResourceComponent>(hero);
    EXPECT_FALSE(Of<ThirdPersonController>(hero).isSprinting);
    EXPECT_FLOAT_EQ(left.currentValue, 0.0f);
    EXPECT_TRUE(left.isDepleted);
    EXPECT_FLOAT_EQ(left.regenTimer, 0.0f);
}

class DungeonTest : public Controller3DTest {
protected:
    Entity Crawler(float yaw)
    {
        FirstPersonController c;
        c.gridMovement = true;
        c.dungeonCrawlerMode = true;
        c.gridMoveSpeed = 100.0f; // a step takes one frame
        c.yaw = yaw;
        return Spawn(c, {0, 0, 0});
    }

    // Places a thin column centred on the given point, 0.2 to each side in x and z, so it covers
    // only a small part of a one-unit step.
    void Wall(const Vector3& at, bool trigger = false)
    {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = at;
        world.AddComponent(e, transform);
        ECS::BoxColliderComponent box;
        box.size = {0.4f, 3.0f, 0.4f};
        box.isTrigger = trigger;
        world.AddComponent(e, box);
    }
};

TEST_F(DungeonTest, StepsAreBlockedBySolidBoxesOnTheWay)
{
    struct Case {
        const char* what;
        Vector3 wall;
        bool trigger;
        Vector3 after;
    };
    // The midway wall spans z from -0.7 to -0.3 and holds neither the start at 0 nor the target at
    // -1, so only a test along the way finds it. Its height of 20 shows that y plays no part in
    // blocking.
    const Case cases[] = {
        {"open corridor", {5.0f, 0.0f, 5.0f}, false, {0.0f, 0.0f, -1.0f}},
        {"wall in the next cell", {0.0f, 0.0f, -1.0f}, false, {0.0f, 0.0f, 0.0f}},
        {"wall at the edge midway", {0.0f, 20.0f, -0.5f}, false, {0.0f, 0.0f, 0.0f}},
        {"trigger box", {0.0f, 0.0f, -1.0f}, true, {0.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.Clear();
        AddCamera();
        const Entity hero = Crawler(0.0f);
        Wall(c.wall, c.trigger);
        Frame({kKeyW});
        // Two frames without keys let a step finish and would show a second one that was not asked
        // for.
        Frames(2);
        const Vector3 p = TransformOf(hero).position;
        EXPECT_NEAR(p.x, c.after.x, 1e-5f);
        EXPECT_NEAR(p.z, c.after.z, 1e-5f);
    }
}

TEST_F(DungeonTest, OneSnapTurnPerPressAndALeftPressLooksLeft)
{
    const Entity hero = Crawler(0.0f);
    Frames(5, {kKeyA});
    EXPECT_FLOAT_EQ(Of<FirstPersonController>(hero).yaw, 90.0f) << "held: one turn";
    const Vector3 look = CameraForward();
    EXPECT_NEAR(look.x, -1.0f, 1e-4f) << "a left turn from -z looks along -x";
    // The empty frame releases the key; without it the next one would count as still held and not
    // turn.
    Frame();
    Frame({kKeyA});
    Frame();
    Frame({kKeyA});
    EXPECT_FLOAT_EQ(Of<FirstPersonController>(hero).yaw, 270.0f);
    Frame();
    Frame({kKeyA});
    // 270 + 90 gives 360, which wraps to 0.
    EXPECT_FLOAT_EQ(Of<FirstPersonController>(hero).yaw, 0.0f) << "kept in [0, 360)";
}

TEST_F(Controller3DTest, SprintFieldOfViewIsGivenBackWhenEffectsGoOff)
{
    const Entity hero = Spawn(FirstPersonController{}, {0, 0, 0});
    Frames(30, {kKeyW, kKeyShift});
    EXPECT_FLOAT_EQ(Of<FirstPersonController>(hero).sprintFOVOffset, 10.0f);
    EXPECT_FLOAT_EQ(Of<ECS::CameraComponent>(camera).fieldOfView, 70.0f);
    ControllerMotionOptions options;
    options.reducedMotion = true;
    system.SetMotionOptions(options);
    // The sprint keys stay held, so only the option can remove the effect. Both values are checked
    // because clearing the offset alone would leave the camera at 70 instead of its own 60.
    Frame({kKeyW, kKeyShift});
    EXPECT_FLOAT_EQ(Of<FirstPersonController>(hero).sprintFOVOffset, 0.0f);
    EXPECT_FLOAT_EQ(Of<ECS::CameraComponent>(camera).fieldOfView, 60.0f);
}

TEST_F(Controller3DTest, AJumpThatCostsTooMuchIsRefusedAndCostsNothing)
{
    const Entity hero = Spawn(FirstPersonController{}, {0, 0, 0});
    ECS::ResourceComponent stamina;
    stamina.currentValue = 10.0f; // jumpCost 20
    world.AddComponent(hero, stamina);
    // Settles the hero on the ground first, so that the cost and not being in the air is what
    // refuses the jump.
    Frame();
    Frame({kKeySpace});
    EXPECT_TRUE(Of<FirstPersonController>(hero).isGrounded);
    EXPECT_FLOAT_EQ(Of<FirstPersonController>(hero).velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(Of<ECS::ResourceComponent>(hero).currentValue, 10.0f);
}

using VehicleTest = Controller3DTest;

TEST_F(VehicleTest, SpeedFollowsThrottleBrakeAndReverse)
{
    struct Case {
        const char* what;
        float speed;
        // An initializer_list does not own its elements. They live as long as the cases array
        // here, so a Case copied out of this scope would have dangling keys.
        std::initializer_list<int> keys;
        float expected;
        bool braking;
        bool reversing;
    };
    // In 0.1 s the throttle adds 15 * 0.1 = 1.5, the brake takes 25 * 0.1 = 2.5, reverse gives
    // half the throttle, 0.75, and the engine brake takes 5 * 0.1 = 0.5.
    const float dt = 0.1f;
    const Case cases[] = {
        {"throttle from rest", 0.0f, {kKeyW}, 1.5f, false, false},
        {"throttle while rolling back brakes", -5.0f, {kKeyW}, -2.5f, true, false},
        {"back while rolling forward brakes", 10.0f, {kKeyS}, 7.5f, true, false},
        {"back from rest reverses at half rate", 0.0f, {kKeyS}, -0.75f, false, true},
        {"no throttle: engine brake", 10.0f, {}, 9.5f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.Clear();
        AddCamera();
        VehicleController car;
        car.currentSpeed = c.speed;
        const Entity e = Spawn(car, {0, 0, 0});
        Frame(c.keys, dt);
        const auto& after = Of<VehicleController>(e);
        EXPECT_NEAR(after.currentSpeed, c.expected, 1e-4f);
        EXPECT_EQ(after.isBraking, c.braking);
        EXPECT_EQ(after.isReversing, c.reversing);
    }
}

TEST_F(VehicleTest, RevolutionsDriftAndSteering)
{
    VehicleController car;
    car.currentSpeed = -10.0f; // full reverse speed
    Entity e = Spawn(car, {0, 0, 0});
    Frame({kKeyS});
    EXPECT_FLOAT_EQ(Of<VehicleController>(e).engineRpm, 2000.0f);
    world.Clear();
    AddCamera();

    e = Spawn(VehicleController{}, {0, 0, 0});
    Frame();
    EXPECT_FLOAT_EQ(Of<VehicleController>(e).engineRpm, 800.0f);

    // A sideways slide keeps 0.1 of itself per 1/60 s, so 0.1^60 after a second.
    Of<VehicleController>(e).velocity = {-4.0f, 0.0f, 0.0f};
    Frame();
    EXPECT_NEAR(Of<VehicleController>(e).lateral.x, -0.4f, 1e-5f);
    EXPECT_FALSE(Of<VehicleController>(e).isDrifting);
    Of<VehicleController>(e).velocity = {-4.0f, 0.0f, 0.0f};
    // One long step must decay like sixty short ones: 4 * 0.1^60 is below what a float can hold,
    // so it ends at 0. A loss simply proportional to dt would overshoot and throw the car to the
    // other side.
    Frame({}, 1.0f);
    EXPECT_NEAR(Of<VehicleController>(e).lateral.x, 0.0f, 1e-30f);

    // A right turn at speed swings the car towards +x.
    Of<VehicleController>(e).currentSpeed = 20.0f;
    Frames(30, {kKeyW, kKeyD});
    EXPECT_GT(TransformOf(e).position.x, 1.0f);
    EXPECT_LT(TransformOf(e).position.z, -3.0f);
}

TEST_F(VehicleTest, ATopSpeedOfZeroMovesNothing)
{
    VehicleController car;
    // With top speed and wheelbase both zero, any unguarded division by them would put NaN or
    // infinity into the pose or the camera.
    car.maxSpeed = 0.0f;
    car.wheelBase = 0.0f;
    const Entity e = Spawn(car, {1, 0, 2});
    Frames(10, {kKeyW, kKeyD});
    // The extra parentheses keep the preprocessor from splitting the braces at their commas into
    // more macro arguments.
    EXPECT_EQ(TransformOf(e).position, (Vector3{1, 0, 2}));
    EXPECT_TRUE(std::isfinite(CameraPosition().x));
}

TEST_F(Controller3DTest, SurfaceWalkerIsHeldOnItsPlanet)
{
    const Entity planet = world.CreateEntity();
    ECS::TransformComponent at;
    at.position = {0.0f, -20.0f, 0.0f};
    world.AddComponent(planet, at);
    ECS::GravityZoneComponent zone;
    zone.shape = ECS::GravityZoneShape::Sphere;
    zone.mode = ECS::GravityZoneMode::TowardsCentre;
    zone.halfExtents = {25.0f, 25.0f, 25.0f}; // surface radius 10
    world.AddComponent(planet, zone);
    // Start 0.5 outside the surface on the planet's +x side.
    const Entity hero = Spawn(SurfaceAlignedController{}, {10.5f, -20.0f, 0.0f});
    Frames(60);
    const Vector3 p = TransformOf(hero).position;
    // Up is +x here, so height is measured as distance from the centre and not as y.
    EXPECT_NEAR((p - at.position).Length(), 10.0f, 1e-3f);
    EXPECT_TRUE(Of<SurfaceAlignedController>(hero).isGrounded);
    EXPECT_NEAR(Of<SurfaceAlignedController>(hero).surfaceUp.x, 1.0f, 1e-3f);
    // Up is +x and the camera sits behind along +z, so its right is -y: a right press walks that way.
    Frames(10, {kKeyD});
    EXPECT_LT(TransformOf(hero).position.y, -20.1f);
    EXPECT_NEAR((TransformOf(hero).position - at.position).Length(), 10.0f, 1e-3f);
    // Moving away from the centre is not held.
    Of<SurfaceAlignedController>(hero).velocity = {30.0f, 0.0f, 0.0f};
    // Without this the walker would still count as standing. An outward speed of 30 lifts it about
    // 0.5 in one frame, and the ground must not pull it back.
    Of<SurfaceAlignedController>(hero).isGrounded = false;
    Frame();
    EXPECT_FALSE(Of<SurfaceAlignedController>(hero).isGrounded);
}

} // namespace
} // namespace Orvek::Physics::ControllerTest
