/*
 * Hands the Box2D back-end values that the library's asserts would stop on, and checks that each
 * is mended or held back. The first test runs a table of spoiled bodies, each row in a world of
 * its own; the second covers joints, the direct setters and the step time. Warnings are counted
 * over several steps, because a refused item is met again at each step and must not fill the log.
 * Some checks are simply that a call returns, since an assert would end the process.
 */
#include <functional>

#include "Box2DTestWorld.h"
#include "Support/LogCapture.h"
#include "Support/NonFinite.h"

namespace Orvek::Physics::Test2D {
namespace {

using Orvek::Testing::kInf;
using Orvek::Testing::kNaN;

struct BadBody {
    const char* name;
    std::function<void(ECS::TransformComponent&, Body2DComponent&)> spoil;
    bool hasBody;        ///< the library gets a body all the same (the value is mended or harmless)
    // Null means that the log is not looked at, not that it has to be empty.
    const char* warning; ///< logged once however many steps retry
};

// Each row would abort the player inside Box2D's asserts if it reached the library unchecked.
const BadBody kBadBodies[] = {
    {"NaN position", [](auto& t, auto&) { t.position.x = kNaN; }, false, "non-finite or out-of-range"},
    {"infinite position", [](auto& t, auto&) { t.position.y = kInf; }, false, "non-finite or out-of-range"},
    {"huge position", [](auto& t, auto&) { t.position.y = 3e38f; }, false, "non-finite or out-of-range"},
    {"NaN angle", [](auto& t, auto&) { t.rotation.z = kNaN; }, false, "non-finite or out-of-range"},
    {"NaN velocity", [](auto&, auto& b) { b.linearVelocity.x = kNaN; }, false, "non-finite or out-of-range"},
    {"NaN angular velocity", [](auto&, auto& b) { b.angularVelocity = kNaN; }, false, "non-finite or out-of-range"},
    {"NaN damping", [](auto&, auto& b) { b.linearDamping = kNaN; }, false, "non-finite or out-of-range"},
    {"negative damping", [](auto&, auto& b) { b.linearDamping = b.angularDamping = -3.0f; }, true, nullptr},
    {"NaN friction", [](auto&, auto& b) { b.friction = kNaN; }, false, "non-finite or out-of-range"},
    {"huge density",
     [](auto&, auto& b) {
         // Both values are finite, but the box covers 2e6 by 2e6 = 4e12, and 3e38 times that is
         // far beyond float's limit of about 3.4e38.
         b.density = 3e38f, b.boxHalfExtents = {1e6f, 1e6f};
     },
     false, "non-finite or out-of-range"},
    {"far offset of a small circle",
     [](auto&, auto& b) {
         // Around 9e6 neighbouring floats are 1 apart, so a radius of 0.01 added to the offset is
         // lost in rounding. A body is expected all the same.
         b.shapeType = Body2DShapeType::Circle, b.circleRadius = 0.01f, b.circleOffset = {9e6f, 0.0f};
     },
     true, nullptr},
    {"welded polygon points",
     [](auto&, auto& b) {
         b.shapeType = Body2DShapeType::Polygon;
         // Four distinct points, none more than about 0.0014 from another: too close together to
         // span a usable polygon.
         b.polygonVertices = {{0, 0}, {0.001f, 0}, {0, 0.001f}, {0.0005f, 0.0005f}};
     },
     true, nullptr},
    {"collinear polygon points",
     [](auto&, auto& b) {
         b.shapeType = Body2DShapeType::Polygon;
         // The last point is only 0.0001 off the line through the others, so the outline has next
         // to no area.
         b.polygonVertices = {{0, 0}, {1, 0}, {2, 0}, {3, 0.0001f}};
     },
     true, nullptr},
    {"empty polygon", [](auto&, auto& b) { b.shapeType = Body2DShapeType::Polygon; }, true, "Polygon has 0 vertices"},
    {"NaN polygon point",
     [](auto&, auto& b) {
         b.shapeType = Body2DShapeType::Polygon;
         // One NaN among good points refuses the whole body, whereas the finite but degenerate
         // outlines above still get one.
         b.polygonVertices = {{0, 0}, {1, 0}, {kNaN, 1}};
     },
     false, "non-finite or out-of-range"},
    {"zero and negative sizes",
     [](auto&, auto& b) {
         b.boxHalfExtents = {0.0f, -2.0f};
     },
     true, nullptr},
    {"negative capsule", [](auto&, auto& b) { b.shapeType = Body2DShapeType::Capsule, b.capsuleRadius = -1.0f; }, true,
     nullptr},
};

TEST(Box2DBadInputTest, BodiesTheLibraryWouldRefuseAreCheckedFirst)
{
    for (const BadBody& row : kBadBodies) {
        SCOPED_TRACE(row.name);
        ECS::World world;
        Box2DBackend backend;
        backend.Initialize(&world);
        // Starts after Initialize, so that only lines logged while stepping are counted.
        Testing::LogCapture log;
        ECS::TransformComponent transform;
        transform.position = {0.0f, 1.0f, 0.0f};
        Body2DComponent body;
        // The values are spoiled before they are added, so the back-end never sees a good version
        // of them first.
        row.spoil(transform, body);
        const Entity e = world.CreateEntity();
        world.AddComponent(e, transform);
        world.AddComponent(e, body);
        for (int i = 0; i < 5; ++i) {
            backend.Step(kStep);
        }
        EXPECT_EQ(backend.HasBody(e), row.hasBody);
        if (row.warning != nullptr) {
            EXPECT_EQ(log.Count(row.warning), 1u);
        }
        // A transform spoiled later is skipped by the sync, not passed on.
        world.GetComponent<ECS::TransformComponent>(e)->position.x = kNaN;
        // A static body follows its transform, so the flag makes the sync read the NaN. A dynamic
        // body would write its own pose over it.
        world.GetComponent<Body2DComponent>(e)->isStatic = true;
        backend.Step(kStep);
    }
}

TEST(Box2DBadInputTest, JointsAndStateTheLibraryWouldRefuse)
{
    ECS::World world;
    Box2DBackend backend;
    backend.Initialize(&world);
    Testing::LogCapture log;
    auto body = [&](float x) {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = {x, 0.0f, 0.0f};
        world.AddComponent(e, transform);
        world.AddComponent(e, Body2DComponent{});
        return e;
    };
    const Entity a = body(0.0f);
    const Entity b = body(3.0f);
    Joint2DComponent self;
    self.connectedEntity = a;
    world.AddComponent(a, self);
    Joint2DComponent spoiled;
    spoiled.type = 1;
    spoiled.connectedEntity = a;
    // The axis is the only bad value; the joint is otherwise between two different, existing
    // bodies.
    spoiled.axis = {kNaN, 0.0f};
    world.AddComponent(b, spoiled);
    for (int i = 0; i < 3; ++i) {
        backend.Step(kStep);
    }
    EXPECT_FALSE(backend.HasLiveJoint(a));
    EXPECT_FALSE(backend.HasLiveJoint(b));
    EXPECT_EQ(log.Count("connects the entity to itself"), 1u);
    EXPECT_EQ(log.Count("has a non-finite or out-of-range value"), 1u);

    // Each of the two calls spoils one argument and leaves the other good, so position and
    // velocity are tested apart.
    backend.SetBodyState(b, {kNaN, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    backend.SetBodyState(b, {0.0f, 0.0f, 0.0f}, {kInf, 0.0f, 0.0f});
    backend.SetGravity({kInf, 0.0f});
    backend.Step(kNaN);
    backend.Step(kInf);
    // The one valid step: a bad value stored by the calls above would enter the simulation here
    // and show in the velocity read below.
    backend.Step(kStep);
    Vector3 velocity;
    ASSERT_TRUE(backend.GetBodyVelocity(b, velocity));
    EXPECT_TRUE(std::isfinite(velocity.x) && std::isfinite(velocity.y));
}

} // namespace
} // namespace Orvek::Physics::Test2D
