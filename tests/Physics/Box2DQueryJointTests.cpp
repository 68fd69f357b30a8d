/*
 * Runs the Box2D back-end's ray, overlap, screen ray and joint functions on small scenes with
 * known geometry. The fixture tests put components into the world, run one or more steps and only
 * then ask the back-end or read the transforms. Expected distances follow from the placed shapes,
 * so changing a position or half extent means working the numbers out again. The joint tests let
 * gravity act for a while and then check what each joint kind must keep constant.
 */
#include <cmath>
#include <limits>

#include "Box2DTestWorld.h"
#include "Renderer/RenderCamera.h"
#include "Support/NonFinite.h"

namespace Orvek::Physics::Test2D {
namespace {

using Box2DQueryTest = Box2DTestWorld;
using Box2DJointTest = Box2DTestWorld;

// Category mask with every bit set, so that a query filters nothing out; a mask of 0 finds
// nothing.
constexpr uint32_t kAll = 0xFFFFFFFFu;
using Orvek::Testing::kNaN;

TEST_F(Box2DQueryTest, RaysSkipSensorsForTheClosestHitAndListEverythingInOrder)
{
    // The sensor's near face is at x = 1.5, in front of the wall's at 3.5, so a closest-hit ray
    // that counted sensors would return the trigger.
    Body2DComponent sensor = StaticBox(0.5f, 0.5f);
    sensor.isSensor = true;
    const Entity trigger = WithBody(2, 0, sensor);
    const Entity wall = WithBody(4, 0, StaticBox(0.5f, 0.5f));
    Body2DComponent capsule;
    capsule.shapeType = Body2DShapeType::Capsule;
    capsule.isStatic = true;
    const Entity pill = WithBody(7, 0, capsule);
    Steps(1);

    RaycastHit2D hit;
    // A direction of length 2 still measures in metres.
    ASSERT_TRUE(backend.Raycast({0, 0}, {2, 0}, 10.0f, hit, kAll));
    // The wall's near face is at 4 - 0.5 = 3.5. Measured in lengths of the direction vector the
    // answer would be 1.75.
    EXPECT_EQ(hit.entity, wall);
    EXPECT_NEAR(hit.distance, 3.5f, 1e-4f); // rays meet the outline, not the polygon's skin
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);

    const std::vector<RaycastHit2D> all = backend.RaycastAll({0, 0}, {1, 0}, 10.0f, kAll);
    // The size is asserted, not just expected, because the lines below index the list.
    ASSERT_EQ(all.size(), 3u) << "the capsule's three parts count once";
    EXPECT_EQ(all[0].entity, trigger);
    EXPECT_EQ(all[1].entity, wall);
    EXPECT_EQ(all[2].entity, pill);
    EXPECT_NEAR(all[2].distance, 6.71f, 1e-4f); // the capsule's inset box
}

TEST_F(Box2DQueryTest, OverlapsTestTheEntityPositionForCirclesAndTheBroadPhaseForBoxes)
{
    const Entity big = WithBody(0, 0, StaticBox(5.0f, 5.0f));
    Body2DComponent capsule;
    capsule.shapeType = Body2DShapeType::Capsule;
    capsule.isStatic = true;
    const Entity pill = WithBody(20, 0, capsule);
    Steps(1);
    // The list starts with a stale entry to show that a query which finds nothing still empties
    // it.
    std::vector<Entity> found{99};
    EXPECT_FALSE(backend.OverlapCircle({3, 3}, 1.0f, found, kAll)); // covered, but the centre lies outside
    EXPECT_TRUE(found.empty());
    // The entity position (0, 0) is 1 away from this centre, within the radius of 1.5; from (3, 3)
    // above it was about 4.24 away, against a radius of 1.
    EXPECT_TRUE(backend.OverlapCircle({1, 0}, 1.5f, found, kAll));
    EXPECT_EQ(found, (std::vector<Entity>{big}));
    // The same point at which the circle found nothing: the box query goes by the body's bounds,
    // which reach to 5 on both axes.
    EXPECT_TRUE(backend.OverlapBox({3, 3}, {0.5f, 0.5f}, found, kAll));
    EXPECT_EQ(found, (std::vector<Entity>{big}));
    // A capsule made of several parts must still be listed once.
    EXPECT_TRUE(backend.OverlapBox({20, 0}, {1, 1}, found, kAll));
    EXPECT_EQ(found, (std::vector<Entity>{pill}));
    EXPECT_FALSE(backend.OverlapBox({3, 3}, {0.5f, 0.5f}, found, 0));
}

// One row of the table below; the name is printed on failure to tell which row broke.
struct BadQuery {
    const char* name;
    Vector2 origin;
    Vector2 direction;
    float distance;
};

// Every one of these would reach an assert of the library or is meaningless: no call is made.
TEST_F(Box2DQueryTest, DegenerateQueriesAnswerNothing)
{
    WithBody(0, 0, StaticBox(5.0f, 5.0f));
    Steps(1);
    // With sound arguments the ray from x = -10 would meet the box's left face after 5 m. Each row
    // spoils just one argument, so an empty answer can only come from that argument.
    const BadQuery rays[] = {
        {"zero direction", {-10, 0}, {0, 0}, 20.0f},
        {"tiny direction", {-10, 0}, {0.00001f, 0}, 20.0f},
        {"zero distance", {-10, 0}, {1, 0}, 0.0f},
        {"negative distance", {-10, 0}, {1, 0}, -5.0f},
        {"NaN origin", {kNaN, 0}, {1, 0}, 20.0f},
        {"NaN direction", {-10, 0}, {kNaN, 1}, 20.0f},
        {"infinite distance", {-10, 0}, {1, 0}, std::numeric_limits<float>::infinity()},
    };
    for (const BadQuery& q : rays) {
        RaycastHit2D hit;
        // A marker value: a refused ray must leave the caller's hit untouched.
        hit.entity = 42;
        EXPECT_FALSE(backend.Raycast(q.origin, q.direction, q.distance, hit, kAll)) << q.name;
        EXPECT_EQ(hit.entity, 42u) << q.name;
        EXPECT_TRUE(backend.RaycastAll(q.origin, q.direction, q.distance, kAll).empty()) << q.name;
    }
    std::vector<Entity> found;
    // The box covers the origin, so these overlaps fail because of their arguments and not for
    // want of a body.
    EXPECT_FALSE(backend.OverlapCircle({0, 0}, -1.0f, found, kAll));
    EXPECT_FALSE(backend.OverlapCircle({0, 0}, kNaN, found, kAll));
    EXPECT_FALSE(backend.OverlapBox({0, 0}, {-1.0f, 1.0f}, found, kAll));
    EXPECT_FALSE(backend.OverlapBox({kNaN, 0}, {1.0f, 1.0f}, found, kAll));
    // Initialize is not called on this one; queries must then answer false.
    Box2DBackend uninitialised;
    RaycastHit2D hit;
    EXPECT_FALSE(uninitialised.Raycast({0, 0}, {1, 0}, 10.0f, hit, kAll));
    EXPECT_FALSE(uninitialised.OverlapBox({0, 0}, {1, 1}, found, kAll));
}

TEST(Box2DScreenRayTest, NullCameraLooksDownZAndTheCentreLooksForward)
{
    const Ray none = Box2DBackend::ScreenToWorldRay(nullptr, 10, 10, 100, 100);
    EXPECT_EQ(none.origin, (Vector3{0, 0, 0}));
    EXPECT_EQ(none.direction, (Vector3{0, 0, -1}));
    Renderer::RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    // The eye is at (1, 2, 3) and looks along +x, so the ray through the middle pixel (800, 450)
    // of 1600 x 900 must run along +x too.
    camera.SetLookAt({1, 2, 3}, {4, 2, 3}, {0, 1, 0});
    const Ray centre = Box2DBackend::ScreenToWorldRay(&camera, 800, 450, 1600, 900);
    EXPECT_NEAR(centre.direction.x, 1.0f, 1e-4f);
    EXPECT_NEAR(centre.direction.y, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.direction.z, 0.0f, 1e-4f);
    EXPECT_GT(centre.origin.x, 1.0f); // in front of the eye, on its axis
    EXPECT_NEAR(centre.origin.y, 2.0f, 1e-4f);
    EXPECT_NEAR(centre.origin.z, 3.0f, 1e-4f);
    // A viewport of width 0 gives the same fallback direction as a missing camera.
    EXPECT_EQ(Box2DBackend::ScreenToWorldRay(&camera, 1, 1, 0, 900).direction, (Vector3{0, 0, -1}));
}

/// A dynamic ball hanging from a static anchor by the joint; returns the ball.
Entity Hang(Box2DTestWorld& t, ECS::World& world, const Entity anchor, float x, float y, Joint2DComponent joint)
{
    Body2DComponent ball;
    ball.shapeType = Body2DShapeType::Circle;
    ball.circleRadius = 0.1f;
    const Entity e = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = {x, y, 0};
    world.AddComponent(e, transform);
    world.AddComponent(e, ball);
    // The joint was passed by value, so the connection is set on this copy only and the caller's
    // component keeps its old one.
    joint.connectedEntity = anchor;
    world.AddComponent(e, joint);
    (void)t;
    return e;
}

// Distance in the XY plane; z is ignored.
float DistanceBetween(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST_F(Box2DJointTest, EachKindHoldsItsBodies)
{
    // The pins stand 5 apart, more than any of the joints lets its ball cross, so the five set-ups
    // stay clear of each other.
    Body2DComponent pin = StaticBox(0.1f, 0.1f);
    pin.categoryBits = 0; // nothing collides with the pins
    const Entity revolutePin = WithBody(-10, 10, pin);
    const Entity railPin = WithBody(-5, 10, pin);
    const Entity rodPin = WithBody(0, 10, pin);
    const Entity ropePin = WithBody(5, 10, pin);
    const Entity weldPin = WithBody(10, 10, pin);

    Joint2DComponent revolute; // pendulum of length 2 about the pin
    // The anchor is local to the ball, which carries the joint: -8 - 2 = -10 is the pin's x. The
    // ball starts level with the pin and swings down.
    revolute.anchorA = {-2, 0};
    const Entity pendulum = Hang(*this, world, revolutePin, -8, 10, revolute);
    Joint2DComponent rail;
    rail.type = 1;
    rail.axis = {0, 5}; // normalised to (0, 1): slides straight down, limited to 3 below the pin
    rail.enableLimit = true;
    // Swapped, the range is 0 to 3. The axis points up and the ball comes to rest at 10 - 3 = 7,
    // so the translation is that of the pin relative to the ball.
    rail.lowerTranslation = 3.0f; // reversed: swapped
    rail.upperTranslation = 0.0f;
    const Entity slider = Hang(*this, world, railPin, -5, 10, rail);
    Joint2DComponent rod;
    rod.type = 2;
    // Equal to the starting distance, so the rod has nothing to correct in the first step.
    rod.length = 1.5f;
    const Entity rodEnd = Hang(*this, world, rodPin, 1.5f, 10, rod);
    Joint2DComponent rope;
    rope.type = 3;
    rope.length = 2.0f;
    const Entity ropeEnd = Hang(*this, world, ropePin, 5.5f, 10, rope); // slack: it falls freely first
    Joint2DComponent weld;
    weld.type = 4;
    // 11 - 1 = 10 puts the anchor on the pin, as with the pendulum.
    weld.anchorA = {-1, 0};
    const Entity welded = Hang(*this, world, weldPin, 11, 10, weld);

    // A quarter of a second: the rope's end must have dropped by more than 0.2 while the rope,
    // which allows 2, is still slack.
    Steps(15);
    EXPECT_GT(10.0f - PositionOf(ropeEnd).y, 0.2f);
    EXPECT_LT(DistanceBetween(PositionOf(ropeEnd), PositionOf(ropePin)), 1.9f);
    // 180 steps in all, three seconds, give the slider time to reach its limit and the rope time
    // to pull taut.
    Steps(165);
    // The pendulum, rod and rope may still be swinging, so only their distance from the pin is
    // checked; the slider and the welded ball have a fixed place.
    EXPECT_NEAR(DistanceBetween(PositionOf(pendulum), PositionOf(revolutePin)), 2.0f, 0.02f);
    EXPECT_NEAR(PositionOf(slider).x, -5.0f, 0.01f);
    EXPECT_NEAR(PositionOf(slider).y, 7.0f, 0.02f);
    EXPECT_NEAR(DistanceBetween(PositionOf(rodEnd), PositionOf(rodPin)), 1.5f, 0.02f);
    EXPECT_NEAR(DistanceBetween(PositionOf(ropeEnd), PositionOf(ropePin)), 2.0f, 0.03f);
    EXPECT_NEAR(PositionOf(welded).x, 11.0f, 0.02f);
    EXPECT_NEAR(PositionOf(welded).y, 10.0f, 0.05f);
    for (Entity e : {pendulum, slider, rodEnd, ropeEnd, welded}) {
        EXPECT_TRUE(backend.HasLiveJoint(e));
    }
}

TEST_F(Box2DJointTest, ABodyTakesItsJointsAlongAndASelfJointIsRefused)
{
    const Entity pin = WithBody(0, 10, StaticBox(0.1f, 0.1f));
    Joint2DComponent rod;
    rod.type = 2;
    const Entity end = Hang(*this, world, pin, 1, 10, rod);
    Joint2DComponent self;
    // The ball's own id is known only once Hang has made it, so the joint is turned onto itself
    // afterwards, before the first step sees it.
    const Entity loner = Hang(*this, world, 0, 20, 10, self);
    world.GetComponent<Joint2DComponent>(loner)->connectedEntity = loner;
    Steps(2);
    EXPECT_TRUE(backend.HasLiveJoint(end));
    EXPECT_FALSE(backend.HasLiveJoint(loner));

    world.RemoveComponent<Body2DComponent>(pin);
    Steps(2); // the library destroyed the joint with the pin's body; it is not made again
    EXPECT_FALSE(backend.HasLiveJoint(end));
    // The joint component is taken off and steps pass without it, so that adding it again below
    // asks for a new joint.
    world.RemoveComponent<Joint2DComponent>(end);
    Steps(2);
    world.AddComponent(pin, StaticBox(0.1f, 0.1f));
    world.AddComponent(end, rod);
    // Hang connected its own copy, so rod carries no connection to the pin and it has to be set
    // here.
    world.GetComponent<Joint2DComponent>(end)->connectedEntity = pin;
    Steps(2);
    EXPECT_TRUE(backend.HasLiveJoint(end));
}

} // namespace
} // namespace Orvek::Physics::Test2D
