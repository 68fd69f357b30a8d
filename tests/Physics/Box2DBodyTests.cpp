#include <cmath>
#include <limits>

#include "Box2DTestWorld.h"
#include "ECS/Components/InteractionComponents.h"

namespace Orvek::Physics::Test2D {
namespace {

using Box2DBodyTest = Box2DTestWorld;

struct RestCase {
    const char* name;
    Body2DComponent body;
    float restY; ///< centre height at rest on the ground; polygons carry a 0.01 skin
};

Body2DComponent Shaped(Body2DShapeType type)
{
    Body2DComponent body;
    body.shapeType = type;
    return body;
}

TEST_F(Box2DBodyTest, EveryShapeFallsAndRestsOnTheGround)
{
    Body2DComponent circle = Shaped(Body2DShapeType::Circle);
    Body2DComponent capsule = Shaped(Body2DShapeType::Capsule); // r 0.3, height 1: lowest point 0.5 below
    Body2DComponent triangle = Shaped(Body2DShapeType::Polygon);
    triangle.polygonVertices = {{-0.5f, -0.25f}, {0.5f, -0.25f}, {0.0f, 0.75f}};
    Body2DComponent nineSided = Shaped(Body2DShapeType::Polygon);
    nineSided.polygonVertices.assign(9, Vector2{});
    Body2DComponent shortCapsule = capsule;
    shortCapsule.capsuleHeight = 0.1f; // below 2r: the segment becomes 0.01 long
    const RestCase cases[] = {
        {"box", BoxBody(), 0.52f},     {"circle", circle, 0.51f},
        {"capsule", capsule, 0.51f},   {"capsule shorter than its width", shortCapsule, 0.315f},
        {"triangle", triangle, 0.27f}, {"nine vertices: unit box", nineSided, 0.52f},
    };
    Ground();
    float x = -15.0f;
    std::vector<std::pair<Entity, const RestCase*>> bodies;
    for (const RestCase& c : cases) {
        bodies.emplace_back(WithBody(x, 2.0f, c.body), &c);
        x += 3.0f;
    }
    Steps(240);
    for (const auto& [e, c] : bodies) {
        EXPECT_NEAR(PositionOf(e).y, c->restY, 0.01f) << c->name;
        EXPECT_NEAR(PositionOf(e).x, -15.0f + 3.0f * float(&*c - cases), 0.05f) << c->name;
    }
}

TEST_F(Box2DBodyTest, MassAndInertiaAreWrittenBackAboutTheCentre)
{
    Body2DComponent circle = Shaped(Body2DShapeType::Circle);
    circle.circleOffset = {2.0f, 0.0f}; // off the origin: the written inertia is still about the centre
    Body2DComponent capsule = Shaped(Body2DShapeType::Capsule);
    capsule.density = 2.0f;
    const Entity box = WithBody(0, 10, BoxBody(1.0f, 0.5f));
    const Entity ball = WithBody(10, 10, circle);
    const Entity pill = WithBody(20, 10, capsule);
    Steps(1);
    const float pi = 3.14159265f;
    EXPECT_NEAR(BodyOf(box)->mass, 2.0f, 1e-4f);
    EXPECT_NEAR(BodyOf(box)->rotationalInertia, 2.0f * (4.0f + 1.0f) / 12.0f, 1e-4f);
    EXPECT_NEAR(BodyOf(box)->inverseMass, 0.5f, 1e-5f);
    EXPECT_NEAR(BodyOf(ball)->mass, pi * 0.25f, 1e-4f);
    EXPECT_NEAR(BodyOf(ball)->rotationalInertia, pi * 0.25f * 0.125f, 1e-4f);
    // r 0.3, straight part 0.4: two half discs and a 0.6 x 0.4 box.
    const float r = 0.3f;
    const float a = 0.2f;
    const float e = 4.0f * r / (3.0f * pi);
    const float disc = 2.0f * pi * r * r / 2.0f;
    const float boxMass = 2.0f * (2 * r) * (2 * a);
    const float inertia =
        boxMass * (4 * r * r + 4 * a * a) / 12.0f + 2.0f * disc * (r * r / 2 - e * e + (a + e) * (a + e));
    EXPECT_NEAR(BodyOf(pill)->mass, boxMass + 2.0f * disc, 1e-4f);
    EXPECT_NEAR(BodyOf(pill)->rotationalInertia, inertia, 1e-4f);
}

TEST_F(Box2DBodyTest, KinematicStaticAndSensorBodiesFollowTheirTransforms)
{
    Body2DComponent kinematic = BoxBody();
    kinematic.isKinematic = true;
    Body2DComponent sensor = BoxBody();
    sensor.isSensor = true;
    const Entity mover = WithBody(0, 5, kinematic);
    const Entity wall = WithBody(10, 5, StaticBox(0.5f, 0.5f));
    const Entity trigger = WithBody(20, 5, sensor);
    Steps(1);

    MoveTo(mover, 2.0f, 5.0f);
    MoveTo(wall, 12.0f, 5.0f);
    Steps(1);
    // The kinematic body reaches its transform in one step; its own transform is not written back.
    auto hitAt = [&](float x) {
        std::vector<RaycastHit2D> hits = backend.RaycastAll({x, 10.0f}, {0, -1}, 20.0f, 0xFFFFFFFFu);
        return hits.empty() ? -1.0f : 10.0f - hits.front().distance;
    };
    EXPECT_NEAR(hitAt(2.0f), 5.5f, 0.02f);
    EXPECT_NEAR(hitAt(12.0f), 5.5f, 0.02f);
    EXPECT_EQ(hitAt(10.0f), -1.0f);

    // A trigger stays where its transform is, however long it waits: it never falls.
    Steps(300);
    EXPECT_NEAR(hitAt(20.0f), 5.5f, 0.02f);
    Vector3 velocity{9, 9, 9};
    EXPECT_TRUE(backend.GetBodyVelocity(trigger, velocity));
    EXPECT_EQ(velocity, (Vector3{0, 0, 0}));
    EXPECT_EQ(PositionOf(trigger).y, 5.0f);
}

TEST_F(Box2DBodyTest, DynamicBodiesOwnTheirPoseAndBodiesComeAndGoWithTheirComponent)
{
    const Entity box = WithBody(0, 5, BoxBody());
    Steps(1);
    MoveTo(box, 3.0f, 9.0f); // a script's edit of a dynamic body is overwritten by the next write-back
    Steps(1);
    EXPECT_LT(PositionOf(box).x, 0.1f);
    EXPECT_LT(PositionOf(box).y, 5.0f);

    world.RemoveComponent<Body2DComponent>(box);
    Steps(1);
    EXPECT_FALSE(backend.HasBody(box));
    const Entity bodyless = world.CreateEntity(); // no transform: no body, tried again every step
    world.AddComponent(bodyless, BoxBody());
    Steps(2);
    EXPECT_FALSE(backend.HasBody(bodyless));
    world.AddComponent(bodyless, ECS::TransformComponent{});
    Steps(1);
    EXPECT_TRUE(backend.HasBody(bodyless));
}

TEST_F(Box2DBodyTest, MeshColliderAddsItsHullBesideTheBodyShape)
{
    // A 20-vertex outline: only 8 of them spread over it make the hull.
    const Entity e = WithBody(0, 0, Shaped(Body2DShapeType::Circle));
    BodyOf(e)->circleRadius = 0.1f;
    BodyOf(e)->isStatic = true;
    ECS::MeshColliderComponent collider;
    for (int i = 0; i < 20; ++i) {
        const float angle = 2.0f * 3.14159265f * float(i) / 20.0f;
        collider.vertices.push_back({2.0f * std::cos(angle), 2.0f * std::sin(angle), 0.0f});
    }
    collider.hasMeshData = true;
    world.AddComponent(e, collider);
    Steps(1);
    RaycastHit2D hit;
    ASSERT_TRUE(backend.Raycast({-5.0f, 0.0f}, {1, 0}, 10.0f, hit, 0xFFFFFFFFu));
    EXPECT_NEAR(hit.point.x, -2.0f, 0.01f); // vertex 10 at angle pi is one of the eight
}

TEST_F(Box2DBodyTest, GravityZonesPullBodiesInsideAndLetGoOutside)
{
    const Entity zone = Place(0, 0);
    ECS::GravityZoneComponent up;
    up.halfExtents = {5, 5, 5};
    up.gravityDirection = {0, 1, 0};
    up.gravityStrength = 9.81f;
    world.AddComponent(zone, up);
    const Entity inside = WithBody(0, 0, BoxBody());
    const Entity outside = WithBody(20, 0, BoxBody());
    Steps(30);
    EXPECT_GT(PositionOf(inside).y, 0.5f);
    EXPECT_LT(PositionOf(outside).y, -0.5f);
    // A stronger zone of higher priority wins.
    const Entity strong = Place(0, 0);
    ECS::GravityZoneComponent sideways = up;
    sideways.gravityDirection = {1, 0, 0};
    sideways.priority = 5;
    world.AddComponent(strong, sideways);
    const float x = PositionOf(inside).x;
    Steps(30);
    EXPECT_GT(PositionOf(inside).x, x + 0.5f);
}

TEST_F(Box2DBodyTest, SmallOperations)
{
    EXPECT_STREQ(backend.GetName(), "Box2D");
    for (const auto& [iterations, subSteps] : {std::pair{0u, 1u}, {1u, 1u}, {3u, 1u}, {4u, 2u}, {9u, 4u}, {10u, 5u}}) {
        backend.SetIterations(iterations);
        EXPECT_EQ(backend.GetSubSteps(), subSteps) << iterations;
    }
    Box2DBackend fresh;
    EXPECT_EQ(fresh.GetGravity(), (Vector2{0.0f, -9.81f}));
    fresh.SetGravity({0.0f, -1.0f});
    fresh.SetGravity({std::numeric_limits<float>::quiet_NaN(), 0.0f});
    EXPECT_EQ(fresh.GetGravity(), (Vector2{0.0f, -1.0f}));

    Body2DComponent kinematic = BoxBody();
    kinematic.isKinematic = true;
    const Entity mover = WithBody(0, 0, kinematic);
    const Entity box = WithBody(10, 0, BoxBody());
    Steps(1);
    Vector3 velocity{7, 7, 7};
    EXPECT_FALSE(backend.GetBodyVelocity(999, velocity));
    EXPECT_EQ(velocity, (Vector3{7, 7, 7}));
    backend.SetBodyState(mover, {5, 5, 0}, {1, 0, 0}); // velocity yes, position no
    backend.SetBodyState(box, {3, 3, 0}, {0, 0, 0});
    EXPECT_TRUE(backend.GetBodyVelocity(mover, velocity));
    EXPECT_EQ(velocity, (Vector3{1, 0, 0}));
    backend.Step(0.0f);
    backend.Step(-1.0f);
    EXPECT_NEAR(PositionOf(box).x, 10.0f, 1e-4f); // no step ran yet
    Steps(1);
    EXPECT_NEAR(PositionOf(box).x, 3.0f, 0.01f);
}

// A World::Clear restarts ids: the back-end is shut down and initialised again so that a new scene's entity
// never inherits an old body.
TEST_F(Box2DBodyTest, ShutdownAndInitializeForgetTheOldSceneButKeepTheCallbacks)
{
    Ground();
    const Entity old = WithBody(0, 0.52f, BoxBody());
    Steps(30);
    ASSERT_EQ(Count("enter"), 1);
    world.Clear();
    backend.Shutdown();
    backend.Initialize(&world);
    Ground();
    const Entity reused = WithBody(5, 0.52f, BoxBody());
    ASSERT_EQ(reused, old) << "the test needs the id to be reused";
    Steps(30);
    EXPECT_NEAR(PositionOf(reused).x, 5.0f, 0.01f);
    EXPECT_EQ(Count("exit"), 0);
    EXPECT_EQ(Count("enter"), 2); // the callbacks stayed installed
}

} // namespace
} // namespace Orvek::Physics::Test2D
