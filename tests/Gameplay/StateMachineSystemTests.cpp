/*
 * Checks how a state machine component is evaluated and stepped. Conditions are first judged alone
 * against a hand-filled parameter table, then whole machines are run through
 * StateMachineSystem::Update and read back from the world. The scripted test compiles a small
 * AngelScript class whose state methods write trace lines, and one of them calls a native that
 * enlarges the very machine being updated. That native reaches its world through static fields,
 * which have to be set before the update runs.
 */
#include <gtest/gtest.h>

#include <angelscript.h>

#include <string>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Gameplay/StateMachineSystem.h"
#include "Scripting/ScriptTestFixture.h"

namespace Orvek::Gameplay {
namespace {

using ECS::StateMachineComponent;
using ECS::StateMachineCondition;
using ECS::StateMachineConditionType;
using ECS::StateMachineState;
using ECS::StateMachineTransition;
using Scripting::Testing::TraceLog;

// The float threshold comes before the integer, so an integer condition passes 0.0f as a filler to
// reach intValue. Bool and trigger conditions leave both at zero.
StateMachineCondition Condition(StateMachineConditionType type, const char* param, float threshold = 0.0f,
                                int32_t intValue = 0)
{
    StateMachineCondition condition;
    condition.param = param;
    condition.type = type;
    condition.threshold = threshold;
    condition.intValue = intValue;
    return condition;
}

// A condition whose parameter is absent fails whatever its type, even the negative ones: BoolFalse
// and IntNotEquals on "missing" do not hold just because there is no value to contradict them.
TEST(StateMachineSystemTest, ConditionsNeedTheirParameter)
{
    using T = StateMachineConditionType;
    StateMachineComponent m;
    m.boolParams["on"] = true;
    m.floatParams["speed"] = 0.5f;
    m.intParams["lives"] = 3;
    m.triggers = {"jump"};
    // The float comparisons are strict: speed is 0.5, so "greater than 0.5" fails while "greater
    // than 0.4" holds. The last row casts 7, one past the seven condition types used above it, and
    // expects false even though its parameter exists.
    const std::vector<std::pair<StateMachineCondition, bool>> rows = {
        {Condition(T::BoolTrue, "on"), true},
        {Condition(T::BoolFalse, "on"), false},
        {Condition(T::BoolFalse, "missing"), false},
        {Condition(T::FloatGreater, "speed", 0.5f), false},
        {Condition(T::FloatGreater, "speed", 0.4f), true},
        {Condition(T::FloatLess, "speed", 0.6f), true},
        {Condition(T::FloatLess, "missing", 0.6f), false},
        {Condition(T::IntEquals, "lives", 0.0f, 3), true},
        {Condition(T::IntNotEquals, "lives", 0.0f, 3), false},
        {Condition(T::IntNotEquals, "missing", 0.0f, 3), false},
        {Condition(T::Trigger, "jump"), true},
        {Condition(T::Trigger, "duck"), false},
        {Condition(static_cast<T>(7), "on"), false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(StateMachineConditionHolds(m, rows[i].first), rows[i].second) << "row " << i;
    }
}

/// The Trace lines of the state methods, which report themselves by name.
class StateMachineScriptTest : public Scripting::Testing::ScriptFixture {
protected:
    // Static because Grow is registered as a plain C function and gets no fixture pointer.
    static inline ECS::World* sWorld = nullptr;
    static inline ECS::Entity sEntity = 0;

    /// A native the scripts call: adds 200 states to the entity's machine and 50 other machines, so the
    /// states and the component pool both move under the running system.
    static void Grow()
    {
        // This pointer serves the first loop and must not be used after the second one starts,
        // since adding components can move the pool it points into.
        auto* machine = sWorld->GetComponent<StateMachineComponent>(sEntity);
        for (int i = 0; i < 200; ++i) {
            StateMachineState extra;
            extra.name = "extra" + std::to_string(i);
            machine->states.push_back(extra);
        }
        for (int i = 0; i < 50; ++i) {
            sWorld->AddComponent(sWorld->CreateEntity(), StateMachineComponent{});
        }
    }

    // Registers Grow before compiling, because ExitA calls it and the script would not build
    // without it. An ASSERT in here returns from Attach alone; the calling test carries on.
    void Attach(ECS::World& world, ECS::Entity entity)
    {
        ASSERT_GE(host.GetEngine()->RegisterGlobalFunction("void Grow()", asFUNCTION(Grow), asCALL_CDECL), 0);
        Write("scripts/Door.as", R"(class Door {
            void EnterA() { Trace("enter A"); }
            void UpdateA() { Trace("update A"); }
            void ExitA() { Trace("exit A"); Grow(); }
            void EnterB() { Trace("enter B"); }
        })");
        ASSERT_TRUE(host.CompileScript("scripts/Door.as")) << host.GetLastError();
        ECS::ScriptInstance instance;
        instance.className = "Door";
        instance.object = ECS::ScriptObjectRef::Adopt(host.CreateInstance("scripts_Door", "Door"));
        // Marked by hand, as no script system runs in this test to start the instance.
        instance.initialized = true;
        ECS::ScriptComponent scripts;
        scripts.scripts.push_back(std::move(instance));
        world.AddComponent(entity, scripts);
    }
};

// The list order decides between transitions: toB and alsoB share the same condition, and B is
// reached because toB comes first. The machine is modified by ExitA halfway through that change of
// state, so entering B has to work on states that have moved in memory.
TEST_F(StateMachineScriptTest, EntersTakesOneTransitionAndSurvivesAStateMethodThatGrowsTheMachines)
{
    ECS::World world;
    const ECS::Entity door = world.CreateEntity();
    sWorld = &world;
    sEntity = door;
    Attach(world, door);

    StateMachineComponent machine;
    StateMachineState a;
    a.name = "A";
    a.onEnter = "EnterA";
    a.onUpdate = "UpdateA";
    a.onExit = "ExitA";
    StateMachineTransition never; // no conditions: never taken
    never.toState = "nowhere";
    StateMachineTransition toB;
    toB.toState = "B";
    toB.conditions = {Condition(StateMachineConditionType::Trigger, "open")};
    StateMachineTransition alsoB = toB;
    alsoB.toState = "second";
    a.transitions = {never, toB, alsoB};
    StateMachineState b;
    b.name = "B";
    b.onEnter = "EnterB";
    machine.states = {a, b};
    // The second trigger is used by no transition and shows that unused triggers survive the
    // update.
    machine.triggers = {"open", "other"};
    world.AddComponent(door, machine);

    StateMachineSystem system;
    system.SetScriptEngine(&host);
    system.Update(world, 0.1f);
    // Entered A and, its trigger set, left it for B in the same update; the second passing transition waits.
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"enter A", "exit A", "enter B"}));
    // Looked up after the update, because a pointer taken earlier could have been left dangling by
    // the 50 machines that Grow adds.
    const auto* after = world.GetComponent<StateMachineComponent>(door);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->currentState, "B");
    EXPECT_EQ(after->previousState, "A");
    // The two states set up here plus the 200 that Grow appended during ExitA.
    EXPECT_EQ(after->states.size(), 202u);
    EXPECT_EQ(after->triggers, (std::vector<std::string>{"other"})) << "only the fired transition's trigger goes";
    world.GetComponent<ECS::ScriptComponent>(door)->scripts.clear();
}

// The first update enters A and follows the transition to a name no state has. The second finds no
// such state and just adds its step: the time is 0.25, not 0.75, so the 0.5 of the first update
// does not count towards the new state.
TEST(StateMachineSystemTest, AnUnknownStateOnlyCountsTime)
{
    ECS::World world;
    const ECS::Entity e = world.CreateEntity();
    StateMachineComponent machine;
    StateMachineState a;
    a.name = "A";
    StateMachineTransition lost;
    lost.toState = "missing";
    lost.conditions = {Condition(StateMachineConditionType::BoolTrue, "go")};
    a.transitions = {lost};
    machine.states = {a};
    machine.boolParams["go"] = true;
    world.AddComponent(e, machine);
    StateMachineSystem system;
    system.Update(world, 0.5f);
    system.Update(world, 0.25f);
    const auto* m = world.GetComponent<StateMachineComponent>(e);
    EXPECT_EQ(m->currentState, "missing");
    EXPECT_FLOAT_EQ(m->timeInState, 0.25f);
}

} // namespace
} // namespace Orvek::Gameplay
