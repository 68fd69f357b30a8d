/*
 * Drives the 2D character controllers through fake input devices and checks how they move. Keys
 * and pad axes are set on the device, a frame lets the system read them and update the controller,
 * and the test reads the velocity, flags and transform back. The platformer tests that need ground
 * call Use2DPhysics and build a static floor; the others run without a 2D back-end. Frames are
 * 1/60 second long, and many expected values rest on that.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "Input/InputActionMap.h"
#include "Physics/ControllerMotion.h"
#include "Physics/ControllerTestWorld.h"

namespace Orvek::Physics::ControllerTest {
namespace {

using ECS::Platformer2DController;
using ECS::TopDown2DController;

// From 5 towards -5 a step of 4 gives 1, and a step of 10 lands on -5 exactly.
TEST(ControllerMotionTest, ApproachNeverOvershoots)
{
    struct Case {
        float current, target, step, expected;
    };
    const Case cases[] = {
        {0.0f, 10.0f, 3.0f, 3.0f},   {0.0f, 10.0f, 30.0f, 10.0f}, {5.0f, -5.0f, 4.0f, 1.0f},
        {5.0f, -5.0f, 10.0f, -5.0f}, {2.0f, 2.0f, 1.0f, 2.0f},    {1.0f, 4.0f, -2.0f, 1.0f}, // a negative step holds
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Motion::Approach(c.current, c.target, c.step), c.expected)
            << c.current << " towards " << c.target << " by " << c.step;
    }
    // A step that is not a number leaves the current value as it was.
    EXPECT_FLOAT_EQ(Motion::Approach(0.0f, 1.0f, std::nanf("")), 0.0f);
}

using SharedControllerTest = ControllerTestWorld;

TEST_F(SharedControllerTest, MoveInputFromKeysPadAndActions)
{
    ECS::ControllerSettings settings;
    settings.useArrowKeys = true;
    settings.useGamepad = true;
    input.device.present[0] = true;
    input.device.pads[0].axes[1] = -1.0f; // stick pushed forward (y grows downwards)

    input.device.keys = {kKeyW, kKeyS};
    Input::Update();
    // The stick is centred again, so only the two keys are left to cancel out.
    input.device.pads[0].axes[1] = 0.0f;
    Input::Update();
    EXPECT_FLOAT_EQ(system.GetMoveInput(settings).y, 0.0f) << "W and S cancel";

    // Each of the three sources gives 1 upwards. Their sum of 3 must be cut to length 1, or using
    // several devices at once would make the character faster.
    input.device.keys = {kKeyW, 265};
    input.device.pads[0].axes[1] = -1.0f;
    Input::Update();
    const Vector2 all = system.GetMoveInput(settings);
    EXPECT_NEAR(all.x, 0.0f, 1e-6f);
    EXPECT_NEAR(all.y, 1.0f, 1e-6f) << "W, Up and the stick add up, then come back to length 1";

    // With the action map the controller's own keys count for nothing.
    InputSystem::InputActionMap actions;
    actions.Update();
    system.SetInputActionMap(&actions);
    input.device.keys = {kKeyD};
    input.device.pads[0].axes[1] = 0.0f;
    Input::Update();
    actions.Update();
    // With the controller's own WASD switched off, D can reach the result only through the action
    // map.
    settings.useWASD = false;
    EXPECT_FLOAT_EQ(system.GetMoveInput(settings).x, 1.0f);
}

TEST_F(SharedControllerTest, PossessableHoldsItsControllerBack)
{
    // The same key is held before and after possession, so the flag alone makes the difference.
    const Entity car = Spawn(TopDown2DController{}, {0, 0, 0});
    world.AddComponent(car, ECS::PossessableComponent{});
    Frames(10, {kKeyD});
    EXPECT_FLOAT_EQ(TransformOf(car).position.x, 0.0f);
    // The flag is read again as frames run, so setting it is enough to hand over control.
    Of<ECS::PossessableComponent>(car).isPossessed = true;
    Frames(10, {kKeyD});
    EXPECT_GT(TransformOf(car).position.x, 0.1f);
}

TEST_F(SharedControllerTest, GridStepsOneCellAlongTheStrongerAxis)
{
    struct Case {
        Vector2 input;
        bool starts;
        Vector3 target;
    };
    // (0.4, 2.3) snaps to the cell at (0, 2), and the step goes one cell from there: the tie leads
    // to (0, 3), the stronger x to (-1, 2). In the last row both axes are too weak to start a
    // step.
    const Case cases[] = {
        {{0.5f, 0.5f}, true, {0.0f, 3.0f, 0.0f}},   // a tie goes to the second axis
        {{-0.9f, 0.4f}, true, {-1.0f, 2.0f, 0.0f}}, // snapped from (0.4, 2.3) first
        {{-0.2f, 0.25f}, false, {}},
    };
    for (const Case& c : cases) {
        ECS::ControllerSettings settings;
        settings.gridMovement = true;
        ECS::TransformComponent transform;
        transform.position = {0.4f, 2.3f, 0.0f};
        // The call answers true even when no step starts, so the result does not tell whether the
        // character is moving; gridMoving does.
        EXPECT_TRUE(system.StepGridMovement(settings, transform, c.input, kFrame, true));
        EXPECT_EQ(settings.gridMoving, c.starts);
        if (c.starts) {
            EXPECT_EQ(settings.gridMoveStart, (Vector3{0.0f, 2.0f, 0.0f}));
            EXPECT_EQ(settings.gridMoveTarget, c.target);
        }
    }
    ECS::ControllerSettings broken;
    broken.gridMovement = true;
    broken.gridCellSize = 0.0f;
    ECS::TransformComponent transform;
    EXPECT_TRUE(system.StepGridMovement(broken, transform, {1.0f, 0.0f}, kFrame, true));
    EXPECT_FALSE(broken.gridMoving) << "no cell of size 0 to step into";
}

class PlatformerTest : public ControllerTestWorld {
protected:
    /// A static box whose top face is at y = top.
    Entity Floor(float centreX, float halfWidth, float top, float halfHeight = 0.5f)
    {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        // The position is the centre, so a top at 0 with a half height of 0.5 puts it at y = -0.5.
        transform.position = {centreX, top - halfHeight, 0.0f};
        world.AddComponent(e, transform);
        Body2DComponent body;
        body.shapeType = Body2DShapeType::Box;
        body.boxHalfExtents = {halfWidth, halfHeight};
        body.isStatic = true;
        world.AddComponent(e, body);
        return e;
    }

    // The position is the character's centre, and its feet are 0.5 below: on a floor with its top
    // at 0 it stands at y = 0.5.
    Entity Hero(const Vector3& position, int32_t maxJumps = 2)
    {
        Platformer2DController c;
        c.maxJumps = maxJumps;
        return Spawn(c, position);
    }
};

TEST_F(PlatformerTest, AFastFallLandsOnARealFloorAndStays)
{
    Use2DPhysics();
    Floor(0.0f, 20.0f, 0.0f);
    // Feet 0.01 above the floor at 20 m/s: this frame's move ends 0.33 below its top, where a ray from the
    // new feet would start inside the box.
    const Entity hero = Hero({0.0f, 0.51f, 0.0f});
    // The hero is put in the air by hand, so that the frame handles a landing and not a character
    // already standing.
    Of<Platformer2DController>(hero).isGrounded = false;
    Of<Platformer2DController>(hero).velocity.y = -20.0f;
    Frame();
    EXPECT_FLOAT_EQ(TransformOf(hero).position.y, 0.5f);
    EXPECT_TRUE(Of<Platformer2DController>(hero).isGrounded);
    // A further second on the floor must neither sink nor lift the character.
    Frames(60);
    EXPECT_FLOAT_EQ(TransformOf(hero).position.y, 0.5f);
    EXPECT_TRUE(Of<Platformer2DController>(hero).isGrounded);
}

TEST_F(PlatformerTest, FirstJumpInCoyoteTimeAndAirJumpsUpToMaxJumps)
{
    struct Case {
        int32_t maxJumps;
        int airFramesBeforePress; ///< frames since the ledge when jump is pressed
        int jumpsAfterTwoPresses;
    };
    // Three frames after the ledge are 0.05 s and still within the coyote time; ten frames, about
    // 0.17 s, are past it.
    const Case cases[] = {
        {2, 3, 2},  // coyote jump, then one air jump
        {1, 3, 1},  // coyote jump only
        {2, 10, 0}, // after the coyote time no first jump, and no air jump without one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "maxJumps " << c.maxJumps << ", press after " << c.airFramesBeforePress);
        world.Clear();
        // No 2D back-end: nothing below, the character starts its fall from standing ground.
        const Entity hero = Hero({0.0f, 10.0f, 0.0f}, c.maxJumps);
        Frames(c.airFramesBeforePress);
        Frame({kKeySpace});
        // Space is released for a few frames, so that the next one counts as a fresh press and not
        // as a key held down.
        Frames(5);
        Frame({kKeySpace});
        EXPECT_EQ(Of<Platformer2DController>(hero).jumpCount, c.jumpsAfterTwoPresses);
        Frames(3);
        // A third press must change nothing: the limit is used up, or, in the last case, the first
        // jump was missed.
        Frame({kKeySpace});
        EXPECT_EQ(Of<Platformer2DController>(hero).jumpCount, c.jumpsAfterTwoPresses) << "no jump beyond the limit";
    }
}

TEST_F(PlatformerTest, BufferedJumpIsMadeOnLanding)
{
    Use2DPhysics();
    Floor(0.0f, 20.0f, 0.0f);
    struct Case {
        float feetAboveFloor;
        bool jumps;
    };
    // From 0.05 up the landing comes soon enough for the remembered press to count; from 0.6 the
    // press has lapsed by then.
    for (const Case& c : {Case{0.05f, true}, Case{0.6f, false}}) {
        SCOPED_TRACE(c.feetAboveFloor);
        const Entity hero = Hero({0.0f, 0.5f + c.feetAboveFloor, 0.0f});
        // Marked as in the air, so that the press below has to wait for the landing.
        Of<Platformer2DController>(hero).isGrounded = false;
        // Space is down for this one frame only, so a later jump can come only from the buffer.
        Frame({kKeySpace});
        bool jumped = false;
        // Watches for up to half a second and stops at the first upward speed, which is the sign
        // of a jump.
        for (int i = 0; i < 30 && !jumped; ++i) {
            Frame();
            jumped = Of<Platformer2DController>(hero).velocity.y > 0.0f;
        }
        EXPECT_EQ(jumped, c.jumps);
        // The floor stays for the next case, but the old hero has to go.
        world.DestroyEntity(hero);
        world.Update(0.0f);
    }
}

TEST_F(PlatformerTest, RisingThroughAFloorIsNotSnappedOntoIt)
{
    Use2DPhysics();
    // A half height of 0.1 makes the floor reach from -0.2 to 0, so the feet at -0.25 start just
    // beneath it.
    Floor(0.0f, 2.0f, 0.0f, 0.1f);
    const Entity hero = Hero({0.0f, 0.25f, 0.0f}); // feet 0.25 below the thin floor's top, rising
    Of<Platformer2DController>(hero).isGrounded = false;
    Of<Platformer2DController>(hero).velocity.y = 8.0f;
    // At 8 m/s the hero rises about 0.13, which brings the feet inside the floor. Being snapped on
    // top now would set y to 0.5.
    Frame();
    EXPECT_FALSE(Of<Platformer2DController>(hero).isGrounded);
    EXPECT_LT(TransformOf(hero).position.y, 0.5f);
    // One and a half seconds are enough to rise clear of the floor, fall back and land.
    Frames(90);
    EXPECT_TRUE(Of<Platformer2DController>(hero).isGrounded) << "it comes down onto the floor";
    EXPECT_FLOAT_EQ(TransformOf(hero).position.y, 0.5f);
}

TEST_F(PlatformerTest, APlatformCarriesItsRiderFromTheSecondFrame)
{
    Use2DPhysics();
    const Entity platform = Floor(0.0f, 20.0f, 0.0f);
    const Entity hero = Hero({0.0f, 0.5f, 0.0f});
    TransformOf(platform).position.x += 0.25f;
    Frame(); // first frame on it: recorded only
    EXPECT_FLOAT_EQ(TransformOf(hero).position.x, 0.0f);
    // The rider is moved by what the platform has moved since the position recorded a frame ago,
    // so it gets this 0.25 and not the 0.5 in all.
    TransformOf(platform).position.x += 0.25f;
    Frame();
    EXPECT_FLOAT_EQ(TransformOf(hero).position.x, 0.25f);
}

TEST_F(PlatformerTest, FacingLeftMirrorsTheScale)
{
    const Entity hero = Hero({0.0f, 0.0f, 0.0f});
    // A width other than 1 shows that turning changes only the sign: 2 becomes -2, not -1.
    TransformOf(hero).scale = {2.0f, 1.0f, 1.0f};
    Frames(10, {kKeyA});
    EXPECT_EQ(Of<Platformer2DController>(hero).facingDirection, -1.0f);
    EXPECT_FLOAT_EQ(TransformOf(hero).scale.x, -2.0f);
}

using TopDown2DTest = ControllerTestWorld;

TEST_F(TopDown2DTest, ADashKeepsItsVelocityWithoutInput)
{
    TopDown2DController c;
    c.enableDash = true;
    const Entity hero = Spawn(c, {0, 0, 0});
    // One frame at a rate of 1000 can change the speed by 1000 / 60, about 16.7, which is more
    // than the 15 needed.
    Frame({kKeyD, kKeyShift});
    EXPECT_FLOAT_EQ(Of<TopDown2DController>(hero).velocity.x, 15.0f) << "rate 1000 reaches the dash speed at once";
    // No key is held now, which would normally slow the character down; the dash must carry on
    // regardless.
    Frame();
    EXPECT_TRUE(Of<TopDown2DController>(hero).isDashing);
    EXPECT_FLOAT_EQ(Of<TopDown2DController>(hero).velocity.x, 15.0f);
    // One second outlasts the dash, after which the lack of input brings the speed down to 0.
    Frames(60);
    EXPECT_FALSE(Of<TopDown2DController>(hero).isDashing);
    EXPECT_FLOAT_EQ(Of<TopDown2DController>(hero).velocity.x, 0.0f);
}

TEST_F(TopDown2DTest, TurnsTheShortWayRound)
{
    TopDown2DController c;
    c.useWASD = false;
    c.useGamepad = true;
    c.facingAngle = 170.0f;
    const Entity hero = Spawn(c, {0, 0, 0});
    // The stick towards -170 degrees once its dead zones are taken off.
    input.device.present[0] = true;
    // The dead zone is undone by (v - 0.15) / 0.85, so the values are built the other way round.
    // With y flipped the stick then means (-0.174, -0.985), which is -170 degrees counted from
    // straight up towards +x.
    input.device.pads[0].axes[0] = -(0.17364818f * 0.85f + 0.15f);
    input.device.pads[0].axes[1] = 0.98480775f * 0.85f + 0.15f;
    Frame();
    // A frame turns by 12 degrees. From 170 to -170 is 20 degrees by way of 180, against 340 the
    // other way, so the first frame ends at 182, not yet wrapped.
    EXPECT_NEAR(Of<TopDown2DController>(hero).facingAngle, 182.0f, 1e-3f);
    Frame();
    // The remaining 8 degrees are less than a frame's turn, so the angle stops on the target and
    // is stored as -170, not 190.
    EXPECT_NEAR(Of<TopDown2DController>(hero).facingAngle, -170.0f, 1e-2f);
}

} // namespace
} // namespace Orvek::Physics::ControllerTest
