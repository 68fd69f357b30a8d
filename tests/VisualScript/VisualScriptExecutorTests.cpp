/*
 * Builds small graphs by hand, runs them through a real executor and compares what the Test_Record
 * nodes collected, and the log lines, with what the graph calls for. The fixture holds a World,
 * one entity and an executor with a limit of 10000 nodes; its Fire puts the script on the entity
 * at the first call and then fires one event at it. Tables of cases drive the parameterized tests,
 * while behaviour that needs several firings, waits or function bodies has tests of its own. The
 * recorded values and the evaluation counter live outside the fixture, so SetUp has to reset them
 * before a test can trust its counts.
 */
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "GraphBuilder.h"
#include "NodeValues.h"
#include "Support/LogCapture.h"
#include "TestNodes.h"
#include "VisualScript/VisualScriptExecutor.h"

namespace {

using namespace Orvek;
using ECS::VisualScriptComponent;
using Testing::GraphBuilder;
using Testing::RecordedValues;
using VisualScript::PinType;
using VisualScript::Value;

// Event ids are plain numbers here; GraphBuilder::On ties one to the node that the flow starts
// from.
constexpr uint8_t kStart = 0;

using Testing::Float;
using Testing::Int;

// A new fixture object is made for each test, so World, entity and executor start fresh; what the
// test nodes share does not, and is reset in SetUp.
class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The graphs name node types by string, so the types must be known before the first
        // firing. Calling this before every test is fine because the registration itself happens
        // once.
        Testing::RegisterTestNodes();
        // The list outlives a test; values left by an earlier one would shift every comparison.
        RecordedValues().clear();
        Testing::PureEvaluations() = 0;
        entity = world.CreateEntity();
    }

    /// Puts the built script on the entity and fires the event.
    VisualScriptComponent* Fire(GraphBuilder& graph, uint8_t eventId = kStart, float dt = 0.0f)
    {
        // The script is built and added at the first call alone. Later calls fire at the component
        // already there and ignore the graph passed in, so variables, stored outputs and waits
        // carry over from firing to firing. A test that wants another graph on the entity must
        // remove the component first.
        VisualScriptComponent* component = world.GetComponent<VisualScriptComponent>(entity);
        if (component == nullptr) {
            component = world.AddComponent(entity, graph.Build());
        }
        executor.FireEvent(&world, entity, component, eventId, dt, ECS::kNullEntity);
        // Looked up again because a node body may have removed the component or made its pool
        // move. The result is null when the script is gone.
        return world.GetComponent<VisualScriptComponent>(entity);
    }

    ECS::World world;
    ECS::Entity entity = 0;
    // The node limit of one run. The counts expected below, such as 9999, 4999 and 9998, are
    // derived from it and change with it.
    VisualScript::VisualScriptExecutor executor{10000};
};

// One graph and what a single firing of it must leave behind. The recorded values are compared in
// order, so they show the path taken as well as the data.
struct FlowCase {
    const char* name;
    std::function<void(GraphBuilder&)> build; ///< event 0 starts at node 1
    std::vector<Value> recorded;
    const char* warning = nullptr; ///< logged exactly once when set
};

// Node 1 is always the start event; Test_Record nodes log what reaches their "Value".
const FlowCase kFlowCases[] = {
    {"an unlinked condition takes False",
     [](GraphBuilder& g) {
         // Test_Int feeds the True side alone. A wrong turn would record 7; the right one records
         // false, which is what an unlinked "Value" reads as.
         const uint32_t branch = g.Add("Flow_Branch");
         const uint32_t yes = g.Add("Test_Record");
         const uint32_t no = g.Add("Test_Record");
         g.Then(1, branch).Link(branch, "True", yes, "").Link(branch, "False", no, "");
         g.Link(g.Add("Test_Int"), "A", yes, "Value");
     },
     {false}},
    {"an int condition takes False",
     [](GraphBuilder& g) {
         // The 7 goes to the condition and to the False side. An int is not turned into a bool, so
         // 7 does not count as true, and the False record shows the 7. The True record has no link
         // and would show false.
         const uint32_t branch = g.Add("Flow_Branch");
         const uint32_t yes = g.Add("Test_Record");
         const uint32_t no = g.Add("Test_Record");
         g.Then(1, branch).Link(branch, "True", yes, "").Link(branch, "False", no, "");
         const uint32_t seven = g.Add("Test_Int");
         g.Link(seven, "A", branch, "Condition").Link(seven, "A", no, "Value");
     },
     {Int(7)}},
    {"a float Open leaves the gate open",
     [](GraphBuilder& g) {
         // The same 0.5 reaches "Open" and the record. A gate that took the float for "closed"
         // would leave the list empty.
         g.Variable("f", PinType::Float, Float(0.5f));
         const uint32_t gate = g.Add("Flow_Gate");
         const uint32_t record = g.Add("Test_Record");
         g.Then(1, gate).Then(gate, record);
         const uint32_t get = g.Add("Var_Get", {{"variableName", "f"}});
         g.Link(get, "Value", gate, "Open").Link(get, "Value", record, "Value");
     },
     {Float(0.5f)}},
    {"a sequence skips its unlinked Then 1 and ends after Then 2",
     [](GraphBuilder& g) {
         // The first record reads 7 and the third has no link, so {7, false} proves that both ran
         // and in which order. The gap at "Then 1" must not end the sequence early.
         const uint32_t sequence = g.Add("Flow_Sequence");
         const uint32_t first = g.Add("Test_Record");
         const uint32_t third = g.Add("Test_Record");
         const uint32_t seven = g.Add("Test_Int");
         g.Then(1, sequence).Link(sequence, "Then 0", first, "").Link(sequence, "Then 2", third, "");
         g.Link(seven, "A", first, "Value");
     },
     {Int(7), false}},
    {"an execute node's stored output feeds a later node",
     [](GraphBuilder& g) {
         // "Is A" belongs to an execute node, so the record does not evaluate it on demand but
         // reads what the flip-flop stored when it ran. The first firing leaves through "A" with
         // true stored.
         const uint32_t flip = g.Add("Flow_FlipFlop");
         const uint32_t record = g.Add("Test_Record");
         g.Then(1, flip).Link(flip, "A", record, "").Link(flip, "Is A", record, "Value");
     },
     {true}},
    {"a pure node delivers its one value on every output pin, evaluated once a run",
     [](GraphBuilder& g) {
         // This case sees the values alone; how often Test_Int was evaluated is counted in
         // PureNodeIsEvaluatedOncePerRunAndAgainNextRun.
         const uint32_t a = g.Add("Test_Record");
         const uint32_t b = g.Add("Test_Record");
         const uint32_t seven = g.Add("Test_Int");
         g.Then(1, a).Then(a, b).Link(seven, "A", a, "Value").Link(seven, "B", b, "Value");
     },
     {Int(7), Int(7)}},
    {"a cycle of pure nodes gives false after the depth limit",
     [](GraphBuilder& g) {
         // The record pulls from the first echo, which pulls from the second, which pulls from the
         // first again. At the depth limit the innermost pull gives false, and the echoes hand it
         // back unchanged to the record. The flow itself is not stopped.
         const uint32_t record = g.Add("Test_Record");
         const uint32_t one = g.Add("Test_Echo");
         const uint32_t two = g.Add("Test_Echo");
         g.Then(1, record).Link(one, "Out", record, "Value").Link(two, "Out", one, "In").Link(one, "Out", two, "In");
     },
     {false},
     "Pure node evaluation depth exceeded"},
    {"Var_Set stores the value's own alternative; Var_Get is read once per run",
     [](GraphBuilder& g) {
         // The first record makes Var_Get read 0.5, and that result is kept for the rest of the
         // run. Var_Set then stores the int 7, but the last record still gets the kept 0.5. The
         // stored 7 shows up after the run, as the test of Var_Set further down checks.
         g.Variable("v", PinType::Float, Float(0.5f));
         const uint32_t before = g.Add("Test_Record");
         const uint32_t set = g.Add("Var_Set", {{"variableName", "v"}});
         const uint32_t after = g.Add("Test_Record");
         const uint32_t get = g.Add("Var_Get", {{"variableName", "v"}});
         g.Then(1, before).Then(before, set).Then(set, after);
         g.Link(get, "Value", before, "Value").Link(get, "Value", after, "Value");
         g.Link(g.Add("Test_Int"), "A", set, "Value");
     },
     {Float(0.5f), Float(0.5f)}},
    {"Var_Set of an unknown variable changes nothing and goes on",
     [](GraphBuilder& g) {
         // The record after the setter has no link, so a single false means that the flow went on.
         // With no warning named here, the missing variable must not be logged either.
         const uint32_t set = g.Add("Var_Set", {{"variableName", "missing"}});
         const uint32_t record = g.Add("Test_Record");
         g.Then(1, set).Then(set, record);
     },
     {false}},
    {"an unknown node type ends the flow",
     [](GraphBuilder& g) {
         const uint32_t record = g.Add("Test_Record");
         g.Then(1, record);
         // The type is replaced after the graph is linked, so the flow does reach the node and
         // finds no definition for it. The record never runs and the list stays empty.
         g.Component().nodeMeta[record].nodeType = "No_Such";
     },
     {},
     "VisualScript: Unknown node type 'No_Such'"},
    {"a node without metadata ends the flow",
     [](GraphBuilder& g) {
         const uint32_t record = g.Add("Test_Record");
         g.Then(1, record);
         // Ids are handed out from 1 in the order of Add, so the record after the start event is
         // the node 2 of the message.
         g.Component().nodeMeta.erase(record);
     },
     {},
     "VisualScript: No metadata for node 2"},
    {"a link into a pin of a missing node ends the flow",
     [](GraphBuilder& g) {
         const uint32_t record = g.Add("Test_Record");
         g.Then(1, record);
         // The node with a given id lies at index id - 1. The link still ends in this pin; what
         // changes is the node the pin says it belongs to, and the executor goes by that when it
         // looks for the next node.
         g.Component().graph.nodes[record - 1].inputs[0].nodeId = 99;
     },
     {},
     "VisualScript: Node 99 not found"},
    {"a pin naming node 0 ends the flow quietly",
     [](GraphBuilder& g) {
         const uint32_t record = g.Add("Test_Record");
         g.Then(1, record);
         // Id 0 stands for no node here: the flow ends as at a missing link, without the "not
         // found" line that 99 gives.
         g.Component().graph.nodes[record - 1].inputs[0].nodeId = 0;
     },
     {}},
    {"a duplicated node id runs the first node of that id",
     [](GraphBuilder& g) {
         const uint32_t record = g.Add("Test_Record");
         g.Then(1, record);
         // The copy shares the id but has no input pins, and it stands behind the first node in
         // the list. The 7 can therefore come only through the first node's "Value" pin.
         VisualScript::GraphNode copy = g.Component().graph.nodes[record - 1];
         copy.inputs.clear();
         g.Component().graph.nodes.push_back(copy);
         g.Link(g.Add("Test_Int"), "A", record, "Value");
     },
     {Int(7)}},
    {"a throwing body ends its flow with a warning",
     [](GraphBuilder& g) {
         // The exception is caught inside the run and does not leave FireEvent. The message joins
         // node id, type and the exception's text, and the record behind the thrower is not
         // reached.
         const uint32_t thrower = g.Add("Test_Throw");
         g.Then(1, thrower).Then(thrower, g.Add("Test_Record"));
     },
     {},
     "VisualScript: Node 2 (Test_Throw) failed: boom"},
    {"a function call without subgraphs continues on its output",
     [](GraphBuilder& g) {
         // The component has no function "f", so the call does nothing and the flow passes through
         // it. The false comes from the unlinked record behind it.
         const uint32_t call = g.Add("Function_Call", {{"functionName", "f"}});
         g.Then(1, call).Then(call, g.Add("Test_Record"));
     },
     {false}},
};

class ExecutorFlowCases : public ExecutorTest, public ::testing::WithParamInterface<FlowCase> {};

// Runs one row of the table from building the graph to checking the log.
TEST_P(ExecutorFlowCases, RunsAsTheGraphSays)
{
    const FlowCase& c = GetParam();
    GraphBuilder graph;
    // Must come before c.build: the first node added gets id 1, and the builders link from that
    // number.
    graph.On(kStart, graph.Add("Event_OnStart"));
    c.build(graph);
    // Opened after the graph is built, so the counts cover the firing alone.
    Testing::LogCapture log;
    Fire(graph);
    EXPECT_EQ(RecordedValues(), c.recorded);
    if (c.warning != nullptr) {
        EXPECT_EQ(log.Count(c.warning), 1u);
    } else {
        // Rows without a warning are checked for silence too: one line with this prefix fails
        // them.
        EXPECT_EQ(log.Count("VisualScript: "), 0u);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so the row's place
// stands in for its sentence: case0 is the first row of kFlowCases. Inserting a row renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Table, ExecutorFlowCases, ::testing::ValuesIn(kFlowCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ExecutorTest, PureNodeIsEvaluatedOncePerRunAndAgainNextRun)
{
    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t a = graph.Add("Test_Record");
    const uint32_t b = graph.Add("Test_Record");
    const uint32_t seven = graph.Add("Test_Int");
    graph.Then(1, a).Then(a, b).Link(seven, "A", a, "Value").Link(seven, "B", b, "Value");
    Fire(graph);
    // Two records read through two different pins, yet the count is 1. It becomes 2 after the
    // second firing, because kept results do not outlast a run.
    EXPECT_EQ(Testing::PureEvaluations(), 1);
    Fire(graph);
    EXPECT_EQ(Testing::PureEvaluations(), 2);
}

TEST_F(ExecutorTest, VarSetThenVarGetInTheNextRunSeesTheInt)
{
    GraphBuilder graph;
    graph.Variable("v", PinType::Float, Float(0.5f));
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t set = graph.Add("Var_Set", {{"variableName", "v"}});
    graph.Then(1, set).Link(graph.Add("Test_Int"), "A", set, "Value");
    const VisualScriptComponent* component = Fire(graph);
    // Read straight from the component after the run. The variable was declared Float with 0.5 and
    // now holds an int: Var_Set replaces the value without converting it to the declared type.
    EXPECT_EQ(component->FindVariable("v")->value, Int(7));
}

TEST_F(ExecutorTest, ExecutionCycleRunsTheNodeLimitWarnsOnceAndStartsAfreshNextTime)
{
    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t record = graph.Add("Test_Record");
    // The record's output leads back to its own input, so nothing but the limit can end the run.
    graph.Then(1, record).Then(record, record);
    Testing::LogCapture log;
    Fire(graph);
    EXPECT_EQ(RecordedValues().size(), 9999u); // the event node is the first of the 10000
    EXPECT_EQ(log.Count("VisualScript: Execution exceeded max iterations (10000), possible infinite loop"), 1u);
    Fire(graph);
    // The list is not cleared between the firings, so 19998 shows that the second run had a full
    // budget of its own.
    EXPECT_EQ(RecordedValues().size(), 2 * 9999u);
}

TEST_F(ExecutorTest, WhileLoopBackToItselfStopsAtTheNodeLimit)
{
    GraphBuilder graph;
    graph.Variable("go", PinType::Bool, true);
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t loop = graph.Add("Flow_WhileLoop");
    const uint32_t body = graph.Add("Test_Record");
    // The body leads back into the loop node by a link, so each round costs two nodes.
    graph.Then(1, loop).Link(loop, "Loop Body", body, "").Then(body, loop);
    graph.Link(graph.Add("Var_Get", {{"variableName", "go"}}), "Value", loop, "Condition");
    Testing::LogCapture log;
    Fire(graph);
    // The event node takes 1 of the 10000. The other 9999 alternate between loop and body,
    // starting with the loop: 5000 loop nodes and 4999 records.
    EXPECT_EQ(RecordedValues().size(), 4999u);
    EXPECT_EQ(log.Count("exceeded max iterations"), 1u);
}

// Sequences whose branches run out of the run's one budget: only the flow that spent the last node says so, not
// the branches still pending nor the flows around it, at every firing.
TEST_F(ExecutorTest, ASequenceThatRunsOutOfTheBudgetWarnsOncePerFiring)
{
    struct Case {
        const char* name;
        /// The branches of the sequence that node 1 leads to; node 3 is a Test_Record.
        std::function<void(GraphBuilder&, uint32_t)> branches;
        std::size_t recorded; ///< per firing; 0 for some, fewer than the limit
    };
    const Case cases[] = {
        // With a budget per nested flow this would be 3^32 flows.
        {"each branch re-enters the sequence",
         [](GraphBuilder& g, uint32_t sequence) {
             // The number 3 is the Test_Record that the test adds before it calls the builder. It
             // re-enters the sequence, as do the other two branches directly, so every pass opens
             // three more.
             g.Link(sequence, "Then 0", 3, "").Then(3, sequence);
             g.Link(sequence, "Then 1", sequence, "").Link(sequence, "Then 2", sequence, "");
         },
         0},
        // The event node and the sequence are the first two of the 10000; the later branches never run.
        {"the first branch loops",
         [](GraphBuilder& g, uint32_t sequence) {
             // Node 3 feeds itself and uses up the 9998 nodes left. Were the pending branches
             // still run, their records would raise the count above that.
             g.Link(sequence, "Then 0", 3, "").Then(3, 3);
             g.Link(sequence, "Then 1", g.Add("Test_Record"), "").Link(sequence, "Then 2", g.Add("Test_Record"), "");
         },
         9998},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fire keeps a script that is already on the entity, so without this the second case would
        // run the first one's graph.
        world.RemoveComponent<VisualScriptComponent>(entity);
        GraphBuilder graph;
        graph.On(kStart, graph.Add("Event_OnStart"));
        const uint32_t sequence = graph.Add("Flow_Sequence");
        // The branch builders name node 3 by number, so the order of the Add calls above is part
        // of the test.
        ASSERT_EQ(graph.Add("Test_Record"), 3u);
        graph.Then(1, sequence);
        c.branches(graph, sequence);
        // Three firings of the same component check that budget and warning both start anew and
        // that nothing is left over from a run that was cut off.
        for (int firing = 1; firing <= 3; ++firing) {
            SCOPED_TRACE(firing);
            RecordedValues().clear();
            const Testing::LogCapture log; // the depth warnings of a firing fill more than its window
            Fire(graph);
            if (c.recorded != 0) {
                EXPECT_EQ(RecordedValues().size(), c.recorded);
            } else {
                // The exact count depends on how the nested flows share the budget, so this case
                // asks just for some records and fewer than the limit.
                EXPECT_GT(RecordedValues().size(), 0u);
                EXPECT_LT(RecordedValues().size(), 10000u);
            }
            EXPECT_EQ(log.Count("VisualScript: Execution exceeded max iterations (10000), possible infinite loop"), 1u);
        }
    }
}

TEST_F(ExecutorTest, FunctionCallRunsTheSubgraphAndComesBackToTheCaller)
{
    // The body is a graph of its own and counts its ids from 1 as well, so ids 1 to 3 exist in
    // both graphs and mean different nodes. The executor has to switch graphs for the call and
    // back again after it.
    GraphBuilder body;
    const uint32_t entry = body.Add("Function_Entry");
    const uint32_t inner = body.Add("Test_Record");
    body.Then(entry, inner).Link(body.Add("Test_Int"), "A", inner, "Value");

    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t call = graph.Add("Function_Call", {{"functionName", "seven"}});
    const uint32_t after = graph.Add("Test_Record");
    graph.Then(1, call).Then(call, after);
    // Must happen before Fire, which builds the component from this builder. Graph and metadata
    // are both needed: the first holds the links, the second the node types.
    graph.Component().functions.push_back({"seven", body.Build().graph, body.Build().nodeMeta, nullptr});
    const VisualScriptComponent* component = Fire(graph);
    // The 7 comes from inside the function. The false comes from the caller's unlinked record,
    // which runs once the body has ended.
    EXPECT_EQ(RecordedValues(), (std::vector<Value>{Int(7), false}));
    EXPECT_EQ(component->graph.nodes.size(), 3u);
    // The body has three nodes too, so the node count alone would not reveal a swapped graph. Node
    // 2 tells them apart: it is a Test_Record in the body and the Function_Call in the caller.
    EXPECT_EQ(component->nodeMeta.at(call).nodeType, "Function_Call");
}

TEST_F(ExecutorTest, RecursiveFunctionStopsAtTheDepthLimit)
{
    GraphBuilder body;
    const uint32_t entry = body.Add("Function_Entry");
    const uint32_t again = body.Add("Function_Call", {{"functionName", "f"}});
    // The function does nothing but call itself, so the nesting ends at the depth limit, long
    // before the node limit.
    body.Then(entry, again);

    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t call = graph.Add("Function_Call", {{"functionName", "f"}});
    graph.Then(1, call).Then(call, graph.Add("Test_Record"));
    graph.Component().functions.push_back({"f", body.Build().graph, body.Build().nodeMeta, nullptr});
    Testing::LogCapture log;
    Fire(graph);
    // Reaching the depth limit ends the innermost call and not the run: the calls return one by
    // one and the caller still goes on to its record.
    EXPECT_EQ(RecordedValues().size(), 1u);
    EXPECT_EQ(log.Count("VisualScript: Function call depth limit reached (32)"), 1u);
}

TEST_F(ExecutorTest, EachTimeARunMeetsALimitItSaysSo)
{
    GraphBuilder body;
    body.Then(body.Add("Function_Entry"), body.Add("Function_Call", {{"functionName", "f"}}));

    // Two calls of the runaway function in one run: two occurrences, two lines.
    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t first = graph.Add("Function_Call", {{"functionName", "f"}});
    const uint32_t second = graph.Add("Function_Call", {{"functionName", "f"}});
    graph.Then(1, first).Then(first, second).Then(second, graph.Add("Test_Record"));
    graph.Component().functions.push_back({"f", body.Build().graph, body.Build().nodeMeta, nullptr});
    Testing::LogCapture log;
    Fire(graph);
    EXPECT_EQ(RecordedValues().size(), 1u);
    // The first call unwinds fully before the second one starts, so the limit is met twice. A
    // warning held back after its first use in a run would give 1.
    EXPECT_EQ(log.Count("VisualScript: Function call depth limit reached (32)"), 2u);
}

// Bodies that change the World under the running flow: the flow must notice and never touch the old
// component (run under the address sanitizer).
struct WorldChangeCase {
    const char* name;
    std::function<void(GraphBuilder&)> build;
    std::vector<Value> recorded;
};

const WorldChangeCase kWorldChanges[] = {
    {"the World emptied mid-flow ends it",
     [](GraphBuilder& g) {
         // With the World emptied, the component that held the graph is gone, so the link to the
         // record can no longer be followed.
         const uint32_t clear = g.Add("Test_ClearWorld");
         g.Then(1, clear).Then(clear, g.Add("Test_Record"));
     },
     {}},
    {"the World emptied in a sequence branch ends the sequence",
     [](GraphBuilder& g) {
         // Here the pending work belongs to the sequence: after "Then 0" returns it must see that
         // its component is gone and drop "Then 1".
         const uint32_t sequence = g.Add("Flow_Sequence");
         g.Then(1, sequence)
             .Link(sequence, "Then 0", g.Add("Test_ClearWorld"), "")
             .Link(sequence, "Then 1", g.Add("Test_Record"), "");
     },
     {}},
    {"the script removed by its own body ends the flow",
     [](GraphBuilder& g) {
         const uint32_t remove = g.Add("Test_RemoveSelf");
         g.Then(1, remove).Then(remove, g.Add("Test_Record"));
     },
     {}},
    {"the node list rebuilt by a body: the flow goes on by node id in the new list",
     [](GraphBuilder& g) {
         // The two records can be told apart: the first reads 7, the second has no link and reads
         // false. A flow that went on at a wrong place in the list would give other values.
         const uint32_t reverse = g.Add("Test_ReverseNodes");
         const uint32_t record = g.Add("Test_Record");
         const uint32_t second = g.Add("Test_Record");
         g.Then(1, reverse).Then(reverse, record).Then(record, second);
         g.Link(g.Add("Test_Int"), "A", record, "Value");
     },
     {Int(7), Value(false)}},
    {"scripts added until the pool moves: the flow goes on in the moved component",
     [](GraphBuilder& g) {
         // Var_Set runs after the move and has to write to the component's new place. Var_Get is
         // first read after that, so it gives 7; a write to the old place would leave the 0.5 to
         // be recorded.
         g.Variable("v", PinType::Float, Float(0.5f));
         const uint32_t add = g.Add("Test_AddScripts");
         const uint32_t set = g.Add("Var_Set", {{"variableName", "v"}});
         const uint32_t record = g.Add("Test_Record");
         g.Then(1, add).Then(add, set).Then(set, record);
         g.Link(g.Add("Test_Int"), "A", set, "Value");
         g.Link(g.Add("Var_Get", {{"variableName", "v"}}), "Value", record, "Value");
     },
     {Int(7)}},
};

class ExecutorWorldChanges : public ExecutorTest, public ::testing::WithParamInterface<WorldChangeCase> {};

TEST_P(ExecutorWorldChanges, FlowFollowsTheComponentByEntity)
{
    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    GetParam().build(graph);
    // The returned pointer is dropped on purpose: in several rows the script no longer exists
    // afterwards.
    Fire(graph);
    EXPECT_EQ(RecordedValues(), GetParam().recorded);
}

// Run by code that holds the World (a system's batch): the bodies' holds are inner levels then, which the
// mutex does not count, so the flow must look again after every body all the same.
TEST_P(ExecutorWorldChanges, FlowFollowsTheComponentByEntityInsideAHoldOfTheWorld)
{
    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    GetParam().build(graph);
    {
        // The bodies lock the same mutex again on this thread, so the hold must be one that can
        // nest. The block ends it before the results are checked.
        const std::lock_guard hold(world.GetMutex());
        Fire(graph);
    }
    EXPECT_EQ(RecordedValues(), GetParam().recorded);
}

// Both tests of this class run over the whole table, once without and once with the outer hold.
INSTANTIATE_TEST_SUITE_P(Table, ExecutorWorldChanges, ::testing::ValuesIn(kWorldChanges),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ExecutorTest, ResumedFlowThatRemovesItsScriptLeavesTheWaitsAlone)
{
    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t delay = graph.Add("Flow_Delay");
    const uint32_t remove = graph.Add("Test_RemoveSelf");
    graph.Then(1, delay).Link(delay, "Completed", remove, "").Then(remove, graph.Add("Test_Record"));
    VisualScriptComponent* component = Fire(graph);
    ASSERT_EQ(component->latentWaits.size(), 1u);
    // The wait is 1 second when "Duration" has no link, so 2 seconds end it and the flow resumes
    // into Test_RemoveSelf. From then on the component pointer is dead, for the executor as for
    // this test, which asks the World instead.
    executor.UpdateLatentWaits(&world, entity, component, 2.0f);
    EXPECT_EQ(world.GetComponent<VisualScriptComponent>(entity), nullptr);
    EXPECT_TRUE(RecordedValues().empty());
}

TEST_F(ExecutorTest, DelayResumesFromCompletedAndALoopKeepsItsNewWait)
{
    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t delay = graph.Add("Flow_Delay");
    const uint32_t record = graph.Add("Test_Record");
    graph.Then(1, delay).Link(delay, "Completed", record, "").Then(record, delay);
    VisualScriptComponent* component = Fire(graph);
    // Half of the 1 second wait has passed, so nothing may resume yet.
    executor.UpdateLatentWaits(&world, entity, component, 0.5f);
    EXPECT_TRUE(RecordedValues().empty());
    // The total is now 1.1 seconds and the flow resumes: it records once and reaches the delay
    // again while the finished wait is still being handled.
    executor.UpdateLatentWaits(&world, entity, component, 0.6f);
    EXPECT_EQ(RecordedValues().size(), 1u);
    // The new wait has the same node as the old one. Clearing the finished wait after the resumed
    // flow would delete the new one and stop the loop.
    ASSERT_EQ(component->latentWaits.size(), 1u);
    EXPECT_TRUE(component->latentWaits.begin()->second.waiting);
    executor.UpdateLatentWaits(&world, entity, component, 1.0f);
    EXPECT_EQ(RecordedValues().size(), 2u);
}

TEST_F(ExecutorTest, DelayReachedAgainRestartsItsWait)
{
    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t delay = graph.Add("Flow_Delay");
    graph.Then(1, delay);
    VisualScriptComponent* component = Fire(graph);
    executor.UpdateLatentWaits(&world, entity, component, 0.75f);
    component = Fire(graph);
    // Waits are found by node id. After 0.75 seconds 0.25 was left; the second firing sets the
    // same entry back to the full 1 second and does not add another.
    EXPECT_FLOAT_EQ(component->latentWaits.at(delay).remaining, 1.0f);
}

// A node's stored outputs outlive the compiled form of its graph: event 0 stores 7 on node 2's "Out", the
// script then changes, and event 2 reads through the compiled form that the change leads to.
constexpr uint8_t kUpdate = 2;

// A change made to the script between storing and reading, and what the reader must then see.
struct StoredOutputCase {
    const char* name;
    uint32_t readNode; ///< whose "Out" the reader records: 2 stored 7, 3 never ran
    // Returns the component to fire the second event at, which need not be the one passed in.
    std::function<VisualScriptComponent*(ECS::World&, VisualScriptComponent&)> change;
    std::vector<Value> recorded;

    // GoogleTest finds this by argument lookup and prints the sentence for a failing row;
    // otherwise it would dump the bytes of the struct.
    friend void PrintTo(const StoredOutputCase& c, std::ostream* out) { *out << c.name; }
};

const StoredOutputCase kStoredOutputs[] = {
    {"a node added to the graph keeps what was stored",
     2,
     [](ECS::World&, VisualScriptComponent& component) {
         // The extra node has a new id and no pins, so no flow can reach it. Its one effect is
         // that the node list differs from the one compiled before.
         VisualScript::GraphNode extra = component.graph.nodes.back();
         extra.id = 99;
         extra.inputs.clear();
         extra.outputs.clear();
         component.graph.nodes.push_back(extra);
         return &component;
     },
     {Int(7)}},
    // Node 3's outputs now come first in the node list, where node 2's were.
    {"a node in the place of a removed one reads its own default, not the removed node's value",
     3,
     [](ECS::World&, VisualScriptComponent& component) {
         // Index 1 is node 2, the one that stored the 7. Outputs kept by position would now hand
         // that 7 to node 3; kept by node they give its default, false.
         component.graph.nodes.erase(component.graph.nodes.begin() + 1);
         return &component;
     },
     {false}},
    {"a copy of the script reads what the original stored",
     2,
     [](ECS::World& world, VisualScriptComponent& component) {
         // The copy is complete before AddComponent runs, so growth of the pool cannot disturb the
         // source while it is read.
         return world.AddComponent(world.CreateEntity(), VisualScriptComponent(component));
     },
     {Int(7)}},
};

class ExecutorStoredOutputs : public ExecutorTest, public ::testing::WithParamInterface<StoredOutputCase> {};

TEST_P(ExecutorStoredOutputs, OutlastTheGraphsCompiledForm)
{
    const StoredOutputCase& c = GetParam();
    GraphBuilder graph;
    graph.On(kStart, graph.Add("Event_OnStart"));
    const uint32_t store = graph.Add("Test_Store");
    // The table names nodes 2 and 3 by number, so both Test_Store nodes must be added right after
    // the start event.
    ASSERT_EQ(graph.Add("Test_Store"), 3u); // never runs
    graph.Then(1, store).Link(graph.Add("Test_Int"), "A", store, "In");
    const uint32_t update = graph.Add("Event_OnUpdate");
    const uint32_t record = graph.Add("Test_Record");
    graph.On(kUpdate, update).Then(update, record).Link(c.readNode, "Out", record, "Value");
    VisualScriptComponent* component = Fire(graph);
    // Event 0 reaches the store alone; the record hangs on the update event, so a value here would
    // mean that the wrong event ran.
    ASSERT_TRUE(RecordedValues().empty());

    VisualScriptComponent* changed = c.change(world, *component);
    // In the copy row this is the new entity, added last; in the others it is the only one with a
    // script.
    const ECS::Entity owner = world.GetEntitiesWith<VisualScriptComponent>().back();
    // Called directly because Fire would use the fixture's entity, which is the wrong owner for
    // the copy.
    executor.FireEvent(&world, owner, changed, kUpdate, 0.0f, ECS::kNullEntity);
    EXPECT_EQ(RecordedValues(), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(Table, ExecutorStoredOutputs, ::testing::ValuesIn(kStoredOutputs),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
