/*
 * Covers the state machine record: which JSON shapes load, which fail, and what a saved machine
 * keeps. The first test is a table of inputs run by a shared helper, each with either the value
 * expected at a path in the result or the error text expected from a failed load. The second
 * builds a machine in code, writes it, passes it through text and reads it back. It separates
 * saved data, such as states, parameters and the current state, from running data, which starts
 * afresh.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Components/BehaviourComponents.h"
#include "Scene/RecordCases.h"
#include "Scene/SceneRecordsStateMachine.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Reads;

/// A machine of one state whose one transition holds the given condition.
std::string WithCondition(const std::string& condition)
{
    // The condition is inserted as raw JSON, so a caller can also pass something that is no
    // object, such as 7.
    return R"({"states": [{"transitions": [{"conditions": [)" + condition + "]}]}]}";
}

// Containers of the wrong shape are skipped or read as defaults, but a string or number field of
// the wrong type fails the whole load. Booleans are more lenient: "yes" reads as false and 1 as
// true. In a parameter pair the value is converted before the name, which is why [3, "fast"]
// complains about the number and not about the name.
TEST(StateMachineRecordTest, ValuesReadOrFailTheLoad)
{
    const char* sm = "stateMachine";
    // Path to the single condition that WithCondition builds.
    const char* condition = "/states/0/transitions/0/conditions/0";
    // An empty path means the whole record. Fractions given for integers are cut toward zero: 2.9
    // becomes 2 and 3.7 becomes 3. An editor position needs two numbers, so [3] gives 0, 0 and [1,
    // 2, 3] gives 1, 2. Callback names are cut at 65536 bytes, as the 70000-byte one shows. A
    // condition's threshold is read whatever its type: the text "high" fails the load even where
    // the type is left at its default of 6, which would not write a threshold.
    Testing::RunRecordCases({
        Reads(sm, "{}", "",
              {{"currentState", ""},
               {"boolParams", Json::object()},
               {"floatParams", Json::object()},
               {"intParams", Json::object()},
               {"states", Json::array()}}),
        Reads(sm, "[1, 2]", "/states", Json::array()),
        // Parameters as an object or as pairs; pairs that are not pairs are skipped.
        Reads(sm, R"({"floatParams": {"speed": 2}})", "/floatParams", {{"speed", 2.0}}),
        Reads(sm, R"({"floatParams": [["speed", 2]]})", "/floatParams", {{"speed", 2.0}}),
        Reads(sm, R"({"floatParams": [["speed"], 5, ["x", 1, 9]]})", "/floatParams", {{"x", 1.0}}),
        Reads(sm, R"({"intParams": {"n": 2.9}, "boolParams": {"on": "yes", "lit": 1}})", "",
              {{"currentState", ""},
               {"boolParams", {{"on", false}, {"lit", true}}},
               {"floatParams", Json::object()},
               {"intParams", {{"n", 2}}},
               {"states", Json::array()}}),
        Reads(sm, R"({"boolParams": [["a", true]], "intParams": 4})", "/boolParams", {{"a", true}}),
        // The pair form is read after the object form, so it wins for a name in both.
        Reads(sm, R"({"intParams": [["n", 7]]})", "/intParams/n", 7),
        Fails(sm, R"({"intParams": [[3, 4]]})", "type must be string, but is number"),
        Fails(sm, R"({"floatParams": {"speed": "fast"}})", "type must be number, but is string"),
        Fails(sm, R"({"floatParams": [[3, "fast"]]})", "type must be number, but is string"),
        Fails(sm, R"({"currentState": 5})", "type must be string, but is number"),

        // States, transitions and conditions that are no objects read as defaults.
        Reads(sm, R"({"states": {"idle": {}}})", "/states", Json::array()),
        Reads(sm, R"({"states": [5]})", "/states/0",
              {{"name", ""}, {"transitions", Json::array()}, {"editorPosition", {0, 0}}}),
        Reads(sm, R"({"states": [{"transitions": [7]}]})", "/states/0/transitions/0",
              {{"toState", ""}, {"conditions", Json::array()}}),
        Reads(sm, WithCondition("7"), condition, {{"param", ""}, {"type", 6}}),
        Reads(sm, R"({"states": [{"editorPosition": [3]}]})", "/states/0/editorPosition", {0, 0}),
        Reads(sm, R"({"states": [{"editorPosition": [1, 2, 3]}]})", "/states/0/editorPosition", {1, 2}),
        Fails(sm, R"({"states": [{"editorPosition": ["a", 2]}]})", "type must be number, but is string"),
        Reads(sm, R"({"states": [{"onEnter": ")" + std::string(70000, 'e') + R"("}]})", "/states/0/onEnter",
              std::string(65536, 'e')),
        Reads(sm, R"({"states": [{"onExit": "Leave"}]})", "/states/0/onEnter", nullptr),
        Fails(sm, R"({"states": [{"onUpdate": 3}]})", "type must be string, but is number"),
        Fails(sm, R"({"states": [{"name": true}]})", "type must be string, but is boolean"),
        Fails(sm, R"({"states": [{"transitions": [{"toState": 1}]}]})", "type must be string, but is number"),

        // Condition types outside 0 to 6 read as a trigger; each writes only the value its type compares.
        Reads(sm, WithCondition(R"({"param": "hp", "type": 9})"), condition, {{"param", "hp"}, {"type", 6}}),
        Reads(sm, WithCondition(R"({"type": -1})"), condition + std::string("/type"), 6),
        Reads(sm, WithCondition(R"({"type": 4, "intValue": 3.7, "threshold": 2})"), condition,
              {{"param", ""}, {"type", 4}, {"intValue", 3}}),
        Reads(sm, WithCondition(R"({"type": 2, "threshold": 0.5, "intValue": 3})"), condition,
              {{"param", ""}, {"type", 2}, {"threshold", 0.5}}),
        Reads(sm, WithCondition(R"({"type": 6, "threshold": 0.5, "intValue": 3})"), condition,
              {{"param", ""}, {"type", 6}}),
        Fails(sm, WithCondition(R"({"threshold": "high"})"), "type must be number, but is string"),
        Fails(sm, WithCondition(R"({"type": "4"})"), "type must be number, but is string"),
    });
}

TEST(StateMachineRecordTest, ASavedMachineReadsBackInItsStateWithItsClockAndTriggersCleared)
{
    ECS::StateMachineComponent machine;
    ECS::StateMachineState idle;
    idle.name = "Idle";
    idle.editorPosition = {10.5f, -4.0f};
    idle.onEnter = "EnterIdle";
    ECS::StateMachineTransition toRun;
    toRun.toState = "Run";
    // The third value is the threshold. The trigger condition added next compares no value, so it
    // leaves both numbers at 0.
    toRun.conditions.push_back({"speed", ECS::StateMachineConditionType::FloatGreater, 0.5f, 0});
    toRun.conditions.push_back({"jump", ECS::StateMachineConditionType::Trigger, 0.0f, 0});
    idle.transitions.push_back(toRun);
    ECS::StateMachineState run;
    run.name = "Run";
    run.onUpdate = "Running";
    run.onExit = "StopRunning";
    machine.states = {idle, run};
    machine.currentState = "Run";
    // Previous state, time and raised triggers get values other than their defaults, so that
    // finding defaults after the trip shows they were not carried over.
    machine.previousState = "Idle";
    machine.timeInState = 3.5f;
    machine.triggers = {"jump"};
    machine.floatParams["speed"] = 0.1234567f;
    machine.intParams["lives"] = -2;
    machine.boolParams["grounded"] = true;

    const Json written = SerializeStateMachineComponent(machine);
    // Parameters are written at their exact single-precision value, not rounded.
    EXPECT_EQ(written["floatParams"]["speed"].get<double>(), static_cast<double>(0.1234567f));
    // Integer parameters must stay JSON integers, -2 and not -2.0.
    EXPECT_TRUE(written["intParams"]["lives"].is_number_integer());
    // Going through dump and parse tests the text a file would hold, not just the JSON tree in
    // memory.
    const ECS::StateMachineComponent read = DeserializeStateMachineComponent(Json::parse(written.dump()));
    EXPECT_EQ(read.currentState, "Run");
    EXPECT_EQ(read.previousState, "");
    EXPECT_EQ(read.timeInState, 0.0f);
    EXPECT_TRUE(read.triggers.empty());
    ASSERT_EQ(read.states.size(), 2u);
    EXPECT_EQ(read.states[0].name, "Idle");
    EXPECT_EQ(read.states[0].editorPosition.x, 10.5f);
    EXPECT_EQ(read.states[0].onEnter, "EnterIdle");
    ASSERT_EQ(read.states[0].transitions.size(), 1u);
    // The condition that waits for "jump" is part of the machine's definition and survives,
    // although the raised "jump" trigger itself was cleared.
    const auto& conditions = read.states[0].transitions[0].conditions;
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_EQ(conditions[0].type, ECS::StateMachineConditionType::FloatGreater);
    EXPECT_EQ(conditions[0].threshold, 0.5f);
    EXPECT_EQ(conditions[1].param, "jump");
    EXPECT_EQ(read.states[1].onUpdate, "Running");
    EXPECT_EQ(read.states[1].onExit, "StopRunning");
    // Exact equality is right here: widening a float to double loses nothing, and the dumped text
    // reads back as the same double.
    EXPECT_EQ(read.floatParams.at("speed"), 0.1234567f);
    EXPECT_EQ(read.intParams.at("lives"), -2);
    EXPECT_TRUE(read.boolParams.at("grounded"));
    // The machine read back has lost its previous state, clock and triggers, so equal output also
    // shows that none of these is written.
    EXPECT_EQ(SerializeStateMachineComponent(read), written) << "a second trip changes nothing";
}

} // namespace
} // namespace Orvek::Scene
