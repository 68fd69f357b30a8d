/*
 * Calls the bodies of event, flow, variable and print nodes directly, without a graph or an
 * executor around them. One table lists which execution output a node picks and which values it
 * writes, the other the text it logs, and a parameterised test runs each row through RunNode. A
 * next of -1 means the node picked no output, because RunNode sets that value before the call.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GraphBuilder.h"
#include "NodeValues.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
using Testing::EvaluateNode;
using Testing::RunNode;
using VisualScript::ExecutionContext;
using VisualScript::Value;

using Testing::Float;
using Testing::Id;
using Testing::Int;
using Testing::Text;

// The outputs are compared as a whole list, so an empty list demands that the node writes nothing
// at all.
struct BodyCase {
    const char* typeId;
    std::vector<Value> inputs;
    int32_t next;
    std::vector<Value> outputs;
};

// The context of every row: self 3, other 9, delta time 0.25.
const BodyCase kBodies[] = {
    {"Event_OnStart", {}, 0, {}},
    {"Event_OnUpdate", {}, 0, {Float(0.25f)}},
    {"Event_OnCollisionEnter", {}, 0, {Id(9)}},
    {"Event_OnCollisionExit", {}, 0, {Id(9)}},
    {"Event_OnTriggerEnter", {}, 0, {Id(9)}},
    {"Event_OnTriggerExit", {}, 0, {Id(9)}},
    {"Event_OnCollision", {}, 0, {Id(9)}},
    {"Event_Custom", {Text("Hit")}, 0, {Text("Hit")}},
    {"Event_Custom", {}, 0, {Text("")}},
    {"Event_Custom", {Int(3)}, 0, {Text("")}},
    {"Function_Entry", {}, 0, {}},
    {"Function_Return", {}, -1, {}},
    {"Function_Call", {Text("f")}, 0, {}},
    {"Flow_Branch", {true}, 0, {}},
    {"Flow_Branch", {false}, 1, {}},
    {"Flow_Branch", {Int(1)}, 1, {}}, // only a bool true takes True
    {"Flow_Branch", {}, 1, {}},
    {"Flow_WhileLoop", {true}, 0, {}},
    {"Flow_WhileLoop", {Float(1.0f)}, 1, {}},
    {"Flow_Gate", {false}, -1, {}},
    {"Flow_Gate", {true}, 0, {}},
    {"Flow_Gate", {Float(0.0f)}, 0, {}}, // not a bool: stays open
    {"Flow_Gate", {}, 0, {}},
    {"Flow_FlipFlop", {}, 0, {true}}, // keeps no state: always A
    {"Flow_ForLoop", {Int(0), Int(5)}, 0, {}},
    {"Flow_DoOnce", {}, 0, {}},
    {"Flow_Sequence", {}, 0, {}},
    {"Flow_Delay", {Float(2.0f)}, -1, {}}, // the executor waits instead
    {"Var_Set", {Int(1)}, 0, {}},
};

class NodeBodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(NodeBodies, SetOutputsAndNextExecution)
{
    // The three values differ, so a row shows which one a node handed on: the collision events
    // must give 9 (other), not 3 (self).
    ExecutionContext context;
    context.self = 3;
    context.other = 9;
    context.deltaTime = 0.25f;
    const Testing::NodeRun run = RunNode(GetParam().typeId, GetParam().inputs, context);
    EXPECT_EQ(run.next, GetParam().next);
    EXPECT_EQ(run.outputs, GetParam().outputs);
}

// The index keeps the names unique where a type id has several rows; the first Flow_Branch row
// becomes Flow_Branch13.
INSTANTIATE_TEST_SUITE_P(Table, NodeBodies, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.typeId) + std::to_string(info.index); });

// With no graph there is no variable to look up; the false is what Var_Get's evaluate function
// gives by itself.
TEST(PureFlowNodesTest, GetSelfIsTheEntityAndGetVariableItsOwnBodyFalse)
{
    ExecutionContext context;
    context.self = 42;
    EXPECT_EQ(EvaluateNode("Var_GetSelf", {}, context), Id(42));
    EXPECT_EQ(EvaluateNode("Var_Get", {}, context), Value(false));
}

struct PrintCase {
    const char* typeId;
    std::vector<Value> inputs;
    const char* line; ///< the whole message after the level and category
};

// A value without a text form still logs one line, with nothing after the prefix. Vector3 has a
// text in Debug_Print but not in the warning and error nodes. The row with percent signs makes
// sure that a message is not used as a format string.
const PrintCase kPrints[] = {
    {"Debug_Print", {Text("")}, "[VisualScript] "},
    {"Debug_Print", {}, "[VisualScript] "},
    {"Debug_Print", {Text("100% %d %s")}, "[VisualScript] 100% %d %s"},
    {"Debug_Print", {Int(-42)}, "[VisualScript] -42"},
    {"Debug_Print", {Float(0.1f)}, "[VisualScript] 0.100000"},
    {"Debug_Print", {true}, "[VisualScript] true"},
    {"Debug_Print", {Math::Vector3{1, 2, 3}}, "[VisualScript] (1.000000, 2.000000, 3.000000)"},
    {"Debug_PrintWarning", {Math::Vector3{1, 2, 3}}, "[VisualScript] "},
    {"Debug_PrintError", {Math::Vector3{1, 2, 3}}, "[VisualScript] "},
    {"Debug_Print", {Math::Vector2{1, 2}}, "[VisualScript] "},
    {"Debug_PrintWarning", {Math::Vector4{1, 2, 3, 4}}, "[VisualScript] "},
    {"Debug_PrintError", {Id(7)}, "[VisualScript] "},
    {"Debug_PrintWarning", {Text("careful")}, "[VisualScript] careful"},
    {"Debug_PrintError", {false}, "[VisualScript] false"},
};

class PrintNodes : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintNodes, LogOneLineAndContinue)
{
    // Must exist before the node runs, or the line would be logged before anything captures it.
    Testing::LogCapture log;
    const Testing::NodeRun run = RunNode(GetParam().typeId, GetParam().inputs);
    EXPECT_EQ(run.next, 0);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    std::string line = lines.front();
    // The line break would otherwise count as the last character and spoil the comparison of the
    // line's end.
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    const std::string expected = GetParam().line;
    // Guards the subtraction below: the sizes are unsigned, and for a line that is too short the
    // difference would wrap to a huge number.
    ASSERT_GE(line.size(), expected.size());
    EXPECT_EQ(line.substr(line.size() - expected.size()), expected) << line;
    // find gives the first place of the prefix, so a doubled prefix fails as well. For "-42" the
    // expected text has 18 characters, and in a line of 60 the prefix must start at 42.
    EXPECT_EQ(line.find("[VisualScript] "), line.size() - expected.size()) << "nothing after the message: " << line;
    // The std::string is needed for the comparison: == on two const char* would compare addresses.
    const char* level = std::string(GetParam().typeId) == "Debug_Print"          ? "INFO"
                        : std::string(GetParam().typeId) == "Debug_PrintWarning" ? "WARN"
                                                                                 : "ERROR";
    EXPECT_NE(line.find(level), std::string::npos) << line;
    EXPECT_NE(line.find("SCRIPT"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Table, PrintNodes, ::testing::ValuesIn(kPrints),
                         [](const auto& info) { return std::string(info.param.typeId) + std::to_string(info.index); });

} // namespace
