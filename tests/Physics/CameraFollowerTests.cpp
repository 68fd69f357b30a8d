/*
 * Checks the components that make one entity follow or face another, and the 2D camera with its
 * dead zone, zoom, bounds and shake. A test places targets and followers, runs the controller
 * system by whole frames and compares the transforms or the camera's own fields with values worked
 * out by hand. Much of the state, such as zoom and shake time, lives in the components and carries
 * over from frame to frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CameraBehaviourComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "Physics/ControllerTestWorld.h"

namespace Orvek::Physics::ControllerTest {
namespace {

class CameraFollowerTest : public ControllerTestWorld {
protected:
    Entity Place(const Vector3& at)
    {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = at;
        world.AddComponent(e, transform);
        return e;
    }

    /// An orthographic camera of size 10 following target.
    Entity Camera2D(Entity target, const ECS::Camera2DBoundsComponent& settings = {})
    {
        const Entity e = Place({0, 0, 10});
        // The settings are copied first and the target written over the copy, so a followTarget
        // set by the caller is lost.
        ECS::Camera2DBoundsComponent bounds = settings;
        bounds.followTarget = target;
        world.AddComponent(e, bounds);
        ECS::CameraComponent lens;
        lens.projectionType = 1;
        world.AddComponent(e, lens);
        return e;
    }
};

TEST_F(CameraFollowerTest, AFollowerCoversAboutEightPercentAFrame)
{
    const Entity target = Place({10, 0, 0});
    const Entity follower = Place({0, 0, 0});
    ECS::FollowTargetComponent follow;
    follow.target = target;
    // The offset is added to the target's position, so the point to reach is (10, 2, 0).
    follow.offset = {0, 2, 0};
    world.AddComponent(follower, follow);
    const Entity stray = Place({1, 1, 1});
    ECS::FollowTargetComponent lost;
    lost.target = world.CreateEntity(); // no transform
    world.AddComponent(stray, lost);
    const Entity runaway = Place({0, 0, 0});
    ECS::FollowTargetComponent negative = follow;
    negative.moveSpeed = -50.0f; // would fling it ever further past the target
    world.AddComponent(runaway, negative);
    Frame();
    // The share of the way covered in one frame is 1 - e^(-speed * dt), here with a speed of 5:
    // about 0.07996, which moves x from 0 to about 0.8. In this form two half frames cover as much
    // as one whole frame.
    const float share = 1.0f - std::exp(-5.0f / 60.0f);
    EXPECT_NEAR(share, 0.08f, 0.001f);
    EXPECT_NEAR(TransformOf(follower).position.x, 10.0f * share, 1e-5f);
    EXPECT_NEAR(TransformOf(follower).position.y, 2.0f * share, 1e-5f);
    EXPECT_EQ(TransformOf(stray).position, (Vector3{1, 1, 1}));
    // A negative speed holds the entity where it is.
    EXPECT_EQ(TransformOf(runaway).position, (Vector3{0, 0, 0}));
}

TEST_F(CameraFollowerTest, ALookerFacesItsTarget)
{
    // Directions above, below, to the sides and behind, since the looker starts out facing -z.
    const Vector3 targets[] = {{0, 6, -8}, {0, -6, -8}, {8, 0, 0}, {-3, 4, 0}, {0, 0, 9}, {2, -1, 5}};
    for (const Vector3& point : targets) {
        SCOPED_TRACE(::testing::Message() << point.x << ", " << point.y << ", " << point.z);
        // Each target gets an empty world, so no earlier looker takes part in the frame.
        world.Clear();
        const Entity looker = Place({0, 0, 0});
        ECS::LookAtTargetComponent look;
        look.useWorldTarget = true;
        look.worldTarget = point;
        // The whole turn is made in a single frame, so the result can be compared with the exact
        // direction.
        look.instant = true;
        world.AddComponent(looker, look);
        Frame();
        const Vector3 n = point.Normalized();
        // Forward is -z in local space. As the looker stands at the origin, the turned vector must
        // equal the normalised target point.
        const Vector3 facing = TransformOf(looker).rotation.Rotate({0, 0, -1});
        EXPECT_NEAR(facing.x, n.x, 1e-4f);
        EXPECT_NEAR(facing.y, n.y, 1e-4f);
        EXPECT_NEAR(facing.z, n.z, 1e-4f);
    }
    // Straight below is held at the pitch limit; at the target itself nothing turns.
    world.Clear();
    const Entity looker = Place({0, 0, 0});
    ECS::LookAtTargetComponent down;
    down.useWorldTarget = true;
    down.worldTarget = {0, -5, 0};
    down.instant = true;
    world.AddComponent(looker, down);
    const Entity still = Place({1, 1, 1});
    // Its target is its own position, which gives no direction to face; the rotation set below
    // must come back unchanged.
    ECS::LookAtTargetComponent here = down;
    here.worldTarget = {1, 1, 1};
    world.AddComponent(still, here);
    TransformOf(still).rotation = Math::Quaternion({0, 1, 0}, 0.5f);
    Frame();
    // sin 89 degrees is about 0.99985, which differs from 1 by more than the tolerance, so a pitch
    // of 90 degrees would fail here.
    EXPECT_NEAR(TransformOf(looker).rotation.Rotate({0, 0, -1}).y, -std::sin(89.0f * 3.14159265f / 180.0f), 1e-4f);
    EXPECT_EQ(TransformOf(still).rotation, Math::Quaternion({0, 1, 0}, 0.5f));
}

TEST_F(CameraFollowerTest, DeadZoneHoldsTheCameraWhileTheFocusStaysInside)
{
    const Entity hero = Place({0, 0, 0});
    ECS::Camera2DBoundsComponent settings;
    // This is the full size: the focus may stray 2 sideways and 1 up or down. 1.9 and 0.9 stay
    // inside, while 2.5 and 1.5 leave it.
    settings.deadZoneSize = {4, 2};
    const Entity cam = Camera2D(hero, settings);
    struct Case {
        Vector2 hero;
        bool moves;
    };
    for (const Case c : {Case{{1.9f, 0.9f}, false}, Case{{-1.9f, -0.9f}, false}, Case{{2.5f, 0.0f}, true},
                         Case{{0.0f, -1.5f}, true}}) {
        // The camera goes back to the centre for each case, otherwise an earlier move would shift
        // the zone.
        TransformOf(cam).position = {0, 0, 10};
        TransformOf(hero).position = {c.hero.x, c.hero.y, 0};
        Frame();
        const Vector3 p = TransformOf(cam).position;
        EXPECT_EQ(p.x != 0.0f || p.y != 0.0f, c.moves) << c.hero.x << ", " << c.hero.y;
        EXPECT_FLOAT_EQ(p.z, 10.0f);
    }
}

TEST_F(CameraFollowerTest, AutoZoomFramesTwoTargetsAndSettles)
{
    const Entity a = Place({-10, 0, 0});
    const Entity b = Place({10, 0, 0});
    ECS::Camera2DBoundsComponent settings;
    // These are framed together with the follow target, so the two span 20 from -10 to 10.
    settings.additionalTargets = {b};
    settings.autoZoomToFitTargets = true;
    // Far below the zoom expected here, so that the lower limit does not decide the result.
    settings.minZoom = 0.1f;
    const Entity cam = Camera2D(a, settings);
    Frame();
    // need = (20 + 4) * 0.5 / 1.7777778 = 6.75 against the camera's size 10.
    EXPECT_NEAR(Of<ECS::Camera2DBoundsComponent>(cam).targetZoom, 10.0f / 6.75f, 1e-4f);
    Frames(120);
    const float zoom = Of<ECS::Camera2DBoundsComponent>(cam).currentZoom;
    // Each frame works out the wanted zoom from the size already zoomed, (10 / zoom) / 6.75. It
    // settles where that equals zoom itself, so zoom squared is 10 / 6.75 and zoom about 1.217,
    // not 1.481.
    EXPECT_NEAR(zoom * zoom, 10.0f / 6.75f, 1e-3f) << "the size read back is the zoomed one";
    EXPECT_NEAR(Of<ECS::CameraComponent>(cam).orthoSize, 10.0f / zoom, 1e-3f);
}

TEST_F(CameraFollowerTest, NarrowBoundsAndShake)
{
    const Entity hero = Place({50, -50, 0});
    ECS::Camera2DBoundsComponent settings;
    settings.useBounds = true;
    settings.minBounds = {0, 0};
    settings.maxBounds = {4, 4};
    // The padded range runs from 0 + 3 = 3 to 4 - 3 = 1, so its lower end lies above its upper
    // end.
    settings.boundsPadding = 3.0f; // narrower than twice the padding
    // High enough for the camera to arrive in one frame, so that only the bounds decide where it
    // stands.
    settings.followSmoothing = 1000.0f;
    const Entity cam = Camera2D(hero, settings);
    Frame();
    EXPECT_FLOAT_EQ(TransformOf(cam).position.x, 1.0f) << "above the upper bound: the upper bound";
    EXPECT_FLOAT_EQ(TransformOf(cam).position.y, 3.0f) << "otherwise the lower bound";

    auto& bounds = Of<ECS::Camera2DBoundsComponent>(cam);
    bounds.useBounds = false;
    TransformOf(hero).position = {0, 0, 0};
    // Lets the camera settle on the hero at the origin, so that any later offset comes from the
    // shake.
    Frames(5);
    bounds.shakeIntensity = 0.5f;
    bounds.shakeTimeLeft = 0.3f;
    bounds.shakeTime = 0.0f;
    Frame();
    EXPECT_GT(std::fabs(TransformOf(cam).position.y), 0.1f) << "shaking";
    // 0.3 seconds are 18 frames; with the one above, 21 have passed and the shake is over.
    Frames(20);
    EXPECT_LE(bounds.shakeTimeLeft, 0.0f);
    Frame();
    EXPECT_NEAR(TransformOf(cam).position.x, 0.0f, 1e-4f);

    ControllerMotionOptions options;
    options.disableScreenShake = true;
    system.SetMotionOptions(options);
    // The intensity is still 0.5, so only the option can keep the camera still.
    bounds.shakeTimeLeft = 0.3f;
    Frame();
    EXPECT_NEAR(TransformOf(cam).position.y, 0.0f, 1e-4f) << "no shake with shaking off";
    EXPECT_LT(bounds.shakeTimeLeft, 0.3f) << "its time still runs out";
}

} // namespace
} // namespace Orvek::Physics::ControllerTest
