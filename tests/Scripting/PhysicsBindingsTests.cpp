/*
 * Runs small scripts through the host and compares the lines they Trace with expected text, so a
 * check covers both the binding and the back-end behind it. The fixture points the host's services
 * at one World and two back-ends, and tests set a service to null to see what scripts get without
 * it. Ray and overlap tests first bring the back-end up to date, with Step for 3D and SyncBodies
 * for 2D. Forces, joint settings and the 3D box check work on components in the World, so they
 * show results without a step. Entity ids travel into the scripts as decimal text, and 0 stands
 * for no entity.
 */
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Physics/Box2DBackend.h"
#include "Physics/JoltBackend.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsPhysics.h"
#include "Scripting/ScriptBindingsScene.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting {
namespace {

using ECS::Entity;
using Math::Vector3;
using Strings = std::vector<std::string>;

constexpr float kStep = 1.0f / 60.0f;
// Script locals for values no script should hand to a back-end (float division by zero raises instead).
const std::string kNonFinite = "float inf = 1e38f * 10.0f; float nan = inf - inf; ";

/// Scripts over a World with the real Jolt and Box2D back-ends as the physics contexts.
class PhysicsBindingsTest : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        // The inherited host is set up before its services are pointed at this class's World and
        // back-ends.
        ScriptFixture::SetUp();
        physics.SetWorld(&world);
        physics2D.Initialize(&world);
        host.Services().world = &world;
        host.Services().physics = &physics;
        host.Services().physics2D = &physics2D;
        FlushDeferredDestroys(host.Services().world); // a fresh creation count
    }

    // The World and the back-ends belong to this class and are destroyed before the inherited
    // host, so the host's pointers to them are cleared here, before they could dangle.
    void TearDown() override
    {
        host.Services().physics2D = nullptr;
        host.Services().physics = nullptr;
        host.Services().world = nullptr;
        // The world pointer was cleared just above, so this call gets null and has no World to
        // work on.
        FlushDeferredDestroys(host.Services().world);
        ScriptFixture::TearDown();
    }

    // The entity gets a transform and nothing else, so it is also the plain entity for tests about
    // absent components.
    Entity Place(const Vector3& position)
    {
        const Entity e = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position = position;
        world.AddComponent(e, transform);
        return e;
    }

    // The size is the full edge length, not half of it: a size of 2 at the origin spans -1 to 1. A
    // collider without a rigidbody is enough for the back-end to make a body that rays can hit.
    Entity Box(const Vector3& position, const Vector3& size, uint32_t categoryBits = 1)
    {
        const Entity e = Place(position);
        ECS::BoxColliderComponent box;
        box.size = size;
        box.categoryBits = categoryBits;
        world.AddComponent(e, box);
        return e;
    }

    // Gravity is off so that a velocity read back comes from the script calls alone. The tests use
    // code 0 for dynamic, 1 for kinematic and 2 for fixed bodies. The returned pointer lets a
    // caller change the stored component directly.
    ECS::RigidbodyComponent* Rigidbody(Entity e, uint8_t bodyType, float mass)
    {
        ECS::RigidbodyComponent rigidbody;
        rigidbody.bodyType = static_cast<ECS::BodyType>(bodyType); // the stored codes
        rigidbody.mass = mass;
        rigidbody.useGravity = false;
        return world.AddComponent(e, rigidbody);
    }

    static std::string Id(Entity e) { return std::to_string(e); }

    // Declared before the back-ends that are given its address, so it is destroyed after them.
    ECS::World world;
    Physics::JoltBackend physics;
    Physics::Box2DBackend physics2D;
};

TEST_F(PhysicsBindingsTest, RaysHitAndMissByLayerWithDistanceInMetres)
{
    // The top face lies at y = 0.5, so a ray straight down from y = 5 travels 4.5 to reach it: a
    // reach of 10 hits and a reach of 4 falls short. Category 2 lets the masks below tell layers
    // apart.
    const Entity crate = Box({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 2u);
    physics.Step(kStep); // the body appears at the next step

    struct Case {
        const char* mask;
        bool hit;
    };
    // A ray meets a body when mask and category share a bit. The crate's category is 2, so mask 3
    // (binary 11) hits, while 1, 4 and 0 have no bit in common with it.
    const Case cases[] = {{"0xFFFFFFFF", true}, {"2", true}, {"3", true}, {"1", false}, {"4", false}, {"0", false}};
    for (const Case& c : cases) {
        const std::string m = c.mask;
        // Both forms of the ray run in one snippet and have to agree. On a miss the record's
        // entity reads 0.
        EXPECT_EQ(RunSnippet("RaycastHit h; bool hit = Physics_RaycastHit(Vector3(0, 5, 0), Vector3(0, -1, 0), 10, " +
                             m + ", h); Trace('' + hit + Physics_Raycast(Vector3(0, 5, 0), Vector3(0, -1, 0), 10, " +
                             m + ") + ' ' + h.entity);"),
                  Strings{std::string(c.hit ? "truetrue " + Id(crate) : "falsefalse 0")})
            << m;
    }

    // A long direction is made unit first: the distance is metres from the origin to the top face.
    EXPECT_EQ(RunSnippet("RaycastHit h; Physics_RaycastHit(Vector3(0, 5, 0), Vector3(0, -10, 0), 10, h);"
                         "Trace('' + (Abs(h.distance - 4.5f) < 1e-4f) + ' ' + (Abs(h.point.y - 0.5f) < 1e-4f) + ' ' + "
                         "h.normal.y + ' ' + "
                         "(h.entity == " +
                         Id(crate) + "));"),
              Strings{"true true 1 true"});
    // Out of reach, zero or non-finite: a miss, and out keeps the default record.
    const char* const misses[] = {
        "Physics_RaycastHit(Vector3(0, 5, 0), Vector3(0, -1, 0), 4, h)",
        "Physics_RaycastHit(Vector3(0, 5, 0), Vector3(0, 0, 0), 10, h)",
        "Physics_RaycastHit(Vector3(0, 5, 0), Vector3(0, 1e-7f, 0), 10, h)",
        "Physics_RaycastHit(Vector3(0, 5, nan), Vector3(0, -1, 0), 10, h)",
        "Physics_RaycastHit(Vector3(0, 5, 0), Vector3(0, -1, 0), inf, h)",
        "Physics_RaycastHit(Vector3(0, 5, 0), Vector3(0, -inf, 0), 10, h)",
    };
    // The record is filled with 7 and 9 beforehand, so the zeros show that a miss resets it
    // instead of leaving old values. The 1 in "false0010" is normal.y, since the default normal
    // points up. A direction of length 1e-7 counts as zero.
    for (const char* call : misses) {
        EXPECT_EQ(RunSnippet(kNonFinite + "RaycastHit h; h.distance = 7; h.entity = 9; bool hit = " + call +
                             "; Trace('' + hit + h.distance + h.entity + h.normal.y + h.point.x);"),
                  Strings{"false0010"})
            << call;
    }

    // Without a back-end the ray still resets the record, so entity goes from 9 to 0, and the
    // yes-or-no queries answer false.
    host.Services().physics = nullptr;
    EXPECT_EQ(RunSnippet("RaycastHit h; h.entity = 9; Trace('' + Physics_RaycastHit(Vector3(0, 5, 0), "
                         "Vector3(0, -1, 0), 10, h) + h.entity + Physics_Raycast(Vector3(0, 5, 0), Vector3(0, -1, 0), "
                         "10) + Physics_CheckSphere(Vector3(0, 0, 0), 5));"),
              Strings{"false0falsefalse"});
}

// There is no Step here: the box check goes through the colliders stored in the World, so it sees
// them before any Jolt body has been made.
TEST_F(PhysicsBindingsTest, CheckBoxMeetsBoxCollidersOnly)
{
    Box({0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, 2u); // spans -1 to 1
    // The query placed right on this ball has to answer false, because the check passes over
    // sphere colliders.
    const Entity ball = Place({10.0f, 0.0f, 0.0f});
    world.AddComponent(ball, ECS::SphereColliderComponent{});
    const Entity shifted = Box({-20.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // The collider's centre is an offset from the transform, so this box sits around (-20, 5, 0)
    // and spans y from 4.5 to 5.5. A query at y = 0 has to miss it.
    world.GetComponent<ECS::BoxColliderComponent>(shifted)->center = {0.0f, 5.0f, 0.0f};

    struct Case {
        const char* call;
        bool meets;
    };
    // The second vector holds half extents. At x = 2 a half extent of 1 reaches from 1 to 3 and
    // just touches the box's face at 1; at 2.01 it starts at 1.01 and misses. Taken as a full size
    // it would start at 1.5, and the first case would fail. Touching counts as meeting.
    const Case cases[] = {
        {"Physics_CheckBox(Vector3(2, 0, 0), Vector3(1, 1, 1))", true},      // faces touch
        {"Physics_CheckBox(Vector3(2.01f, 0, 0), Vector3(1, 1, 1))", false}, // just apart
        {"Physics_CheckBox(Vector3(0, 0, 0), Vector3(0.1f, 0.1f, 0.1f))", true},
        {"Physics_CheckBox(Vector3(10, 0, 0), Vector3(0.5f, 0.5f, 0.5f))", false}, // a sphere collider
        {"Physics_CheckBox(Vector3(-20, 5, 0), Vector3(0.1f, 0.1f, 0.1f))", true}, // position + center
        {"Physics_CheckBox(Vector3(-20, 0, 0), Vector3(0.1f, 0.1f, 0.1f))", false},
        {"Physics_CheckBox(Vector3(0, 0, 0), Vector3(1, 1, 1), 2)", true},
        {"Physics_CheckBox(Vector3(0, 0, 0), Vector3(1, 1, 1), 1)", false},
        {"Physics_CheckBox(Vector3(0, 0, 0), Vector3(1, nan, 1))", false},
        {"Physics_CheckSphere(Vector3(0, 0, 0), inf)", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSnippet(kNonFinite + "Trace('' + " + c.call + ");"), Strings{c.meets ? "true" : "false"})
            << c.call;
    }
    // The answer needs the 3D back-end to be set, even though the colliders come from the World.
    host.Services().physics = nullptr;
    EXPECT_EQ(RunSnippet("Trace('' + Physics_CheckBox(Vector3(0, 0, 0), Vector3(1, 1, 1)));"), Strings{"false"});
}

// The bindings change the rigidbody's velocity directly, so the results can be read without a
// Step.
TEST_F(PhysicsBindingsTest, ForcesMoveDynamicBodiesOnly)
{
    const Entity dynamic = Place({});
    Rigidbody(dynamic, 0, 2.0f);
    const Entity kinematic = Place({});
    Rigidbody(kinematic, 1, 2.0f);
    const Entity fixed = Place({});
    Rigidbody(fixed, 2, 2.0f);
    // Dividing by this mass would give an infinite velocity, so a dynamic body with mass 0 has to
    // be left alone like the kinematic and fixed ones.
    const Entity massless = Place({});
    Rigidbody(massless, 0, 0.0f);
    for (const Entity e : {dynamic, kinematic, fixed, massless}) {
        RunSnippet("Physics_AddForce(" + Id(e) + ", Vector3(0, 10, 0)); Physics_AddImpulse(" + Id(e) +
                   ", Vector3(4, 0, 0));");
    }
    // A force of 10 on mass 2 adds 10 / 2 = 5 at once, with no time step in the sum. The impulse
    // of 4 adds 4 / 2 = 2 in the same way.
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::RigidbodyComponent>(dynamic)->velocity.y, 5.0f);
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::RigidbodyComponent>(dynamic)->velocity.x, 2.0f);
    for (const Entity e : {kinematic, fixed, massless}) {
        EXPECT_FLOAT_EQ(world.GetComponent<ECS::RigidbodyComponent>(e)->velocity.y, 0.0f) << e;
    }
    // Velocity and gravity scale are set whatever the body type; an entity without a rigidbody answers zero.
    EXPECT_EQ(RunSnippet("Physics_SetVelocity(" + Id(fixed) + ", Vector3(1, 2, 3)); Physics_SetGravityScale(" +
                         Id(fixed) + ", 3); Vector3 v = Physics_GetVelocity(" + Id(fixed) +
                         "); Vector3 none = Physics_GetVelocity(999); Trace(v.x + ',' + v.y + ',' + v.z + ' ' + "
                         "none.y);"),
              Strings{"1,2,3 0"});
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::RigidbodyComponent>(fixed)->gravityScale, 3.0f);
}

// The overlap calls return a count and leave the entities in a list that Physics_GetOverlapResult
// reads by index. The list outlives the snippet that filled it, which is why a later snippet could
// see stale entries if a call failed to replace it.
TEST_F(PhysicsBindingsTest, OverlapQueriesReplaceTheResultList)
{
    const Entity crate = Box({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    physics.Step(kStep);
    // The count is 1, so index 0 gives the crate, while 1 and -1 are out of range and give 0. The
    // expression has to run the query before it reads the list.
    EXPECT_EQ(RunSnippet("Trace('' + Physics_OverlapSphereEntities(Vector3(0, 1, 0), 2) + ' ' + "
                         "Physics_GetOverlapResult(0) + ' ' + Physics_GetOverlapResult(1) + ' ' + "
                         "Physics_GetOverlapResult(-1) + ' ' + Physics_CheckSphere(Vector3(0, 1, 0), 2));"),
              Strings{"1 " + Id(crate) + " 0 0 true"});
    // An empty answer, or a refused one, replaces the list too.
    EXPECT_EQ(RunSnippet("Trace('' + Physics_OverlapBoxEntities(Vector3(50, 0, 0), Vector3(1, 1, 1)) + ' ' + "
                         "Physics_GetOverlapResult(0));"),
              Strings{"0 0"});
    // Puts the crate back in the list, so that the 0 read after the refused query shows a
    // replacement and not a list that was empty already.
    RunSnippet("Physics_OverlapBoxEntitiesMask(Vector3(0, 0, 0), Vector3(1, 1, 1), 1);");
    EXPECT_EQ(RunSnippet(kNonFinite + "Trace('' + Physics_OverlapSphereEntitiesMask(Vector3(nan, 0, 0), 2, 1) + "
                                      "Physics_GetOverlapResult(0));"),
              Strings{"00"});
    // Fills the list once more before the back-end goes, for the same reason: a call without a
    // back-end has to empty it too.
    RunSnippet("Physics_OverlapSphereEntities(Vector3(0, 0, 0), 2);");
    host.Services().physics = nullptr;
    EXPECT_EQ(RunSnippet("Trace('' + Physics_OverlapSphereEntities(Vector3(0, 0, 0), 2) + "
                         "Physics_GetOverlapResult(0));"),
              Strings{"00"});
}

// A joint is an entity of its own that carries a joint component. Scripts get its id and pass it
// to the setters, and Jolt builds the constraint from the component on the next Step.
TEST_F(PhysicsBindingsTest, JointsAppearAtTheNextStepAndCountAgainstTheCap)
{
    const Entity a = Box({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    const Entity b = Box({3.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // One end is dynamic and the other has a collider but no rigidbody, so the joint ties a moving
    // body to a body without one.
    Rigidbody(b, 0, 1.0f);
    physics.Step(kStep);
    // A baseline, so the 2 counted later can come from the two joints made below and nothing else.
    ASSERT_EQ(physics.GetJointCount(), 0u);

    const Strings made = RunSnippet("uint64 d = Physics_CreateDistanceJoint(" + Id(a) + ", " + Id(b) +
                                    ", 2.5f); uint64 h = Physics_CreateHingeJoint(" + Id(a) + ", " + Id(b) +
                                    ", 0, 0, 1); HingeJoint_SetLimits(h, -30, 45); HingeJoint_SetMotor(h, 90, 5);"
                                    "DistanceJoint_SetRestDistance(d, 3); Trace('' + d); Trace('' + h);");
    // Stops the test before the indexing below if the script failed and traced too little.
    ASSERT_EQ(made.size(), 2u);
    const Entity distance = std::stoull(made[0]);
    const Entity hinge = std::stoull(made[1]);
    const auto* d = world.GetComponent<ECS::DistanceJointComponent>(distance);
    const auto* h = world.GetComponent<ECS::HingeJointComponent>(hinge);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(world.GetComponent<ECS::NameComponent>(distance)->name, "DistanceJoint");
    EXPECT_EQ(world.GetComponent<ECS::NameComponent>(hinge)->name, "HingeJoint");
    EXPECT_EQ(d->entityA, a);
    EXPECT_EQ(d->entityB, b);
    // The joint was made with 2.5, so 3 shows that the setter reached the component through the
    // returned id.
    EXPECT_FLOAT_EQ(d->restDistance, 3.0f);
    EXPECT_FLOAT_EQ(h->axis.z, 1.0f);
    // The script sets no flags itself: giving limits turns useLimits on, and giving a motor turns
    // useMotor on.
    EXPECT_TRUE(h->useLimits && h->useMotor);
    EXPECT_FLOAT_EQ(h->upperLimit, 45.0f);
    EXPECT_FLOAT_EQ(h->motorMaxForce, 5.0f);
    EXPECT_FALSE(world.HasComponent<ECS::TransformComponent>(distance));
    physics.Step(kStep);
    EXPECT_EQ(physics.GetJointCount(), 2u);

    // An invalid end makes nothing.
    const std::size_t before = world.GetAllEntities().size();
    // Entity 999 does not exist and 0 is no entity, so each call has one bad end. Both give 0, and
    // the entity count below shows that no half-made joint is left behind.
    EXPECT_EQ(RunSnippet("Trace('' + Physics_CreateDistanceJoint(" + Id(a) +
                         ", 999, 1) + "
                         "Physics_CreateHingeJoint(0, " +
                         Id(b) + ", 0, 1, 0));"),
              Strings{"00"});
    EXPECT_EQ(world.GetAllEntities().size(), before);

    // Destroying a joint goes through the World's queue; its constraint goes at the next step.
    RunSnippet("Physics_DestroyJoint(" + Id(hinge) + ");");
    // The id stops being valid as soon as the script has run, before the World's update.
    EXPECT_FALSE(world.IsValid(hinge));
    // No time passes, but the update has to come before the Step so that the back-end finds the
    // joint gone.
    world.Update(0.0f);
    physics.Step(kStep);
    EXPECT_EQ(physics.GetJointCount(), 1u);

    // Two made above; 254 more fill the frame's cap and the next is refused with the cap's warning.
    Orvek::Testing::LogCapture log;
    // The count is of creations, not of living joints: the destroyed hinge gives no slot back, and
    // the two calls with a bad end took none. That leaves 256 - 2 = 254 slots, so the loop
    // succeeds 254 times and both calls after it return 0.
    EXPECT_EQ(RunSnippet("int made = 0; for (int i = 0; i < 254; ++i) { if (Physics_CreateDistanceJoint(" + Id(a) +
                         ", " + Id(b) + ", 1) != 0) ++made; } Trace('' + made + ' ' + Physics_CreateHingeJoint(" +
                         Id(a) + ", " + Id(b) + ", 0, 1, 0) + ' ' + Physics_CreateDistanceJoint(" + Id(a) + ", " +
                         Id(b) + ", 1));"),
              Strings{"254 0 0"});
    EXPECT_EQ(log.Count("Physics_CreateHingeJoint: per-frame entity creation cap (256) reached"), 1u);
    EXPECT_EQ(log.Count("Physics_CreateDistanceJoint: per-frame entity creation cap (256) reached"), 1u);
    FlushDeferredDestroys(host.Services().world); // the next frame
    // The flush starts the count again, so the same call that was just refused makes a joint.
    EXPECT_NE(RunSnippet("Trace('' + Physics_CreateDistanceJoint(" + Id(a) + ", " + Id(b) + ", 1));"), Strings{"0"});
}

// Setters given an entity without the joint component change nothing and do not add one, and the
// getters answer 0.
TEST_F(PhysicsBindingsTest, JointAccessorsWithoutTheirComponent)
{
    const Entity plain = Place({});
    EXPECT_EQ(RunSnippet("DistanceJoint_SetRestDistance(" + Id(plain) + ", 2); HingeJoint_SetLimits(" + Id(plain) +
                         ", 1, 2); Trace('' + DistanceJoint_GetCurrentStress(" + Id(plain) +
                         ") + HingeJoint_GetCurrentAngle(" + Id(plain) + "));"),
              Strings{"00"});
    EXPECT_FALSE(world.HasComponent<ECS::HingeJointComponent>(plain));
    // The 3D back-end is still set here, so this shows that joint creation and the box check need
    // the World as well.
    host.Services().world = nullptr;
    EXPECT_EQ(RunSnippet("Trace('' + Physics_CreateDistanceJoint(1, 2, 1) + Physics_CheckBox(Vector3(), "
                         "Vector3(1, 1, 1)));"),
              Strings{"0false"});
}

/// A 2D body of the given half extents at (x, y).
Entity Body2D(ECS::World& world, float x, float y, float hx, float hy, bool isStatic, uint32_t categoryBits = 1)
{
    // Unlike Box, this takes half extents and uses the 2D body component. No rigidbody is added,
    // so a test that needs a velocity adds one itself.
    const Entity e = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = {x, y, 0.0f};
    world.AddComponent(e, transform);
    Physics::Body2DComponent body;
    body.shapeType = Physics::Body2DShapeType::Box;
    body.boxHalfExtents = {hx, hy};
    body.isStatic = isStatic;
    body.categoryBits = categoryBits;
    world.AddComponent(e, body);
    return e;
}

TEST_F(PhysicsBindingsTest, Rays2DAndOverlapsThroughBox2D)
{
    // The ground's centre is at -0.5 with a half height of 0.5, so its top is y = 0: a ray from y
    // = 5 needs a reach of 5, and 4 misses. The crate spans 3.5 to 4.5 in x and 2.5 to 3.5 in y.
    const Entity ground = Body2D(world, 0.0f, -0.5f, 10.0f, 0.5f, true, 2u);
    const Entity crate = Body2D(world, 4.0f, 3.0f, 0.5f, 0.5f, true, 1u);
    // Creates the Box2D bodies without advancing time; the queries below need them to be there.
    physics2D.SyncBodies();

    struct Case {
        const char* call;
        std::string expected;
    };
    // The 2D ray returns the entity hit, or 0 for a miss, instead of filling a record. At x = 4
    // the crate is met first, but mask 2 leaves out its category 1, so the ray goes on to the
    // ground. A direction of (0, -3) still finds the ground.
    const Case cases[] = {
        {"Physics2D_RaycastHit(Vector2(0, 5), Vector2(0, -1), 10)", Id(ground)},
        {"Physics2D_RaycastHit(Vector2(0, 5), Vector2(0, -3), 10)", Id(ground)},
        {"Physics2D_RaycastHit(Vector2(4, 5), Vector2(0, -1), 10)", Id(crate)},
        {"Physics2D_RaycastHitMask(Vector2(4, 5), Vector2(0, -1), 10, 2)", Id(ground)},
        {"Physics2D_RaycastHitMask(Vector2(0, 5), Vector2(0, -1), 10, 1)", "0"},
        {"Physics2D_RaycastHit(Vector2(0, 5), Vector2(0, -1), 4)", "0"},
        {"Physics2D_RaycastHit(Vector2(0, 5), Vector2(0, 0), 10)", "0"},
        {"Physics2D_RaycastHit(Vector2(0, nan), Vector2(0, -1), 10)", "0"},
        {"Physics2D_RaycastHit(Vector2(0, 5), Vector2(0, -1), nan)", "0"},
        {"Physics2D_Raycast(Vector2(0, 5), Vector2(0, -1), 10)", "true"},
        {"Physics2D_Raycast(Vector2(0, 5), Vector2(0, 0), 10)", "false"},
        {"Physics2D_RaycastMask(Vector2(0, 5), Vector2(0, -1), 10, 4)", "false"},
        {"Physics2D_OverlapCircle(Vector2(4, 3), 0.5f)", "true"},
        {"Physics2D_OverlapCircleMask(Vector2(4, 3), 0.5f, 2)", "false"},
        {"Physics2D_OverlapBox(Vector2(0, -0.5f), Vector2(1, 0.2f))", "true"},
        {"Physics2D_OverlapBoxMask(Vector2(0, -0.5f), Vector2(1, 0.2f), 1)", "false"},
        {"Physics2D_OverlapCircle(Vector2(4, 3), inf)", "false"},
        {"Physics2D_OverlapBox(Vector2(inf, 3), Vector2(1, 1))", "false"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSnippet(kNonFinite + "Trace('' + " + c.call + ");"), Strings{c.expected}) << c.call;
    }

    // The box is given by half extents, so it covers x from -3 to 7 and y from -1.5 to 3.5 and
    // meets both bodies. As a full size it would end at y = 2.25, below the crate. The check after
    // this one compares the two ids as a sum, so their order in the list does not matter.
    EXPECT_EQ(RunSnippet("Trace('' + Physics2D_OverlapBoxEntities(Vector2(2, 1), Vector2(5, 2.5f)) + ' ' + "
                         "Physics2D_GetOverlapResult(2) + ' ' + Physics2D_GetOverlapResult(-1));"),
              Strings{"2 0 0"});
    // The plain overlap leaves the list alone; the "Entities" ones replace it, also with nothing.
    EXPECT_EQ(RunSnippet("Physics2D_OverlapCircle(Vector2(50, 50), 1); Trace('' + (Physics2D_GetOverlapResult(0) + "
                         "Physics2D_GetOverlapResult(1) == " +
                         std::to_string(ground + crate) +
                         "));"
                         "Trace('' + Physics2D_OverlapCircleEntitiesMask(Vector2(4, 3), 0.5f, 1) + ' ' + "
                         "Physics2D_GetOverlapResult(0));"
                         "Trace('' + Physics2D_OverlapBoxEntitiesMask(Vector2(50, 50), Vector2(1, 1), 1) + ' ' + "
                         "Physics2D_GetOverlapResult(0));"),
              (Strings{"true", "1 " + Id(crate), "0 0"}));

    EXPECT_EQ(RunSnippet("Physics2D_SetGravity(Vector2(1, -2)); Vector2 g = Physics2D_GetGravity(); "
                         "Trace(g.x + ',' + g.y);"),
              Strings{"1,-2"});
    // Without a back-end the gravity reads as the default (0, -9.81), not the (1, -2) set above,
    // and the queries answer with nothing found.
    host.Services().physics2D = nullptr;
    EXPECT_EQ(RunSnippet("Vector2 g = Physics2D_GetGravity(); Trace(g.x + ',' + g.y + ' ' + "
                         "Physics2D_OverlapCircleEntities(Vector2(4, 3), 1) + Physics2D_GetOverlapResult(0) + "
                         "Physics2D_Raycast(Vector2(0, 5), Vector2(0, -1), 10) + "
                         "Physics2D_RaycastHit(Vector2(0, 5), Vector2(0, -1), 10));"),
              Strings{"0,-9.81 00false0"});
}

// The 2D force calls write to the same rigidbody component as the 3D ones and not to the Box2D
// body, so the test compares the two afterwards.
TEST_F(PhysicsBindingsTest, Physics2DForcesChangeTheRigidbodyOnly)
{
    const Entity crate = Body2D(world, 0.0f, 0.0f, 0.5f, 0.5f, false);
    // The z speed is a marker: 2D calls take two numbers and have to leave the third as it was.
    Rigidbody(crate, 0, 2.0f)->velocity.z = 7.0f;
    const Entity kinematic = Place({});
    Rigidbody(kinematic, 1, 2.0f);
    const Entity massless = Place({});
    Rigidbody(massless, 0, 0.0f);
    // Taken after the last rigidbody has been added, so the pointer does not depend on stored
    // components staying in place during an add.
    const ECS::RigidbodyComponent* rigidbody = world.GetComponent<ECS::RigidbodyComponent>(crate);
    physics2D.SyncBodies();

    for (const Entity e : {crate, kinematic, massless}) {
        RunSnippet("Physics2D_AddForce(" + Id(e) + ", Vector2(10, 0)); Physics2D_AddImpulse(" + Id(e) +
                   ", Vector2(0, 4));");
    }
    EXPECT_FLOAT_EQ(rigidbody->velocity.x, 5.0f); // at once, no time step
    EXPECT_FLOAT_EQ(rigidbody->velocity.y, 2.0f);
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::RigidbodyComponent>(kinematic)->velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::RigidbodyComponent>(massless)->velocity.x, 0.0f);

    // Setting a velocity works on the kinematic body, which the force calls above had to ignore.
    // An unknown entity reads as zero.
    EXPECT_EQ(RunSnippet("Physics2D_SetVelocity(" + Id(kinematic) +
                         ", Vector2(3, 4)); Vector2 v = "
                         "Physics2D_GetVelocity(" +
                         Id(kinematic) + "); Physics2D_SetGravityScale(" + Id(crate) +
                         ", 0.5f); Vector2 none = Physics2D_GetVelocity(999); Trace(v.x + ',' + v.y + ' ' + none.x);"),
              Strings{"3,4 0"});
    EXPECT_FLOAT_EQ(rigidbody->velocity.z, 7.0f);
    EXPECT_FLOAT_EQ(rigidbody->gravityScale, 0.5f);

    // The Box2D body never heard of it.
    Vector3 bodyVelocity{9.0f, 9.0f, 9.0f};
    // Starting from 9 makes sure that the zeros below were written by the back-end.
    ASSERT_TRUE(physics2D.GetBodyVelocity(crate, bodyVelocity));
    EXPECT_FLOAT_EQ(bodyVelocity.x, 0.0f);
    EXPECT_NEAR(bodyVelocity.y, 0.0f, 0.01f); // what gravity gave it while the body was made, not 2
    // The velocity kept in the 2D body component is separate from the rigidbody's and stays
    // untouched as well.
    EXPECT_FLOAT_EQ(world.GetComponent<Physics::Body2DComponent>(crate)->linearVelocity.x, 0.0f);
}

} // namespace
} // namespace Orvek::Scripting
