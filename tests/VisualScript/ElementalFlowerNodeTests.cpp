/*
 * Calls the Flower_ and Elemental_ script nodes and checks what they return and what they leave in
 * the entity components and in the elemental store. The fixture offers two entities: part carries
 * a component of each kind the nodes touch, self starts bare, so the result tells which of the two
 * a node looked at. Single node functions are called through RunNode and EvaluateNode; where links
 * or output pins matter, a test builds a graph and fires it through the executor. The store is
 * opt-in: a test that needs it creates one and puts it into the services before the first node
 * call.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "GraphBuilder.h"
#include "NodeValues.h"
#include "ScriptServicesNodeTest.h"
#include "Scripting/ScriptServices.h"
#include "Simulation/ElementalSimulation.h"
#include "TestNodes.h"
#include "VisualScript/VisualScriptExecutor.h"

// The flower nodes on components of a World, the elemental nodes with and without a store.
namespace {

using namespace Orvek;
using Math::Vector3;
using Testing::EvaluateNode;
using Testing::GraphBuilder;
using Testing::RunNode;
using VisualScript::ExecutionContext;
using VisualScript::Value;

using Testing::Bool;
using Testing::Float;
using Testing::Id;
using Testing::Int;
using Testing::Vec;

// Keeps self without any of the five tested components. A zero or false from a node therefore
// means it looked at self, while part's values are set by the tests themselves.
class ElementalFlowerNodeTest : public Testing::ScriptServicesNodeTest {
protected:
    void SetUp() override
    {
        // Has to come before a test adds Test_Record to a graph, since GraphBuilder throws for a
        // type that is not registered.
        Testing::RegisterTestNodes();
        self = world.CreateEntity();
        part = world.CreateEntity();
        world.AddComponent(part, ECS::TetherComponent{});
        world.AddComponent(part, ECS::GrabbableComponent{});
        world.AddComponent(part, ECS::FlowerStemComponent{});
        world.AddComponent(part, ECS::ElementalEmitterComponent{});
        world.AddComponent(part, ECS::ElementalSurfaceComponent{});
        context.world = &world;
        context.self = self;
    }

    ECS::World world;
    ECS::Entity self = ECS::kNullEntity;
    ECS::Entity part = ECS::kNullEntity;
    ExecutionContext context;
    VisualScript::VisualScriptExecutor executor{10000};
};

// Values go straight into part's components and come back through the nodes. Near the end self is
// switched to part, so that entity 0 leads to a real tether.
TEST_F(ElementalFlowerNodeTest, FlowerNodesReadAndSetTheSelfDefaultingEntitysComponents)
{
    // Taken once and read again after each node call, so the checks on maxDistance see what the
    // node wrote. Adding or removing tethers in between could leave the reference dangling.
    auto& tether = *world.GetComponent<ECS::TetherComponent>(part);
    tether.stretchRatio = 0.25f;
    tether.broken = true;
    world.GetComponent<ECS::GrabbableComponent>(part)->isGrabbed = true;
    world.GetComponent<ECS::FlowerStemComponent>(part)->score = 7.0f;
    EXPECT_EQ(EvaluateNode("Flower_GetTension", {Id(part)}, context), Float(0.25f));
    EXPECT_EQ(EvaluateNode("Flower_IsBroken", {Id(part)}, context), Bool(true));
    EXPECT_EQ(EvaluateNode("Flower_IsGrabbed", {Id(part)}, context), Bool(true));
    EXPECT_EQ(EvaluateNode("Flower_GetScore", {Id(part)}, context), Float(7.0f));
    // Entity 0 means the graph's own entity, which has none of them.
    for (const char* typeId : {"Flower_GetTension", "Flower_GetScore"}) {
        EXPECT_EQ(EvaluateNode(typeId, {Id(0)}, context), Float(0.0f)) << typeId;
    }
    EXPECT_EQ(EvaluateNode("Flower_IsBroken", {Id(0)}, context), Bool(false));
    // A missing entity input counts like entity 0: self is asked, it has no GrabbableComponent,
    // and the answer is false.
    EXPECT_EQ(EvaluateNode("Flower_IsGrabbed", {}, context), Bool(false));

    // Zero is a value like any other here: the break force 0.0 lands in maxDistance instead of
    // being replaced by the fallback.
    EXPECT_EQ(RunNode("Flower_SetBreakForce", {Id(part), Float(0.0f)}, context).next, 0);
    EXPECT_EQ(tether.maxDistance, 0.0f);
    // The tether held 0.0 before this call, so 0.75 shows that the fallback is really written and
    // the call is not just skipped.
    RunNode("Flower_SetBreakForce", {Id(part), Int(3)}, context);
    EXPECT_EQ(tether.maxDistance, 0.75f) << "an Int is not a Float: the fallback";
    // With self now part, entity 0 reaches part's tether. The force -2.0 is stored as it is,
    // without a clamp.
    context.self = part;
    RunNode("Flower_SetBreakForce", {Id(0), Float(-2.0f)}, context);
    EXPECT_EQ(tether.maxDistance, -2.0f);
}

// Unlike the next test, this one puts no store into the services. A spawn still continues at
// output 0, so the flow behind it is not cut off, and each query gives the zero of its own kind:
// Float for intensity and moisture, Int for the count.
TEST_F(ElementalFlowerNodeTest, WithoutAStoreSpawnsFlowOnAndQueriesGiveZero)
{
    for (const char* typeId : {"Elemental_SpawnFire", "Elemental_SpawnWater", "Elemental_SpawnSnow",
                               "Elemental_SpawnSteam", "Elemental_SpawnDebris"}) {
        EXPECT_EQ(RunNode(typeId, {}, context).next, 0) << typeId;
    }
    EXPECT_EQ(EvaluateNode("Elemental_GetFireIntensity", {Vec(0, 0, 0), Float(3.0f)}), Float(0.0f));
    EXPECT_EQ(EvaluateNode("Elemental_GetMoisture", {Vec(0, 0, 0), Float(3.0f)}), Float(0.0f));
    EXPECT_EQ(EvaluateNode("Elemental_GetActiveCount", {}), Int(0));
}

// The order of the spawns fixes the indices checked: fire 0, water 1, snow 2, steam 3, debris from
// 4 on. A spawn put in between moves everything after it.
TEST_F(ElementalFlowerNodeTest, WithAStoreEachSpawnMakesItsOneCall)
{
    auto store = std::make_unique<Simulation::ElementalSimulation>();
    // The services take a plain pointer; the unique_ptr in this body stays the owner and must
    // outlive the node calls below.
    services.elemental = store.get();
    RunNode("Elemental_SpawnFire", {Vec(1, 0, 0), Float(2.0f), Float(5.0f)}, context);
    ASSERT_EQ(store->count, 1u);
    EXPECT_EQ(store->size[0], 1.0f);
    EXPECT_EQ(store->life[0], 5.0f);
    RunNode("Elemental_SpawnWater", {Vec(0, 0, 0), Float(1.0f), Float(1.0f)}, context);
    EXPECT_EQ(store->velocities[1], (Vector3{0.0f, -2.0f, 0.0f})) << "a Float for the Velocity: the fall";
    RunNode("Elemental_SpawnSnow", {Vec(0, 0, 0)}, context);
    EXPECT_EQ(store->size[2], 0.15f);
    RunNode("Elemental_SpawnSteam", {Vec(0, 0, 0)}, context);
    EXPECT_EQ(store->intensity[3], 0.8f);
    // The flow goes on at output 0 although nothing is spawned, and the store stays at the four
    // elements made so far.
    for (const int32_t count : {0, -2}) {
        EXPECT_EQ(RunNode("Elemental_SpawnDebris", {Vec(0, 0, 0), Vec(0, 0, 0), Int(count)}, context).next, 0);
    }
    EXPECT_EQ(store->count, 4u) << "Count 0 and -2 make no call";
    // The Float stands where the Force vector belongs and the count is missing, so both fall back:
    // 4 + 8 = 12 elements. The first new one moves at (2, 6, 0), which is (2, 1, 0) more than the
    // fallback force.
    RunNode("Elemental_SpawnDebris", {Vec(0, 0, 0), Float(1.0f)}, context);
    EXPECT_EQ(store->count, 12u) << "eight by the fallback";
    EXPECT_EQ(store->velocities[4], (Vector3{2.0f, 6.0f, 0.0f})) << "the Force fallback (0, 5, 0)";
    EXPECT_EQ(EvaluateNode("Elemental_GetActiveCount", {}), Int(12));
    EXPECT_EQ(EvaluateNode("Elemental_GetFireIntensity", {Vec(1, 0, 0), Float(0.5f)}), Float(1.0f));
    // The water lies at the origin, 1.0 from the point asked about and so farther than the 0.5
    // given with it.
    EXPECT_EQ(EvaluateNode("Elemental_GetMoisture", {Vec(1, 0, 0), Float(0.5f)}), Float(0.0f));
}

// The fall of (0, -2, 0) answers a value of the wrong kind, not a missing link: an unlinked
// Velocity pin gives a zero vector, and the water stays at rest.
TEST_F(ElementalFlowerNodeTest, AWaterSpawnGetsTheFallOnlyFromALinkOfAnotherKind)
{
    auto store = std::make_unique<Simulation::ElementalSimulation>();
    services.elemental = store.get();
    // The executor makes its own calls to the nodes, so it needs the services bound to reach the
    // store.
    executor.BindServices(services);
    struct Row {
        const char* name;
        bool linkAFloat;
        Vector3 velocity;
    };
    const Row rows[] = {{"linked to a Float", true, {0.0f, -2.0f, 0.0f}}, {"unlinked", false, {0.0f, 0.0f, 0.0f}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row puts a new script on self, so the script of the row before has to go first. In
        // the first row there is none yet.
        world.RemoveComponent<ECS::VisualScriptComponent>(self);
        GraphBuilder graph;
        const uint32_t start = graph.Add("Event_OnStart");
        graph.On(0, start);
        const uint32_t spawn = graph.Add("Elemental_SpawnWater");
        graph.Then(start, spawn);
        if (row.linkAFloat) {
            // Math_Lerp with nothing linked yields the Float 0.5, which is enough to give Velocity
            // a value of another kind.
            graph.Link(graph.Add("Math_Lerp"), "Result", spawn, "Velocity");
        }
        // Starts the count again so that this row's water lands at index 0. The arrays may still
        // hold the last row's values, which is why the count is asserted before the velocity is
        // read.
        store->count = 0;
        executor.FireEvent(&world, self, world.AddComponent(self, graph.Build()), 0, 0.0f, ECS::kNullEntity);
        ASSERT_EQ(store->count, 1u);
        EXPECT_EQ(store->velocities[0], row.velocity);
    }
}

// Entity 0 is not treated alike by these nodes: the emitter setter ignores it, the surface query
// takes it as self.
TEST_F(ElementalFlowerNodeTest, ComponentNodesClampAndTheSurfaceStateIsItsCharringOnEveryOutput)
{
    auto& emitter = *world.GetComponent<ECS::ElementalEmitterComponent>(part);
    auto& surface = *world.GetComponent<ECS::ElementalSurfaceComponent>(part);
    RunNode("Elemental_SetEmitterActive", {Id(part), Bool(false)}, context);
    EXPECT_FALSE(emitter.active);
    context.self = part;
    // The emitter was switched off just before, so a write to part through entity 0 would show as
    // true.
    EXPECT_EQ(RunNode("Elemental_SetEmitterActive", {Id(0), Bool(true)}, context).next, 0);
    EXPECT_FALSE(emitter.active) << "entity 0 names nothing here, not the graph's own";
    // The four floats fill the vector in order and 2.0 is kept; the limit to 0..1 in the next loop
    // belongs to the flammability.
    RunNode("Elemental_SetEmitterElement", {Id(part), Float(2.0f), Float(0.0f), Float(0.0f), Float(0.0f)}, context);
    EXPECT_EQ(emitter.element, (Math::Vector4{2.0f, 0.0f, 0.0f, 0.0f}));
    for (const auto& [given, stored] : {std::pair{1.5f, 1.0f}, std::pair{-1.0f, 0.0f}, std::pair{0.3f, 0.3f}}) {
        RunNode("Elemental_SetFlammability", {Id(part), Float(given)}, context);
        EXPECT_EQ(surface.flammability, stored) << given;
    }

    // Charring and wetness differ on purpose: 0.4 or 0.9 tells which field was read.
    surface.charring = 0.4f;
    surface.wetness = 0.9f;
    EXPECT_EQ(EvaluateNode("Elemental_GetSurfaceState", {Id(0)}, context), Float(0.4f)) << "the self entity";
    context.self = self;
    EXPECT_EQ(EvaluateNode("Elemental_GetSurfaceState", {Id(0)}, context), Float(0.0f));

    GraphBuilder graph;
    const uint32_t start = graph.Add("Event_OnStart");
    graph.On(0, start);
    const uint32_t record = graph.Add("Test_Record");
    graph.Then(start, record);
    const uint32_t state = graph.Add("Elemental_GetSurfaceState");
    // The record node listens to the Wetness output, yet receives 0.4 and not the component's 0.9,
    // because the node has one value for all its outputs.
    graph.Link(state, "Wetness", record, "Value");
    world.AddComponent(part, ECS::VisualScriptComponent{});
    *world.GetComponent<ECS::VisualScriptComponent>(part) = graph.Build();
    Testing::RecordedValues().clear();
    // Fired on part: the query's entity pin is unlinked and so means the graph's own entity, which
    // must be the one with the surface.
    executor.FireEvent(&world, part, world.GetComponent<ECS::VisualScriptComponent>(part), 0, 0.0f, ECS::kNullEntity);
    ASSERT_EQ(Testing::RecordedValues().size(), 1u);
    EXPECT_EQ(Testing::RecordedValues()[0], Float(0.4f)) << "Wetness delivers the charring";
}

} // namespace
