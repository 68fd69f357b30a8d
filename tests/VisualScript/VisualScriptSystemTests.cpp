/*
 * Drives the script system through its lifecycle and contact calls and checks which events reach
 * which scripts, in what order and with what data. Recorder builds a script that turns an event
 * into a short run of values: the script's name, the event's id and, for some events, the delta
 * time or the other entity. One flat list thus shows sender, order and payload together. The list
 * is shared by all tests, so SetUp clears it, and tests clear it again between phases to look at
 * one phase alone.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "GraphBuilder.h"
#include "NodeValues.h"
#include "TestNodes.h"
#include "VisualScript/VisualScriptSystem.h"

namespace {

using namespace Orvek;
using ECS::VisualScriptComponent;
using ECS::VisualScriptEvent;
using Testing::GraphBuilder;
using Testing::RecordedValues;
using VisualScript::Value;

using Testing::Float;
using Testing::Id;
using Testing::Text;

// Has to hold the same alternative as the name variable in Recorder, or the comparisons would fail
// on equal text.
Value Tag(const char* text) { return Text(text); }

/// A script that records "<tag>" for each listed event, and the delta time or the other entity after it.
VisualScriptComponent Recorder(const std::string& name)
{
    GraphBuilder g;
    // Nodes get their data through links, so the name is kept as a variable; one Var_Get then
    // feeds every chain below.
    g.Variable("name", VisualScript::PinType::String, Value(std::in_place_index<3>, name));
    const uint32_t nameNode = g.Add("Var_Get", {{"variableName", "name"}});
    // The node type does not decide which event starts it; On does. That is why FirstUpdate and
    // Shutdown can use Event_OnStart nodes: each has its own node and is recognised by the
    // recorded id.
    const struct {
        VisualScriptEvent event;
        const char* type;
        const char* extra; ///< output recorded after the name, or null
    } events[] = {
        {VisualScriptEvent::Start, "Event_OnStart", nullptr},
        {VisualScriptEvent::FirstUpdate, "Event_OnStart", nullptr},
        {VisualScriptEvent::Update, "Event_OnUpdate", "Delta Time"},
        {VisualScriptEvent::TriggerEnter, "Event_OnTriggerEnter", "Other Entity"},
        {VisualScriptEvent::CollisionExit, "Event_OnCollisionExit", "Other Entity"},
        {VisualScriptEvent::Shutdown, "Event_OnStart", nullptr},
    };
    // Builds one chain per event: start, name, id and perhaps the extra output. Update(0.25f) on
    // script "a" thus records "a", the id of Update and 0.25.
    for (const auto& e : events) {
        const uint32_t start = g.Add(e.type);
        g.On(static_cast<uint8_t>(e.event), start);
        const uint32_t who = g.Add("Test_Record");
        const uint32_t tag = g.Add("Test_Record");
        g.Then(start, who).Then(who, tag).Link(nameNode, "Value", who, "Value");
        // The second record carries the event id, and the event's own output where it has one.
        g.Variable("e" + std::to_string(static_cast<int>(e.event)), VisualScript::PinType::Int,
                   Value(std::in_place_index<1>, static_cast<int>(e.event)));
        const uint32_t id = g.Add("Var_Get", {{"variableName", "e" + std::to_string(static_cast<int>(e.event))}});
        g.Link(id, "Value", tag, "Value");
        // Events without an extra output record two values, the others three; the expected lists
        // below rely on it.
        if (e.extra != nullptr) {
            const uint32_t extra = g.Add("Test_Record");
            g.Then(tag, extra).Link(start, e.extra, extra, "Value");
        }
    }
    return g.Build();
}

// The form in which Recorder stores its event ids, an int alternative.
Value Ev(VisualScriptEvent e) { return Value(std::in_place_index<1>, static_cast<int>(e)); }

class SystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::RegisterTestNodes();
        RecordedValues().clear();
        // The tests call Initialize themselves, since some check what happens before it or without
        // it.
        system.SetWorld(&world);
    }

    ECS::Entity AddScript(const std::string& name)
    {
        const ECS::Entity entity = world.CreateEntity();
        world.AddComponent(entity, Recorder(name));
        return entity;
    }

    // Declared before the system that is given its address, so it is destroyed after it.
    ECS::World world;
    ECS::VisualScriptSystem system;
};

TEST_F(SystemTest, StartAtInitializeWithDtZeroThenFirstUpdateAndUpdateInTheFirstFrame)
{
    AddScript("a");
    system.Initialize();
    // Checked before any Update: Start belongs to Initialize and does not wait for the first
    // frame.
    EXPECT_EQ(RecordedValues(), (std::vector<Value>{Tag("a"), Ev(VisualScriptEvent::Start)}));
    RecordedValues().clear();
    system.Update(0.25f);
    // Both events come from the one Update call, FirstUpdate first.
    EXPECT_EQ(RecordedValues(), (std::vector<Value>{Tag("a"), Ev(VisualScriptEvent::FirstUpdate), Tag("a"),
                                                    Ev(VisualScriptEvent::Update), Float(0.25f)}));
}

TEST_F(SystemTest, ScriptAddedLaterStartsFirstUpdatesAndUpdatesInOneFrame)
{
    system.Initialize();
    AddScript("late");
    system.Update(0.5f);
    // The script missed Initialize, so its first frame makes up for Start and then runs
    // FirstUpdate and Update in the usual order.
    EXPECT_EQ(RecordedValues(), (std::vector<Value>{Tag("late"), Ev(VisualScriptEvent::Start), Tag("late"),
                                                    Ev(VisualScriptEvent::FirstUpdate), Tag("late"),
                                                    Ev(VisualScriptEvent::Update), Float(0.5f)}));
}

TEST_F(SystemTest, DisabledScriptFiresNothingNotEvenShutdownAndKeepsItsWaits)
{
    const ECS::Entity entity = AddScript("off");
    VisualScriptComponent* component = world.GetComponent<VisualScriptComponent>(entity);
    component->enabled = false;
    // A wait is put in by hand, since a disabled script cannot reach a delay itself. Neither the
    // frame nor Shutdown may drop it.
    component->latentWaits[1] = {};
    system.Initialize();
    system.Update(0.1f);
    system.OnTriggerEnter(entity, 5, 0.1f);
    system.Shutdown();
    EXPECT_TRUE(RecordedValues().empty());
    EXPECT_EQ(world.GetComponent<VisualScriptComponent>(entity)->latentWaits.size(), 1u);
}

TEST_F(SystemTest, ContactReachesBothScriptsEachSeeingTheOther)
{
    const ECS::Entity a = AddScript("a");
    const ECS::Entity b = AddScript("b");
    // A call reaches the script of its first argument and passes the second as "Other Entity", so
    // a contact takes two calls to reach both sides. The single OnCollisionExit below therefore
    // adds values from a alone.
    system.OnTriggerEnter(a, b, 0.0f);
    system.OnTriggerEnter(b, a, 0.0f);
    system.OnCollisionExit(a, b, 0.016f);
    EXPECT_EQ(RecordedValues(), (std::vector<Value>{Tag("a"), Ev(VisualScriptEvent::TriggerEnter), Id(b), Tag("b"),
                                                    Ev(VisualScriptEvent::TriggerEnter), Id(a), Tag("a"),
                                                    Ev(VisualScriptEvent::CollisionExit), Id(b)}));
}

TEST_F(SystemTest, ShutdownFiresItsEventAndANewInitializeStartsAgain)
{
    AddScript("a");
    system.Initialize();
    system.Update(0.1f);
    RecordedValues().clear();
    system.Shutdown();
    EXPECT_EQ(RecordedValues(), (std::vector<Value>{Tag("a"), Ev(VisualScriptEvent::Shutdown)}));
    RecordedValues().clear();
    system.Initialize();
    // Start comes a second time, so Shutdown must also reset the mark that a script has already
    // started.
    EXPECT_EQ(RecordedValues(), (std::vector<Value>{Tag("a"), Ev(VisualScriptEvent::Start)}));
}

TEST_F(SystemTest, EntityDestroyedByAnEarlierFlowIsSkipped)
{
    const ECS::Entity first = AddScript("first");
    const ECS::Entity second = AddScript("second");
    system.Initialize();
    system.Update(0.1f);
    RecordedValues().clear();
    world.DestroyEntity(second);
    system.Update(0.1f);
    // Without this the loop below would pass on an empty list; it proves that the remaining script
    // still ran.
    ASSERT_FALSE(RecordedValues().empty());
    for (const Value& value : RecordedValues()) {
        EXPECT_NE(value, Tag("second"));
    }
    (void)first;
}

TEST_F(SystemTest, ZeroDelayResumesInTheSameFrameAndAThrowingScriptLeavesTheOthersRunning)
{
    GraphBuilder g;
    const uint32_t update = g.Add("Event_OnUpdate");
    g.On(static_cast<uint8_t>(VisualScriptEvent::Update), update);
    const uint32_t delay = g.Add("Flow_Delay");
    const uint32_t record = g.Add("Test_Record");
    // "Duration" takes the delta time, so Update(0.0f) gives a wait of zero.
    g.Then(update, delay).Link(delay, "Completed", record, "").Link(update, "Delta Time", delay, "Duration");
    GraphBuilder thrower;
    const uint32_t start = thrower.Add("Event_OnUpdate");
    thrower.On(static_cast<uint8_t>(VisualScriptEvent::Update), start);
    thrower.Then(start, thrower.Add("Test_Throw"));
    // The thrower is added first, so in the order of adding its failure comes before the delayed
    // script has had its turn.
    world.AddComponent(world.CreateEntity(), thrower.Build());
    world.AddComponent(world.CreateEntity(), g.Build());
    system.Update(0.0f);
    // The thrower records nothing. The one value shows that the delay both started and completed
    // within this single Update.
    EXPECT_EQ(RecordedValues().size(), 1u);
}

} // namespace
