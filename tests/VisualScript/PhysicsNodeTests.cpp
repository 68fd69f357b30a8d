/*
 * Runs the 3D and 2D physics nodes and checks which exec output they follow, what they put on
 * their data outputs and what they change or ask. Body nodes go through one parameterised test
 * that builds a fresh world for each row. Query nodes run in a fixture where ScriptServices points
 * at two fakes: a test sets the answer, runs the node, then reads the recorded arguments. The
 * fakes keep their fields from one run to the next within a test, so an answer or a counter stays
 * until the test changes it. The last test replaces the fakes with a JoltBackend and a real box.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "GraphBuilder.h"
#include "NodeValues.h"
#include "Physics/IPhysicsBackend.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Physics/JoltBackend.h"
#include "Scripting/ScriptServices.h"
#include "Support/NonFinite.h"

// The physics nodes: rigidbody records in the World, and the queries through fake back-ends that record what
// they are asked and answer what the test sets, then once through real Jolt.
namespace {

using namespace Orvek;
using ECS::Entity;
using Math::Vector2;
using Math::Vector3;
using Testing::NodeRun;
using VisualScript::Value;

using Orvek::Testing::kInf;
using Orvek::Testing::kNaN;

using Testing::Float;
using Testing::Id;
using Testing::Int;
using Testing::Text;
using Testing::Vec;
using Testing::Vec2;

/// Records the queries and answers with what the test put in.
class FakePhysics final : public Physics::IPhysicsBackend {
public:
    // The overrides with empty bodies or fixed results leave the recording fields alone, so a node
    // that called one of them instead of the expected query would not move the counter.
    void SetWorld(ECS::World*) override {}
    void Step(float) override {}
    void SetExternalEntityList(const std::vector<Entity>&) override {}
    void SetGravity(const Vector3&) override {}
    Vector3 GetGravity() const override { return {}; }
    bool TestAABBOverlap(const Physics::AABB&, const Physics::AABB&, Physics::OverlapContact&) const override
    {
        return false;
    }
    bool TestSphereOverlap(const Vector3&, float, const Vector3&, float, Physics::OverlapContact&) const override
    {
        return false;
    }
    // The answer does not depend on the ray: a test decides hit or miss beforehand and checks the
    // recorded arguments afterwards.
    Physics::RaycastHit Raycast(const Physics::Ray& inRay, float inDistance, uint32_t inMask) override
    {
        ray = inRay;
        distance = inDistance;
        mask = inMask;
        ++queries;
        return answer;
    }
    std::vector<Physics::RaycastHit> RaycastAll(const Physics::Ray&, float, uint32_t) override { return {}; }
    bool RaycastIgnoring(const Vector3&, float, Physics::RaycastHit&, uint32_t, Entity) override { return false; }
    // Hands back the start position, as if the box had not moved.
    Vector3 MoveBox(const Vector3& position, const Vector3&, const Physics::AABB&, float, uint32_t) override
    {
        return position;
    }
    void CreateCharacterController(Entity, float, float, const Vector3&) override {}
    void RemoveCharacterController(Entity) override {}
    void RemoveAllCharacterControllers() override {}
    Physics::CharacterMoveResult MoveCharacter(Entity, const Vector3&, float) override { return {}; }
    bool HasCharacterController(Entity) const override { return false; }
    // Flattens the arguments into four numbers, centre then radius. OverlapBox writes six, so the
    // length alone tells which of the two overlaps ran last.
    std::vector<Entity> OverlapSphere(const Vector3& centre, float radius, uint32_t inMask) override
    {
        queried = {centre.x, centre.y, centre.z, radius};
        mask = inMask;
        ++queries;
        return found;
    }
    std::vector<Entity> OverlapBox(const Vector3& centre, const Vector3& half, uint32_t inMask) override
    {
        queried = {centre.x, centre.y, centre.z, half.x, half.y, half.z};
        mask = inMask;
        ++queries;
        return found;
    }
    const std::vector<Physics::Contact3D>& GetContacts() const override { return m_Contacts; }
    void ClearContacts() override {}
    int ReservedSlot21() override { return 0; }
    bool GetBodyVelocity(Entity, Vector3&, Vector3&) override { return false; }
    void SetBodyState(Entity, const Vector3&, const Math::Quaternion&, const Vector3&, const Vector3&) override {}
    const char* GetName() const override { return "fake"; }

    // Returned by Raycast as it stands, including a record that says no hit but still carries a
    // point, a distance and an entity.
    Physics::RaycastHit answer;
    // Returned by both overlap queries in this order; the check nodes are expected to name the
    // first entry.
    std::vector<Entity> found;
    Physics::Ray ray;
    // Starts at -1, a distance none of the cases passes, so a value that was never recorded cannot
    // look like a match.
    float distance = -1.0f;
    uint32_t mask = 0;
    std::vector<float> queried;
    // Counts Raycast, OverlapSphere and OverlapBox together. A test that needs the count of a
    // single run sets it to 0 first.
    int queries = 0;

private:
    // Stays empty; it exists because GetContacts returns a reference and needs an object that
    // outlives the call.
    std::vector<Physics::Contact3D> m_Contacts;
};

// Follows the same scheme for the 2D interface, which reports a hit through its bool and fills an
// out-parameter. The queries write that out-parameter even when they return false, so a node that
// looked at the contents instead of the bool would be caught.
class FakePhysics2D final : public Physics::IPhysicsBackend2D {
public:
    void Initialize(ECS::World*) override {}
    void Step(float) override {}
    void Shutdown() override {}
    void SyncBodies() override {}
    void SetGravity(const Vector2&) override {}
    Vector2 GetGravity() const override { return {}; }
    void SetIterations(uint32_t) override {}
    void ReservedSlot8() override {}
    // Copies the answer into hit before returning hits, so a miss can arrive with the values of an
    // earlier hit. Unlike the overlaps it does not touch the counter.
    bool Raycast(const Vector2& origin, const Vector2& direction, float inDistance, Physics::RaycastHit2D& hit,
                 uint32_t inMask) override
    {
        queried = {origin.x, origin.y, direction.x, direction.y, inDistance};
        mask = inMask;
        hit = answer;
        return hits;
    }
    std::vector<Physics::RaycastHit2D> RaycastAll(const Vector2&, const Vector2&, float, uint32_t) override
    {
        return {};
    }
    // Reports entity 7 whatever hits says, which leaves a non-empty list beside a false result.
    bool OverlapCircle(const Vector2& centre, float radius, std::vector<Entity>& results, uint32_t inMask) override
    {
        queried = {centre.x, centre.y, radius};
        mask = inMask;
        results = {7};
        ++queries;
        return hits;
    }
    bool OverlapBox(const Vector2& centre, const Vector2& half, std::vector<Entity>& results, uint32_t inMask) override
    {
        queried = {centre.x, centre.y, half.x, half.y};
        mask = inMask;
        results = {7};
        ++queries;
        return hits;
    }
    void SetCollisionEnterCallback(Physics::Contact2DCallback) override {}
    void SetCollisionExitCallback(Physics::Contact2DCallback) override {}
    void SetTriggerEnterCallback(Physics::Contact2DCallback) override {}
    void SetTriggerExitCallback(Physics::Contact2DCallback) override {}
    void SetBulletMode(bool) override {}
    bool GetBodyVelocity(Entity, Vector3&) override { return false; }
    void SetBodyState(Entity, const Vector3&, const Vector3&) override {}
    const char* GetName() const override { return "fake 2D"; }

    // The result of all three queries, and the single switch between hit and miss.
    bool hits = false;
    Physics::RaycastHit2D answer;
    std::vector<float> queried;
    uint32_t mask = 0;
    int queries = 0;
};

// ---- Rigidbody records: the graph's own body, another one, and an entity without any.

struct RigidbodyCase {
    const char* typeId;
    std::vector<Value> inputs; ///< Id(1) names the other body, Id(2) the entity without one
    // Applied to the graph's own body before the node runs; null leaves that body as the test
    // built it.
    std::function<void(ECS::RigidbodyComponent&)> arrange;
    Vector3 velocity;   ///< of the graph's own body afterwards (mass 5, velocity (1, 1, 1) before)
    float gravityScale; ///< the same
    uint8_t bodyType;   ///< the same
    // Rows that leave this out also assert that the other body was not touched.
    Vector3 otherVelocity{1, 1, 1};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// RigidbodyCase. Without it a failing row is printed as raw bytes.
void PrintTo(const RigidbodyCase& c, std::ostream* os) { *os << c.typeId; }

class RigidbodyNodeTable : public ::testing::TestWithParam<RigidbodyCase> {};

// Builds three entities: the graph's own, another with the same body, and one without a body. It
// then runs a single node and checks both bodies, so a node that writes to the wrong entity fails
// as surely as one that writes a wrong value.
TEST_P(RigidbodyNodeTable, ChangesTheRecordOnlyAsTheNodeSays)
{
    ECS::World world;
    const Entity self = world.CreateEntity();
    const Entity other = world.CreateEntity();
    const Entity bare = world.CreateEntity();
    for (const Entity e : {self, other}) {
        ECS::RigidbodyComponent body;
        body.mass = 5.0f;
        body.velocity = {1, 1, 1};
        world.AddComponent(e, body);
    }
    // Needs the component already stored in the world, because it changes that record and not the
    // local copy used to add it.
    if (GetParam().arrange) {
        GetParam().arrange(*world.GetComponent<ECS::RigidbodyComponent>(self));
    }
    // A copy, since the parameter is const and shared, while the placeholders have to become this
    // world's real ids.
    std::vector<Value> inputs = GetParam().inputs;
    // Id(0) is left alone; the rows show that it selects the graph's own body. The else branch
    // matters when the real id of the other entity is 2: a pin already replaced must not be taken
    // for the second placeholder. Int(1) is not touched either, as it is a different alternative.
    for (Value& v : inputs) {
        if (v == Id(1)) {
            v = Id(other);
        } else if (v == Id(2)) {
            v = Id(bare);
        }
    }
    VisualScript::ExecutionContext context;
    context.world = &world;
    context.self = self;
    const NodeRun run = Testing::RunNode(GetParam().typeId, inputs, context);
    // Exec output 0 is followed in every row, also where the node finds no body or changes
    // nothing.
    EXPECT_EQ(run.next, 0);
    const ECS::RigidbodyComponent& body = *world.GetComponent<ECS::RigidbodyComponent>(self);
    EXPECT_EQ(body.velocity, GetParam().velocity);
    EXPECT_EQ(body.gravityScale, GetParam().gravityScale);
    // The table holds plain numbers: 0 for the untouched body type, 1 for Kinematic and 2 for
    // Static.
    EXPECT_EQ(static_cast<uint8_t>(body.bodyType), GetParam().bodyType);
    EXPECT_EQ(world.GetComponent<ECS::RigidbodyComponent>(other)->velocity, GetParam().otherVelocity);
}

auto Static = [](ECS::RigidbodyComponent& b) { b.bodyType = ECS::BodyType::Static; };
auto Kinematic = [](ECS::RigidbodyComponent& b) { b.bodyType = ECS::BodyType::Kinematic; };
// With mass 0 there is no finite inverse mass, so the 2D row that uses this expects the velocity
// to stay (1, 1, 1).
auto Massless = [](ECS::RigidbodyComponent& b) { b.mass = 0.0f; };

// In 3D, (1, 1, 1) plus (2, 0, -1) gives (3, 1, 0), and mass 5 plays no part. In 2D, (10, -5)
// divided by mass 5 is (2, -1), which gives (3, 0, 1). Inputs of the wrong alternative fall back:
// a Vec2 force adds nothing, an Int velocity sets zero, an Int gravity scale reads 1, and an Int
// on the kinematic pin reads false. False sets the body type to 0 even when the body was Static.
const RigidbodyCase kBodyCases[] = {
    // Force and impulse: the full vector, whatever the mass or body type.
    {"Physics_AddForce", {Id(0), Vec(2, 0, -1)}, nullptr, {3, 1, 0}, 1.0f, 0},
    {"Physics_AddImpulse", {Id(0), Vec(2, 0, -1)}, nullptr, {3, 1, 0}, 1.0f, 0},
    {"Physics_AddImpulse", {Id(0), Vec(2, 0, -1)}, Static, {3, 1, 0}, 1.0f, 2},
    {"Physics_AddForce", {Id(1), Vec(2, 0, -1)}, nullptr, {1, 1, 1}, 1.0f, 0, {3, 1, 0}},
    {"Physics_AddForce", {Id(2), Vec(2, 0, -1)}, nullptr, {1, 1, 1}, 1.0f, 0},
    {"Physics_AddForce", {Id(0), Vec2(2, 0)}, nullptr, {1, 1, 1}, 1.0f, 0},
    {"Physics_SetVelocity", {Id(0), Vec(0, 9, 0)}, nullptr, {0, 9, 0}, 1.0f, 0},
    {"Physics_SetVelocity", {Id(0), Int(3)}, nullptr, {0, 0, 0}, 1.0f, 0},
    {"Physics_SetVelocity", {}, nullptr, {0, 0, 0}, 1.0f, 0},
    {"Physics_SetGravityScale", {Id(0), Float(-4.0f)}, nullptr, {1, 1, 1}, -4.0f, 0},
    {"Physics_SetGravityScale", {Id(0), Int(0)}, nullptr, {1, 1, 1}, 1.0f, 0},
    {"Physics_SetKinematic", {Id(0), true}, nullptr, {1, 1, 1}, 1.0f, 1},
    {"Physics_SetKinematic", {Id(0), false}, Static, {1, 1, 1}, 1.0f, 0},
    {"Physics_SetKinematic", {Id(0), Int(1)}, Kinematic, {1, 1, 1}, 1.0f, 0},
    // 2D: scaled by inverse mass, dynamic bodies only, z untouched.
    {"Physics2D_AddForce", {Id(0), Vec2(10, -5)}, nullptr, {3, 0, 1}, 1.0f, 0},
    {"Physics2D_AddImpulse", {Id(0), Vec2(10, -5)}, nullptr, {3, 0, 1}, 1.0f, 0},
    {"Physics2D_AddForce", {Id(0), Vec2(10, -5)}, Massless, {1, 1, 1}, 1.0f, 0},
    {"Physics2D_AddForce", {Id(0), Vec2(10, -5)}, Kinematic, {1, 1, 1}, 1.0f, 1},
    {"Physics2D_AddImpulse", {Id(0), Vec2(10, -5)}, Static, {1, 1, 1}, 1.0f, 2},
    {"Physics2D_AddForce", {Id(0), Vec(10, 0, 0)}, nullptr, {1, 1, 1}, 1.0f, 0},
    {"Physics2D_AddForce", {Id(1), Vec2(5, 5)}, nullptr, {1, 1, 1}, 1.0f, 0, {2, 2, 1}},
};

// Several rows share a type id and GoogleTest requires unique test names, so the index is
// appended. The names may hold letters, digits and underscores, which the type ids already
// respect.
INSTANTIATE_TEST_SUITE_P(Physics, RigidbodyNodeTable, ::testing::ValuesIn(kBodyCases), [](const auto& info) {
    return std::string(info.param.typeId) + "_" + std::to_string(info.index);
});

// The entity pin falls back to the graph's own entity when it is missing or holds another
// alternative, such as Text. An entity without a body and a context without a world both give the
// zero vector.
TEST(RigidbodyGetterTest, VelocitiesOfTheBodyOrZero)
{
    ECS::World world;
    const Entity self = world.CreateEntity();
    ECS::RigidbodyComponent body;
    body.velocity = {1, 2, 3};
    body.angularVelocity = {0, 4, 0};
    world.AddComponent(self, body);
    const Entity bare = world.CreateEntity();
    VisualScript::ExecutionContext context;
    context.world = &world;
    context.self = self;
    EXPECT_EQ(Testing::EvaluateNode("Physics_GetVelocity", {}, context), Vec(1, 2, 3));
    EXPECT_EQ(Testing::EvaluateNode("Physics_GetAngularVelocity", {Text("me")}, context), Vec(0, 4, 0));
    EXPECT_EQ(Testing::EvaluateNode("Physics_GetVelocity", {Id(bare)}, context), Vec(0, 0, 0));
    context.world = nullptr;
    EXPECT_EQ(Testing::EvaluateNode("Physics_GetAngularVelocity", {}, context), Vec(0, 0, 0));
}

// ---- Queries through the fakes.

class PhysicsQueryTest : public ::testing::Test {
protected:
    // The context points at services rather than holding a copy, so a test can set
    // services.physics to null later and the next node run sees it. GoogleTest builds a new
    // fixture for each test, so that change does not carry over.
    PhysicsQueryTest()
    {
        services.physics = &physics;
        services.physics2D = &physics2D;
        context.services = &services;
    }
    FakePhysics physics;
    FakePhysics2D physics2D;
    Scripting::ScriptServices services;
    VisualScript::ExecutionContext context;
};

// A direction is divided by its length when that is large enough: (0, 3, 4) has length 5 and
// arrives as (0, 0.6, 0.8), while 0.00005 and the zero vector arrive unchanged. A missing or
// mistyped direction reads (0, 0, -1), a distance 1000 and a mask all bits. The smallest Int
// arrives as 0x80000000, so the sign bit serves as layer bit 31.
TEST_F(PhysicsQueryTest, RaycastNormalisesLongDirectionsOnlyAndPassesTheMaskBitForBit)
{
    struct Case {
        std::vector<Value> inputs;
        Vector3 direction;
        float distance;
        uint32_t mask;
    };
    const Case cases[] = {
        {{Vec(1, 2, 3), Vec(0, 3, 4), Float(50), Int(5)}, {0, 0.6f, 0.8f}, 50.0f, 5u},
        {{Vec(1, 2, 3), Vec(0, 0, 0), Float(50), Int(-1)}, {0, 0, 0}, 50.0f, 0xFFFFFFFFu},
        {{Vec(1, 2, 3), Vec(0, 0.00005f, 0), Float(50), Int(std::numeric_limits<int32_t>::min())},
         {0, 0.00005f, 0},
         50.0f,
         0x80000000u},
        {{Vec(1, 2, 3), Vec(0, 0, 2), Float(50), Float(5)}, {0, 0, 1}, 50.0f, 0xFFFFFFFFu},
        {{Text("o"), Int(1), Int(2), Int(2147483647)}, {0, 0, -1}, 1000.0f, 2147483647u},
        {{}, {0, 0, -1}, 1000.0f, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that the count of 1 proves the fields below were recorded by
        // this run and are not left from the previous case.
        physics.queries = 0;
        Testing::RunNode("Physics_Raycast", c.inputs, context);
        ASSERT_EQ(physics.queries, 1);
        EXPECT_EQ(physics.ray.direction, c.direction);
        EXPECT_EQ(physics.distance, c.distance);
        EXPECT_EQ(physics.mask, c.mask);
    }
    // Not finite: passed on as it stands.
    Testing::RunNode("Physics_Raycast", {Vec(0, 0, 0), Vec(kNaN, 0, 0)}, context);
    // Tested with isnan because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(physics.ray.direction.x));
    Testing::RunNode("Physics_Raycast", {Vec(0, 0, 0), Vec(kInf, 0, 0)}, context);
    // Dividing infinity by an infinite length gives NaN, so both outcomes are accepted.
    EXPECT_TRUE(std::isinf(physics.ray.direction.x) || std::isnan(physics.ray.direction.x));
}

// Exec output 0 stands for a hit and 1 for a miss. The data outputs are compared as a whole, in
// the order hit flag, point, normal, distance, entity.
TEST_F(PhysicsQueryTest, RaycastFollowsHitWithTheHitOrMissWithClearedOutputs)
{
    physics.answer = {true, 4.0f, {1, 2, 3}, {0, 1, 0}, 42};
    NodeRun run = Testing::RunNode("Physics_Raycast", {}, context);
    EXPECT_EQ(run.next, 0);
    EXPECT_EQ(run.outputs, (std::vector<Value>{true, Vec(1, 2, 3), Vec(0, 1, 0), Float(4.0f), Id(42)}));

    // A back-end that reports no hit but leaves values in the record: the node still clears them.
    physics.answer = {false, 4.0f, {1, 2, 3}, {0, 1, 0}, 42};
    const std::vector<Value> cleared{false, Vec(0, 0, 0), Vec(0, 0, 0), Float(0.0f), Id(0)};
    run = Testing::RunNode("Physics_Raycast", {}, context);
    EXPECT_EQ(run.next, 1);
    EXPECT_EQ(run.outputs, cleared);

    // A missing back-end has to look just like a miss, with the same cleared values.
    services.physics = nullptr;
    run = Testing::RunNode("Physics_Raycast", {}, context);
    EXPECT_EQ(run.next, 1);
    EXPECT_EQ(run.outputs, cleared);
}

// Unlike the raycast, these nodes report a miss through their data outputs alone: false and Id(0),
// still on exec output 0. The Int radius reads as 5, the Text extent as (1, 1, 1), and the missing
// mask as all bits.
TEST_F(PhysicsQueryTest, OverlapChecksNameTheFirstEntityAndAlwaysContinue)
{
    physics.found = {9, 4};
    NodeRun run = Testing::RunNode("Physics_SphereCheck", {Vec(1, 2, 3), Int(7)}, context);
    EXPECT_EQ(physics.queried, (std::vector<float>{1, 2, 3, 5}));
    EXPECT_EQ(physics.mask, 0xFFFFFFFFu);
    EXPECT_EQ(run.next, 0);
    EXPECT_EQ(run.outputs, (std::vector<Value>{true, Id(9)}));

    run = Testing::RunNode("Physics_BoxCheck", {Vec(1, 2, 3), Text("big"), Int(3)}, context);
    EXPECT_EQ(physics.queried, (std::vector<float>{1, 2, 3, 1, 1, 1}));
    EXPECT_EQ(physics.mask, 3u);
    EXPECT_EQ(run.outputs, (std::vector<Value>{true, Id(9)}));

    physics.found.clear();
    run = Testing::RunNode("Physics_SphereCheck", {Vec(1, 2, 3), Float(2), Int(1)}, context);
    EXPECT_EQ(run.next, 0);
    EXPECT_EQ(run.outputs, (std::vector<Value>{false, Id(0)}));

    // The fake would still report entity 9, so a false result can come from nothing but the null
    // service.
    services.physics = nullptr;
    physics.found = {9};
    run = Testing::RunNode("Physics_BoxCheck", {}, context);
    EXPECT_EQ(run.next, 0);
    EXPECT_EQ(run.outputs, (std::vector<Value>{false, Id(0)}));
}

// With no inputs the ray starts at (0, 0), points along (1, 0) and reaches 100. The hit record's
// distance has no output on this node, which gives entity, point and normal.
TEST_F(PhysicsQueryTest, Raycast2DPassesItsInputsAndClearsAMiss)
{
    physics2D.hits = true;
    physics2D.answer = {42, {1, 2}, {0, 1}, 3.0f};
    NodeRun run = Testing::RunNode("Physics2D_Raycast", {}, context);
    EXPECT_EQ(physics2D.queried, (std::vector<float>{0, 0, 1, 0, 100}));
    EXPECT_EQ(physics2D.mask, 0xFFFFFFFFu); // missing, not the pin's 65535
    EXPECT_EQ(run.next, 0);
    EXPECT_EQ(run.outputs, (std::vector<Value>{Id(42), Vec2(1, 2), Vec2(0, 1)}));

    run = Testing::RunNode("Physics2D_Raycast", {Vec2(1, 1), Vec2(0, 5), Float(3), Int(65535)}, context);
    EXPECT_EQ(physics2D.queried, (std::vector<float>{1, 1, 0, 5, 3})) << "the 2D back-end normalises";
    EXPECT_EQ(physics2D.mask, 65535u);

    // The answer still names entity 42, so the zeros expected below have to come from the node.
    physics2D.hits = false;
    run = Testing::RunNode("Physics2D_Raycast", {}, context);
    EXPECT_EQ(run.next, 1);
    EXPECT_EQ(run.outputs, (std::vector<Value>{Id(0), Vec2(0, 0), Vec2(0, 0)}));

    services.physics2D = nullptr;
    physics2D.hits = true;
    run = Testing::RunNode("Physics2D_Raycast", {}, context);
    EXPECT_EQ(run.next, 1);
    EXPECT_EQ(run.outputs, (std::vector<Value>{Id(0), Vec2(0, 0), Vec2(0, 0)}));
}

// OverlapBox gets a Vec where it expects a Vec2 and so asks with its default half extents of 0.5.
// The circle falls back to radius 1 at the origin.
TEST_F(PhysicsQueryTest, Overlaps2DAnswerTheBackEndsBoolWithEveryLayer)
{
    physics2D.hits = true;
    EXPECT_EQ(Testing::EvaluateNode("Physics2D_OverlapCircle", {Vec2(1, 2), Float(3)}, context), Value(true));
    EXPECT_EQ(physics2D.queried, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(physics2D.mask, 0xFFFFFFFFu);
    EXPECT_EQ(Testing::EvaluateNode("Physics2D_OverlapBox", {Vec2(1, 2), Vec(1, 1, 1)}, context), Value(true));
    EXPECT_EQ(physics2D.queried, (std::vector<float>{1, 2, 0.5f, 0.5f}));
    // The fake still fills its list with entity 7 here, so false shows that the node goes by the
    // returned bool.
    physics2D.hits = false;
    EXPECT_EQ(Testing::EvaluateNode("Physics2D_OverlapCircle", {}, context), Value(false));
    EXPECT_EQ(physics2D.queried, (std::vector<float>{0, 0, 1}));
    services.physics2D = nullptr;
    physics2D.hits = true;
    // Cleared so that the 0 below proves the fake was not asked at all; hits is true to make a
    // wrong call visible in the result too.
    physics2D.queries = 0;
    EXPECT_EQ(Testing::EvaluateNode("Physics2D_OverlapBox", {}, context), Value(false));
    EXPECT_EQ(physics2D.queries, 0);
}

// ---- Real Jolt: a hit, the mask's bit 31, and directions that are zero or not finite.

TEST(PhysicsJoltNodeTest, RaycastHitsABoxAndTakesDegenerateDirections)
{
    ECS::World world;
    Physics::JoltBackend jolt;
    jolt.SetWorld(&world);
    const Entity box = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = {0, 0, -10};
    world.AddComponent(box, transform);
    ECS::BoxColliderComponent collider;
    collider.size = {2, 2, 2};
    world.AddComponent(box, collider);
    // A step stands between the component changes and the rays that depend on them, here and again
    // after categoryBits changes.
    jolt.Step(1.0f / 60.0f);

    Scripting::ScriptServices services;
    services.physics = &jolt;
    VisualScript::ExecutionContext context;
    context.world = &world;
    context.services = &services;
    NodeRun run = Testing::RunNode("Physics_Raycast", {Vec(0, 0, 0), Vec(0, 0, -7), Float(100), Int(-1)}, context);
    EXPECT_EQ(run.next, 0);
    ASSERT_EQ(run.outputs.size(), 5u);
    EXPECT_EQ(run.outputs[4], Id(box));
    // The box is centred at z -10 with size 2, so its near face lies at z -9 and the ray from the
    // origin travels 9. The normal points back at the ray, hence z 1. The direction's length of 7
    // must not scale the distance.
    EXPECT_NEAR(std::get<float>(run.outputs[3]), 9.0f, 1e-3f);
    EXPECT_NEAR(std::get<Vector3>(run.outputs[2]).z, 1.0f, 1e-3f);

    // A collider on layer 31 alone: the pin default leaves that bit out, a non-Int mask means all bits.
    world.GetComponent<ECS::BoxColliderComponent>(box)->categoryBits = 0x80000000u;
    jolt.Step(1.0f / 60.0f);
    // 2147483647 is 0x7FFFFFFF, bits 0 to 30. Combined with 0x80000000 it leaves no common bit, so
    // the box is missed.
    run = Testing::RunNode("Physics_Raycast", {Vec(0, 0, 0), Vec(0, 0, -1), Float(100), Int(2147483647)}, context);
    EXPECT_EQ(run.next, 1);
    run = Testing::RunNode("Physics_Raycast", {Vec(0, 0, 0), Vec(0, 0, -1), Float(100), Float(1)}, context);
    EXPECT_EQ(run.next, 0);

    // Zero and non-finite directions reach the node unchanged in kind, and each must end as a miss
    // on exec output 1 rather than as a crash or a false hit.
    for (const Vector3 direction : {Vector3{0, 0, 0}, Vector3{kNaN, 0, 0}, Vector3{0, kInf, 0}, Vector3{0, 0, -kInf}}) {
        run = Testing::RunNode("Physics_Raycast", {Vec(0, 0, 0), Value(direction), Float(100), Int(-1)}, context);
        EXPECT_EQ(run.next, 1) << direction.x << " " << direction.y << " " << direction.z;
    }
    run = Testing::RunNode("Physics_Raycast", {Vec(0, 0, 0), Vec(0, 0, -1), Float(kInf), Int(-1)}, context);
    // Whether a ray of infinite or NaN length hits is left open; the checks ask just that the call
    // returns and an exec output is followed.
    EXPECT_GE(run.next, 0);
    run = Testing::RunNode("Physics_Raycast", {Vec(0, 0, 0), Vec(0, 0, -1), Float(kNaN), Int(-1)}, context);
    EXPECT_GE(run.next, 0);
}

} // namespace
