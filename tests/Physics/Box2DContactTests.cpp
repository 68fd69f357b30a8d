/*
 * Checks which contact and trigger callbacks the Box2D back-end sends, when it sends them and what
 * they carry. Each test builds a scene from the fixture's helpers, steps it, and reads the text
 * lines in events or the records in contacts. Both lists grow for the whole test, so a count is a
 * total since its start and not the number from the last step.
 */
#include <algorithm>

#include "Box2DTestWorld.h"

namespace Orvek::Physics::Test2D {
namespace {

using Box2DContactTest = Box2DTestWorld;

TEST_F(Box2DContactTest, ALandingEntersOnceStaysQuietAsleepAndEndsWithoutExitWhenDestroyed)
{
    const Entity ground = Ground();
    Body2DComponent dull = BoxBody();
    dull.restitution = 0.0f; // no bounce: a bounce is a real exit and enter
    const Entity box = WithBody(0, 2, dull);
    Steps(300); // long enough to fall asleep
    // The whole list is compared, so an extra event of another kind fails the test too.
    ASSERT_EQ(events, (std::vector<std::string>{"enter " + std::to_string(ground) + " " + std::to_string(box)}));
    EXPECT_EQ(Count("exit"), 0);

    world.RemoveComponent<Body2DComponent>(box);
    // Two steps, because an exit may come one frame late, as the bounce test below shows.
    Steps(2);
    EXPECT_EQ(Count("exit"), 0);
}

TEST_F(Box2DContactTest, PartingGivesOneExitWithZeroPointAndNormal)
{
    Ground();
    // 0.52 is the height of a box at rest: half its size plus a skin of 0.01 on each of the two
    // polygons. It touches from the start and has no fall to make.
    const Entity box = WithBody(0, 0.52f, BoxBody());
    Steps(5);
    ASSERT_EQ(Count("enter"), 1);
    BodyOf(box)->linearVelocity = {};
    // Lifted well clear with no speed, so the box can't fall back to the ground within the single
    // step that follows.
    backend.SetBodyState(box, {0, 3, 0}, {0, 0, 0});
    Steps(1);
    ASSERT_EQ(Count("exit"), 1);
    EXPECT_EQ(contacts.back().point, (Vector2{0, 0}));
    EXPECT_EQ(contacts.back().normal, (Vector2{0, 0}));
}

TEST_F(Box2DContactTest, EnterCarriesTheMidpointAndTheNormalFromAToB)
{
    // The shapes sit far below their bodies, touching within the library's slop so that nothing moves: the
    // two transforms coincide.
    Body2DComponent floor = StaticBox(1.0f, 0.5f);
    floor.boxOffset = {0.0f, -10.0f};
    const Entity a = WithBody(0, 0, floor);
    Body2DComponent circle;
    circle.shapeType = Body2DShapeType::Circle;
    // The floor's top is at -10 + 0.5 = -9.5, or -9.49 with its skin. The circle, of radius 0.5,
    // reaches down to -8.995 - 0.5 = -9.495, so the two overlap by 0.005.
    circle.circleOffset = {0.0f, -8.995f};
    circle.gravityScale = 0.0f;
    const Entity b = WithBody(0, 0, circle);
    const Entity far = WithBody(4, 2, floor);
    Body2DComponent above = circle;
    // The body stands 2 higher than its floor's body, so its shape is set 2 lower to give the same
    // overlap as the first pair.
    above.circleOffset = {0.0f, -8.995f - 2.0f};
    const Entity c = WithBody(4, 4, above);
    Steps(1);
    ASSERT_EQ(contacts.size(), 2u);
    // Sorted so that the checks don't depend on the order in which one step reports its contacts.
    std::sort(contacts.begin(), contacts.end(),
              [](const Contact2D& x, const Contact2D& y) { return x.entityA < y.entityA; });
    EXPECT_EQ(contacts[0].entityA, a);
    EXPECT_EQ(contacts[0].entityB, b);
    // Both transforms are at the origin and give no direction, so the normal falls back to
    // straight up.
    EXPECT_EQ(contacts[0].normal, (Vector2{0, 1}));
    EXPECT_EQ(contacts[0].point, (Vector2{0, 0}));
    EXPECT_EQ(contacts[1].entityA, far);
    EXPECT_EQ(contacts[1].entityB, c);
    EXPECT_NEAR(contacts[1].normal.y, 1.0f, 1e-5f);
    // The point lies halfway between the transforms, (2 + 4) / 2 = 3, and not where the shapes
    // touch, which is near -7.5.
    EXPECT_NEAR(contacts[1].point.y, 3.0f, 1e-3f);
}

TEST_F(Box2DContactTest, TwoShapesOfOneEntityEnterOnce)
{
    Ground();
    Body2DComponent dull = BoxBody();
    dull.restitution = 0.0f;
    const Entity e = WithBody(0, 2, dull);
    ECS::MeshColliderComponent feet;
    // The hull reaches down to -0.7 and the box to -0.5, so the feet meet the ground first.
    feet.vertices = {{-0.5f, -0.7f, 0}, {0.5f, -0.7f, 0}, {0.5f, -0.2f, 0}, {-0.5f, -0.2f, 0}};
    feet.hasMeshData = true;
    world.AddComponent(e, feet);
    Steps(200);
    EXPECT_EQ(Count("enter"), 1);
    EXPECT_EQ(Count("exit"), 0);
}

// Ten sub-steps of 10 ms: the ball reaches the ground, bounces and leaves it inside one frame.
TEST_F(Box2DContactTest, ABounceInsideOneFrameEntersNowAndExitsNextFrame)
{
    Ground();
    Body2DComponent ball;
    ball.shapeType = Body2DShapeType::Circle;
    ball.circleRadius = 0.25f;
    ball.restitution = 1.0f;
    ball.linearVelocity = {0.0f, -8.0f};
    ball.gravityScale = 0.0f;
    // The ball's lowest point starts at 0.45 - 0.25 = 0.2. At speed 8 it needs about 0.025 s to
    // land, which leaves most of the 0.1 s frame for the way back up.
    WithBody(0, 0.45f, ball);
    backend.SetIterations(20);
    Steps(1, 0.1f);
    EXPECT_EQ(Count("enter"), 1);
    EXPECT_EQ(Count("exit"), 0);
    // The ball is already clear of the ground, yet its exit is sent only by this step.
    Steps(1, 0.1f);
    EXPECT_EQ(Count("enter"), 1);
    EXPECT_EQ(Count("exit"), 1);
}

TEST_F(Box2DContactTest, TriggersReportVisitorsThatHaveSensorEvents)
{
    // A moving trigger held at its transform, so that static shapes can reach it too.
    Body2DComponent sensor = BoxBody(1.0f, 1.0f);
    sensor.isSensor = true;
    const Entity trigger = WithBody(0, 0, sensor);
    // Its left edge is at 0.7 - 0.25 = 0.45, well inside the trigger, so its silence comes from
    // its kind and not from its distance.
    WithBody(0.7f, 0, StaticBox(0.25f, 0.25f)); // static: no sensor events
    Body2DComponent otherSensor = BoxBody(0.25f, 0.25f);
    otherSensor.isSensor = true;
    WithBody(-0.7f, 0, otherSensor); // sensors meet no sensors
    Body2DComponent ball;
    ball.shapeType = Body2DShapeType::Circle;
    ball.circleRadius = 0.2f;
    ball.linearVelocity = {0.0f, -6.0f};
    ball.gravityScale = 0.0f;
    // Falls straight through the trigger without gravity. It spans -0.2 to 0.2 in x and so misses
    // the two shapes at the sides, whose near edges are at 0.45 and -0.45.
    const Entity visitor = WithBody(0, 2, ball);
    Steps(60);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "trigger enter " + std::to_string(trigger) + " " + std::to_string(visitor),
                          "trigger exit " + std::to_string(trigger) + " " + std::to_string(visitor),
                      }));
}

// A is the falling box and B the floor. They meet when each category is in the other's mask:
// 0x20000 against a mask of 0x1FFFF gives 0, so that pair passes through although the floor's
// category suits the box.
struct FilterCase {
    uint32_t categoryA, maskA, categoryB, maskB;
    bool meet;
};

// The upper 16 bits count: a filter cut to the library's 16 bits would get these wrong.
const FilterCase kFilterCases[] = {
    {1, 0xFFFFFFFFu, 1, 0xFFFFFFFFu, true},
    {0x10000, 0xFFFFFFFFu, 0x10000, 0xFFFFFFFFu, true},
    {1, 0x10000, 0x10000, 1, true},
    {1, 0x10000, 1, 0xFFFFFFFFu, false},
    {0x20000, 0xFFFFFFFFu, 1, 0x1FFFF, false},
    {1, 0, 1, 0xFFFFFFFFu, false},
};

TEST_F(Box2DContactTest, CategoryAndMaskDecideContactsAndQueries)
{
    float x = -15.0f;
    std::vector<std::pair<Entity, const FilterCase*>> falling;
    for (const FilterCase& c : kFilterCases) {
        Body2DComponent floor = StaticBox(1.0f, 0.5f);
        floor.categoryBits = c.categoryB;
        floor.collisionMask = c.maskB;
        WithBody(x, -0.5f, floor);
        Body2DComponent box = BoxBody();
        box.categoryBits = c.categoryA;
        box.collisionMask = c.maskA;
        falling.emplace_back(WithBody(x, 1.0f, box), &c);
        // The floors are 2 wide and 5 apart, so each box can land only on its own.
        x += 5.0f;
    }
    Steps(90);
    for (const auto& [e, c] : falling) {
        // The floor's top is at -0.5 + 0.5 = 0. A box that meets it rests above that height; one
        // that doesn't has dropped below it.
        EXPECT_EQ(PositionOf(e).y > 0.0f, c->meet)
            << std::hex << c->categoryA << "/" << c->maskA << " on " << c->categoryB << "/" << c->maskB;
    }
    // A query with mask m finds a shape when m meets both its category and its mask.
    for (const FilterCase& c : kFilterCases) {
        RaycastHit2D hit;
        // The ray runs up from -3 to -0.5 and ends inside the floor, which spans -1 to 0, before
        // it could reach a box resting on top.
        const bool found =
            backend.Raycast({-15.0f + 5.0f * float(&c - kFilterCases), -3.0f}, {0, 1}, 2.5f, hit, c.categoryA);
        // The box's category serves as the query mask, and the rule differs from that for
        // contacts. In the third row 0x10000 & 1 is 0, so the ray misses a floor that the box does
        // land on.
        EXPECT_EQ(found, (c.categoryB & c.categoryA) != 0 && (c.maskB & c.categoryA) != 0)
            << std::hex << "query " << c.categoryA << " floor " << c.categoryB << "/" << c.maskB;
    }
}

TEST_F(Box2DContactTest, NothingFiresWithoutAStepOrAfterShutdown)
{
    Ground();
    WithBody(0, 0.52f, BoxBody());
    backend.Step(0.0f);
    EXPECT_TRUE(events.empty());
    backend.SyncBodies(); // settles the new bodies and reports their first contacts
    EXPECT_EQ(Count("enter"), 1);
    backend.Shutdown();
    // Stepping after the shutdown must send nothing: the contact still open at that moment gets no
    // exit.
    Steps(3);
    EXPECT_EQ(Count("exit"), 0);
    EXPECT_FALSE(backend.IsInitialized());
}

} // namespace
} // namespace Orvek::Physics::Test2D
