/*
 * Checks how the Jolt back-end keeps its bodies in line with the components of a World: which
 * entities get a body, how transforms and velocities reach it, and how pose, velocity and ground
 * contact are written back. Tests build entities with the fixture's helpers, run fixed steps and
 * then read the components or ask the back-end directly. Bodies are made and dropped inside a
 * step, so a change to the World shows only after the next one, while setting the World drops the
 * old bodies at once. Several tests aim at the shortcuts of a step, which skips work when nothing
 * seems to have changed, and first run steps that let the shortcut take hold.
 */
#include <vector>

#include "ECS/Components/InteractionComponents.h"
#include "PhysicsTestWorld.h"
#include "Scene/SceneSerializer.h"

namespace Orvek::Physics::Test {
namespace {

using JoltBodyTest = PhysicsTestWorld;

/// One triangle, not convex: a shape only a static body can have.
ECS::MeshColliderComponent OneTriangleMesh()
{
    ECS::MeshColliderComponent collider;
    collider.convex = false;
    // Says that the vertices and indices below are already filled in, so the collider needs no
    // MeshComponent beside it.
    collider.hasMeshData = true;
    collider.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    collider.indices = {0, 1, 2};
    return collider;
}

TEST_F(JoltBodyTest, SphereFallsOntoBoxAndRests)
{
    StaticBox({0.0f, 0.0f, 0.0f}, {4.0f, 1.0f, 4.0f});
    const Entity sphere = DynamicSphere({0.0f, 3.0f, 0.0f});
    // The sphere has 2 units to fall; the remaining steps let the impact die down, so that the
    // speed check below holds.
    Steps(240);
    const Vector3 p = PositionOf(sphere);
    EXPECT_NEAR(p.y, 1.0f, 0.03f); // box top 0.5 plus radius 0.5
    EXPECT_NEAR(p.x, 0.0f, 0.01f);
    EXPECT_NEAR(p.z, 0.0f, 0.01f);
    const auto* rigidbody = RigidbodyOf(sphere);
    EXPECT_LT(rigidbody->velocity.Length(), 0.05f);
    EXPECT_TRUE(rigidbody->isGrounded);
}

TEST_F(JoltBodyTest, DefaultBodiesAtRestReadAsGrounded)
{
    Ground();
    // Box and sphere start exactly in contact, their half height of 0.5 above a ground whose top
    // is at 0, so ten steps are enough. The third body starts at 5 and is still high in the air by
    // then.
    const Entity box = DynamicBox({0.0f, 0.5f, 0.0f});
    const Entity sphere = DynamicSphere({3.0f, 0.5f, 0.0f});
    const Entity floating = DynamicBox({-3.0f, 5.0f, 0.0f});
    Steps(10);
    EXPECT_TRUE(RigidbodyOf(box)->isGrounded);
    EXPECT_TRUE(RigidbodyOf(sphere)->isGrounded);
    EXPECT_FALSE(RigidbodyOf(floating)->isGrounded);
}

struct FilterCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char* name;
    // Side A is the floor and side B the ball.
    uint32_t categoryA, maskA, categoryB, maskB;
    bool collide;
};

// Takes the World and back-end from the fixture and the current row of the table from the
// parameter interface.
class JoltFilterTest : public PhysicsTestWorld, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(JoltFilterTest, BodiesMeetOnlyWhenEachMaskHoldsTheOthersCategory)
{
    const FilterCase& c = GetParam();
    const Entity floor = StaticBox({0.0f, -0.5f, 0.0f}, {10.0f, 1.0f, 10.0f});
    auto* floorBox = world.GetComponent<ECS::BoxColliderComponent>(floor);
    // Set before the first step, so the bodies are created with these bits already in place.
    floorBox->categoryBits = c.categoryA;
    floorBox->collisionMask = c.maskA;
    const Entity ball = DynamicSphere({0.0f, 1.0f, 0.0f});
    auto* sphere = world.GetComponent<ECS::SphereColliderComponent>(ball);
    sphere->categoryBits = c.categoryB;
    sphere->collisionMask = c.maskB;
    Steps(90);
    // The floor's top is at 0: a ball of radius 0.5 that is held stops at 0.5, and one that is let
    // through is far below -2 after 90 steps.
    if (c.collide) {
        EXPECT_NEAR(PositionOf(ball).y, 0.5f, 0.05f) << c.name;
    } else {
        EXPECT_LT(PositionOf(ball).y, -2.0f) << c.name;
    }
}

// A pair meets when maskA & categoryB and maskB & categoryA are both non-zero. For cross_masks
// that is 4 & 4 and 2 & 2, so they collide; for one_way_only it is 4 & 4 but 1 & 2 = 0, so they do
// not. A category of 0 can match no mask, not even a full one.
INSTANTIATE_TEST_SUITE_P(Masks, JoltFilterTest,
                         ::testing::Values(FilterCase{"defaults", 1, 0xFFFFFFFF, 1, 0xFFFFFFFF, true},
                                           FilterCase{"mask_zero_on_one_side", 1, 0xFFFFFFFF, 1, 0, false},
                                           FilterCase{"mask_zero_on_other_side", 1, 0, 1, 0xFFFFFFFF, false},
                                           FilterCase{"disjoint_categories", 2, 2, 4, 4, false},
                                           FilterCase{"cross_masks", 2, 4, 4, 2, true},
                                           FilterCase{"one_way_only", 2, 4, 4, 1, false},
                                           FilterCase{"category_zero", 0, 0xFFFFFFFF, 1, 0xFFFFFFFF, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JoltBodyTest, TriggerLetsBodiesThrough)
{
    const Entity zone = StaticBox({0.0f, 0.0f, 0.0f}, {4.0f, 1.0f, 4.0f});
    // The same box without this flag would stop the ball at y = 1.
    world.GetComponent<ECS::BoxColliderComponent>(zone)->isTrigger = true;
    const Entity ball = DynamicSphere({0.0f, 2.0f, 0.0f});
    Steps(90);
    EXPECT_LT(PositionOf(ball).y, -2.0f);
}

TEST_F(JoltBodyTest, BodiesFollowTheirComponentsLifetime)
{
    const Entity a = DynamicBox({0.0f, 5.0f, 0.0f});
    Steps(1);
    EXPECT_TRUE(backend->HasBody(a));
    // Transform and rigidbody stay behind; losing the only collider is enough to drop the body.
    world.RemoveComponent<ECS::BoxColliderComponent>(a);
    Steps(1);
    EXPECT_FALSE(backend->HasBody(a));

    // The other half of the rule: a collider without a transform gives no body either.
    const Entity noTransform = world.CreateEntity();
    world.AddComponent(noTransform, ECS::SphereColliderComponent{});
    Steps(1);
    EXPECT_FALSE(backend->HasBody(noTransform));
}

// A step whose collider lists are as they were skips the gather; what changed without changing the lists must
// still be seen: a new World with the same lists, a transform that comes later, a rebuild that fails and one
// that works again.
TEST_F(JoltBodyTest, BodiesFollowChangesThatLeaveTheColliderListsAlone)
{
    const Entity old = DynamicSphere({0.0f, 5.0f, 0.0f});
    // The first step gathers the collider lists and the second finds them unchanged, which is the
    // state the new World has to break through.
    Steps(2);
    world.Clear();
    backend->SetWorld(&world);
    const Entity reused = DynamicSphere({0.0f, 5.0f, 0.0f});
    ASSERT_EQ(reused, old) << "the test needs the id to be reused";
    Steps(1);
    EXPECT_TRUE(backend->HasBody(reused)) << "the same list in a new World";

    const Entity late = world.CreateEntity();
    world.AddComponent(late, ECS::SphereColliderComponent{});
    // Again two steps: the refused entity is already in a known list when its transform arrives,
    // so the list itself gives no hint of the change.
    Steps(2);
    ASSERT_FALSE(backend->HasBody(late));
    world.AddComponent(late, ECS::TransformComponent{});
    Steps(1);
    EXPECT_TRUE(backend->HasBody(late)) << "a transform added later";

    const Entity mesh = Place({5.0f, 0.0f, 0.0f});
    world.AddComponent(mesh, OneTriangleMesh());
    Steps(2);
    ASSERT_TRUE(backend->HasBody(mesh));
    // Adds a rigidbody but touches no collider list. The rebuild as a moving body fails, and the
    // old static body must not stay behind.
    MakeDynamic(mesh);
    Steps(2);
    EXPECT_FALSE(backend->HasBody(mesh)) << "a triangle mesh cannot move";
    // Edits the rigidbody in place, so no component is added or removed; the change of type alone
    // must bring the body back.
    RigidbodyOf(mesh)->bodyType = kStatic;
    Steps(1);
    EXPECT_TRUE(backend->HasBody(mesh)) << "static again";
}

// A World::Clear restarts ids; setting the World again drops the old scene's bodies, so the new entity of a
// reused id gets its own body where its transform says.
TEST_F(JoltBodyTest, SettingTheWorldAgainForgetsTheOldScene)
{
    const Entity old = DynamicSphere({0.0f, 5.0f, 0.0f});
    Steps(10);
    world.Clear();
    backend->SetWorld(&world);
    // Read before any step, so it is SetWorld itself that drops the bodies.
    EXPECT_EQ(backend->GetBodyCount(), 0u);
    const Entity reused = DynamicSphere({10.0f, 5.0f, 0.0f});
    ASSERT_EQ(reused, old) << "the test needs the id to be reused";
    Steps(1);
    // A body left over from the old scene would write its own pose back, with x = 0 and a height
    // already lowered by ten steps of falling.
    EXPECT_NEAR(PositionOf(reused).x, 10.0f, 1e-3f);
    EXPECT_GT(PositionOf(reused).y, 4.9f);
}

TEST_F(JoltBodyTest, MotionTypeFollowsTheRigidbody)
{
    const Entity e = DynamicBox({0.0f, 5.0f, 0.0f});
    Steps(5);
    EXPECT_LT(PositionOf(e).y, 5.0f);
    // Casts straight down from y = 20 at the given x, so the hit is the top of whatever body
    // really stands there, whatever its transform says.
    const auto topAt = [&](float x) {
        return backend->Raycast({{x, 20.0f, 0.0f}, {0.0f, -1.0f, 0.0f}}, 40.0f, kAllLayers);
    };

    // Without a rigidbody the body turns static and follows its transform.
    world.RemoveComponent<ECS::RigidbodyComponent>(e);
    world.GetComponent<ECS::TransformComponent>(e)->position = {3.0f, 2.0f, 0.0f};
    Steps(5);
    RaycastHit hit = topAt(3.0f);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.entity, e);
    // The centre at 2 plus half the box height of 1 gives 2.5.
    EXPECT_NEAR(hit.point.y, 2.5f, 1e-3f);
    Vector3 linear;
    Vector3 angular;
    ASSERT_TRUE(backend->GetBodyVelocity(e, linear, angular));
    // The body was falling a moment ago; turning static must also clear that speed.
    EXPECT_EQ(linear, Vector3{});

    // Kinematic: moved towards its transform over the step.
    MakeDynamic(e, kKinematic);
    world.GetComponent<ECS::TransformComponent>(e)->position = {-3.0f, 1.0f, 0.0f};
    Steps(2);
    hit = topAt(-3.0f);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.entity, e);
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
}

// The step drives a static or kinematic body only when its transform differs from the pose it last handed
// over; a script's edit between steps must still get through, and so must a move by hand.
TEST_F(JoltBodyTest, TransformsChangedBetweenStepsStillMoveStaticAndKinematicBodies)
{
    const Entity wall = StaticBox({0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
    const Entity lift = StaticBox({5.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 1.0f});
    MakeDynamic(lift, kKinematic);
    const auto topAt = [&](float x) {
        return backend->Raycast({{x, 20.0f, 0.0f}, {0.0f, -1.0f, 0.0f}}, 40.0f, kAllLayers);
    };
    // These steps hand over the first poses and then find them unchanged, so the edits below meet
    // bodies that the step has begun to skip.
    Steps(10);

    world.GetComponent<ECS::TransformComponent>(wall)->position = {0.0f, 3.0f, 0.0f};
    world.GetComponent<ECS::TransformComponent>(lift)->position = {5.0f, 3.0f, 0.0f};
    Steps(2);
    RaycastHit hit = topAt(0.0f);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.entity, wall);
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
    hit = topAt(5.0f);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.entity, lift);
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);

    // Moved by hand, the static body goes back to its unchanged transform at the next step.
    backend->SetBodyState(wall, {0.0f, 8.0f, 0.0f}, Quaternion{}, {}, {});
    // The transform still says y = 3 and has not changed, so comparing it only with the last pose
    // handed over would leave the wall at 8. The top must be back at 3.5.
    Steps(1);
    hit = topAt(0.0f);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
}

// Resting bodies skip their ground probe while nothing around them changes; an edit of their transform and
// the loss of their ground must both still show.
TEST_F(JoltBodyTest, RestingBodyIsWrittenBackAndLosesItsGround)
{
    const Entity ground = Ground();
    const Entity box = DynamicBox({0.0f, 0.5f, 0.0f});
    Steps(120);
    // Stops the test here if the box is still awake, since the checks below would then say nothing
    // about the shortcut for sleeping bodies.
    ASSERT_TRUE(RigidbodyOf(box)->isSleeping) << "the test needs the box asleep";
    EXPECT_TRUE(RigidbodyOf(box)->isGrounded);

    world.GetComponent<ECS::TransformComponent>(box)->position = {2.0f, 7.0f, 0.0f};
    Steps(1);
    // For a dynamic body the transform is an output: the edit is overwritten with the body's own
    // pose, even while it sleeps.
    EXPECT_NEAR(PositionOf(box).x, 0.0f, 0.01f);
    EXPECT_NEAR(PositionOf(box).y, 0.5f, 0.05f);
    EXPECT_TRUE(RigidbodyOf(box)->isGrounded);

    // Takes the ground's body away with its collider. The sleeping box does not probe by itself,
    // so the loss has to reach it another way.
    world.RemoveComponent<ECS::BoxColliderComponent>(ground);
    Steps(1);
    EXPECT_FALSE(RigidbodyOf(box)->isGrounded);
}

// A body's probe tries the body that held it up last time before it searches; a support that is still
// there but no longer under the body must not keep it grounded.
TEST_F(JoltBodyTest, BodyWhoseSupportMovesAwayLosesItsGround)
{
    const Entity ground = Ground();
    const Entity box = DynamicBox({0.0f, 0.5f, 0.0f});
    // Few enough steps that the box has not gone to sleep, yet enough for it to remember its
    // support.
    Steps(10);
    ASSERT_FALSE(RigidbodyOf(box)->isSleeping) << "the test needs the box awake, probing at every step";
    ASSERT_TRUE(RigidbodyOf(box)->isGrounded);

    world.GetComponent<ECS::TransformComponent>(ground)->position = {100.0f, -0.5f, 0.0f};
    Steps(1);
    EXPECT_FALSE(RigidbodyOf(box)->isGrounded);

    world.GetComponent<ECS::TransformComponent>(ground)->position = {0.0f, -0.5f, 0.0f};
    // In the one step without ground the box has sunk only a tiny distance, so the ground slides
    // back in close beneath it and counts again.
    Steps(1);
    EXPECT_TRUE(RigidbodyOf(box)->isGrounded) << "found again by the full search";
}

// Enough bodies that the write-back is shared out in ranges over the workers: every body of every range, the
// last short one included, gets its pose, velocity and ground written.
TEST_F(JoltBodyTest, ManyBodiesAreAllWrittenBackWithTheirGround)
{
    Ground();
    std::vector<Entity> resting;
    std::vector<Entity> drifting;
    for (int i = 0; i < 150; ++i) {
        // Twelve columns 1.5 apart leave gaps of 0.5 between the unit boxes. 150 boxes fill twelve
        // rows and put six in a thirteenth, with x from -9 to 7.5.
        const float x = static_cast<float>(i % 12) * 1.5f - 9.0f;
        const float z = static_cast<float>(i / 12) * 1.5f - 9.0f;
        resting.push_back(DynamicBox({x, 0.5f, z}));
        // High above, weightless and drifting sideways: never grounded, moved only by its velocity.
        const Entity up = DynamicBox({x, 10.0f, z});
        RigidbodyOf(up)->useGravity = false;
        RigidbodyOf(up)->velocity = {1.0f, 0.0f, 0.0f};
        drifting.push_back(up);
    }
    constexpr int kSteps = 12;
    Steps(kSteps);
    for (size_t i = 0; i < resting.size(); ++i) {
        EXPECT_TRUE(RigidbodyOf(resting[i])->isGrounded) << "resting box " << i;
        EXPECT_NEAR(PositionOf(resting[i]).y, 0.5f, 0.05f) << "resting box " << i;
    }
    for (size_t i = 0; i < drifting.size(); ++i) {
        // Repeats the formula of the loop above, which works because drifting keeps the order of
        // creation.
        const float startX = static_cast<float>(i % 12) * 1.5f - 9.0f;
        EXPECT_FALSE(RigidbodyOf(drifting[i])->isGrounded) << "drifting box " << i;
        // At speed 1 the box moves by the time that has passed, twelve steps, so a body missed by
        // the write-back would still show its start.
        EXPECT_NEAR(PositionOf(drifting[i]).x, startX + kSteps * kStep, 1e-3f) << "drifting box " << i;
        // The narrow tolerance also rules out noticeable damping: a loss of 5 percent a second
        // would already cost about 0.01 here.
        EXPECT_NEAR(RigidbodyOf(drifting[i])->velocity.x, 1.0f, 1e-3f) << "drifting box " << i;
    }
}

// An entity with two collider kinds, or listed twice, is gathered once.
TEST_F(JoltBodyTest, EntityWithTwoColliderKindsGetsOneBody)
{
    const Entity e = DynamicBox({0.0f, 5.0f, 0.0f});
    world.AddComponent(e, ECS::SphereColliderComponent{});
    const Entity other = DynamicSphere({3.0f, 5.0f, 0.0f});
    Steps(2);
    // Two entities with three colliders between them: a count of 3 would mean one body for each
    // collider.
    EXPECT_EQ(backend->GetBodyCount(), 2u);
    world.RemoveComponent<ECS::BoxColliderComponent>(e);
    Steps(1);
    EXPECT_TRUE(backend->HasBody(e)) << "the sphere still holds it";
    world.RemoveComponent<ECS::SphereColliderComponent>(e);
    Steps(1);
    EXPECT_FALSE(backend->HasBody(e));
    EXPECT_TRUE(backend->HasBody(other));
}

TEST_F(JoltBodyTest, VelocityWrittenToTheComponentReachesTheBody)
{
    const Entity e = DynamicSphere({0.0f, 0.0f, 0.0f});
    RigidbodyOf(e)->useGravity = false;
    // Creates the body first, so the velocity below has to reach an existing body and is not
    // merely its starting value.
    Steps(1);
    RigidbodyOf(e)->velocity = {2.0f, 0.0f, 0.0f};
    Steps(30);
    // 30 steps of 1/60 s at speed 2 make 1 unit.
    EXPECT_NEAR(PositionOf(e).x, 1.0f, 0.05f);
    EXPECT_NEAR(PositionOf(e).y, 0.0f, 1e-4f);
}

TEST_F(JoltBodyTest, GravityZonePullsTowardsItsCentre)
{
    const Entity zone = Place({0.0f, 10.0f, 0.0f});
    ECS::GravityZoneComponent gravity;
    gravity.shape = ECS::GravityZoneShape::Sphere;
    gravity.mode = ECS::GravityZoneMode::TowardsCentre;
    // The zone reaches 20 from its centre at y = 10, so the ball at 5 lies inside it and is pulled
    // up; under plain gravity it would fall below 5.
    gravity.halfExtents = {20.0f, 20.0f, 20.0f};
    world.AddComponent(zone, gravity);
    const Entity ball = DynamicSphere({0.0f, 5.0f, 0.0f});
    Steps(20);
    EXPECT_GT(PositionOf(ball).y, 5.0f);
}

TEST_F(JoltBodyTest, ExternalListReplacesGathering)
{
    const Entity listed = DynamicBox({0.0f, 5.0f, 0.0f});
    const Entity other = DynamicBox({3.0f, 5.0f, 0.0f});
    // The entity is listed twice on purpose and must still get a single body, while the unlisted
    // box gets none although it has all the components.
    backend->SetExternalEntityList({listed, listed});
    Steps(1);
    EXPECT_TRUE(backend->HasBody(listed));
    EXPECT_FALSE(backend->HasBody(other));
    EXPECT_EQ(backend->GetBodyCount(), 1u);
}

TEST_F(JoltBodyTest, MeshColliderTakesItsGeometryFromTheMesh)
{
    const Entity e = Place({0.0f, 0.0f, 0.0f});
    ECS::MeshComponent mesh;
    for (const Vector3& p : {Vector3{-1, 0, -1}, Vector3{1, 0, -1}, Vector3{1, 0, 1}, Vector3{-1, 0, 1}}) {
        ECS::Vertex v;
        v.position = p;
        mesh.vertices.push_back(v);
    }
    // Both triangles are wound to face up, towards the falling ball: for the first, (2, 0, 2) x
    // (2, 0, 0) = (0, 4, 0).
    mesh.indices = {0, 2, 1, 0, 3, 2};
    world.AddComponent(e, mesh);
    ECS::MeshColliderComponent collider;
    collider.convex = false;
    world.AddComponent(e, collider);
    const Entity ball = DynamicSphere({0.0f, 2.0f, 0.0f});
    Steps(90);
    // The step copies the geometry into the collider itself, so afterwards it holds the four
    // vertices and is marked as filled.
    const auto* filled = world.GetComponent<ECS::MeshColliderComponent>(e);
    EXPECT_TRUE(filled->hasMeshData);
    EXPECT_EQ(filled->vertices.size(), 4u);
    EXPECT_TRUE(backend->HasBody(e));
    EXPECT_NEAR(PositionOf(ball).y, 0.5f, 0.05f);
}

TEST_F(JoltBodyTest, TriangleMeshOnAMovingBodyGetsNoBody)
{
    const Entity e = Place({0.0f, 0.0f, 0.0f});
    ECS::MeshColliderComponent collider = OneTriangleMesh();
    world.AddComponent(e, collider);
    MakeDynamic(e);
    Steps(2);
    EXPECT_FALSE(backend->HasBody(e));

    // An index past the vertex list is refused as well.
    const Entity broken = Place({5.0f, 0.0f, 0.0f});
    // Only 0 to 2 are valid with three vertices. This entity has no rigidbody, so the bad index is
    // the sole reason for the refusal.
    collider.indices = {0, 1, 7};
    world.AddComponent(broken, collider);
    Steps(1);
    EXPECT_FALSE(backend->HasBody(broken));
}

TEST_F(JoltBodyTest, TinyShapesStillGetBodies)
{
    const Entity flat = StaticBox({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    const Entity capsule = Place({2.0f, 0.0f, 0.0f});
    ECS::CapsuleColliderComponent shortCapsule;
    shortCapsule.radius = 0.5f;
    // Shorter than its two radii together, 1.0, so taking the round ends off the height would
    // leave -0.8 for the part between them.
    shortCapsule.height = 0.2f;
    shortCapsule.direction = 0;
    world.AddComponent(capsule, shortCapsule);
    Steps(1);
    EXPECT_TRUE(backend->HasBody(flat));
    EXPECT_TRUE(backend->HasBody(capsule));
}

TEST_F(JoltBodyTest, NothingHappensWithoutAWorldOrAStepLength)
{
    // Never given a World: stepping it does nothing, and its queries come back empty.
    JoltBackend lonely;
    lonely.Step(kStep);
    EXPECT_EQ(lonely.GetBodyCount(), 0u);
    EXPECT_FALSE(lonely.Raycast({{0, 5, 0}, {0, -1, 0}}, 10.0f, kAllLayers).hit);
    EXPECT_TRUE(lonely.OverlapSphere({}, 100.0f, kAllLayers).empty());

    const Entity e = DynamicBox({0.0f, 5.0f, 0.0f});
    // A step of zero or negative length returns before bodies are gathered, so the box has no body
    // yet and keeps its height.
    backend->Step(0.0f);
    backend->Step(-1.0f);
    EXPECT_EQ(backend->GetBodyCount(), 0u);
    EXPECT_FLOAT_EQ(PositionOf(e).y, 5.0f);
}

} // namespace
} // namespace Orvek::Physics::Test

namespace Orvek::Physics::Test {
namespace {

TEST_F(JoltBodyTest, BodiesOfALoadedSceneFallAndCollide)
{
    Scene::SceneSerializer serializer(&world);
    const Scene::SceneLoadResult result = serializer.LoadFromString(R"({"entities": [
        {"transform": {"position": [0, -0.5, 0]}, "boxCollider": {"size": [20, 1, 20]}},
        {"transform": {"position": [0, 4, 0]}, "boxCollider": {}, "rigidbody": {"mass": 2}}
    ]})",
                                                                    true);
    // Both asserts come before the indexing below, which would read past the end if the load had
    // failed.
    ASSERT_TRUE(result.success) << result.error;
    ASSERT_EQ(result.createdEntities.size(), 2u);
    // Entities come back in the order of the scene text, so index 1 is the one with the rigidbody.
    const Entity crate = result.createdEntities[1];
    Steps(180);
    // The floor's top is at -0.5 + 0.5 = 0. The crate gives no size and rests at 0.5, which fits a
    // default box of 1 unit; its rigidbody names no type and still falls.
    EXPECT_NEAR(PositionOf(crate).y, 0.5f, 0.03f);
    EXPECT_TRUE(RigidbodyOf(crate)->isGrounded);
}

} // namespace
} // namespace Orvek::Physics::Test
