/*
 * Checks the procedural generation nodes: their registration, the text the L-System node builds,
 * and how the generators react to sizes out of range. The first test compares a table with the
 * registry row by row. The L-System tests go through one helper that runs the node and unwraps its
 * String output, so a case reads as inputs and expected text. The generator test runs nodes under
 * a log capture, because those nodes have no data output and a refusal shows in the log alone.
 */
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GraphBuilder.h"
#include "NodeValues.h"
#include "Support/LogCapture.h"
#include "VisualScript/NodeRegistry.h"

namespace {

using namespace Orvek;
using Testing::RunNode;
using VisualScript::NodeCategory;
using VisualScript::NodeDefinition;
using VisualScript::PinType;
using VisualScript::Value;

using Testing::Float;
using Testing::Int;
using Testing::Text;

// Carries no pin type: the alternative held by the default value stands in for it, as Int(0) and
// Float(0.0f) compare unequal.
struct ProceduralPin {
    const char* name;
    Value defaultValue;
};

struct ProceduralContract {
    const char* typeId;
    const char* title;
    const char* description;
    // Data pins alone, without the Exec pin that comes first in the registered node.
    std::vector<ProceduralPin> inputs;
    std::vector<std::string> keywords;
};

// What stored graphs and the node browser rely on.
TEST(ProceduralNodeTest, NineTypesWithTheirPinsDefaultsKeywordsAndLook)
{
    // The order of rows is part of the contract, since row i is matched with the i-th registered
    // id.
    const std::vector<ProceduralContract> contracts = {
        {"Procedural_CellularAutomata",
         "Cellular Automata",
         "Generate a cave/organic layout using cellular automata",
         {{"Width", Int(64)}, {"Height", Int(64)}, {"Fill %", Int(45)}, {"Smooth Passes", Int(5)}, {"Seed", Int(0)}},
         {"procedural", "cave", "cellular", "automata", "generate"}},
        {"Procedural_RandomWalker",
         "Random Walker",
         "Carve dungeon passages using a random walk algorithm",
         {{"Width", Int(64)}, {"Height", Int(64)}, {"Steps", Int(2000)}, {"Seed", Int(0)}},
         {"procedural", "random", "walker", "dungeon", "carve"}},
        {"Procedural_BSP",
         "BSP Dungeon",
         "Generate rooms and corridors using binary space partition",
         {{"Width", Int(64)}, {"Height", Int(64)}, {"Min Room", Int(5)}, {"Max Room", Int(15)}, {"Seed", Int(0)}},
         {"procedural", "bsp", "dungeon", "rooms", "corridors"}},
        {"Procedural_DiamondSquare",
         "Diamond-Square Heightmap",
         "Generate a heightmap terrain using diamond-square algorithm",
         {{"Size", Int(129)}, {"Roughness", Float(0.5f)}, {"Seed", Int(0)}},
         {"procedural", "heightmap", "terrain", "diamond", "square"}},
        {"Procedural_LSystem",
         "L-System",
         "Generate an L-System string from axiom and rewriting rules",
         {{"Axiom", Text("F")}, {"Rules", Text("F=F+F-F")}, {"Iterations", Int(4)}},
         {"procedural", "lsystem", "fractal", "plant", "turtle"}},
        {"Procedural_Voronoi",
         "Voronoi Regions",
         "Partition space into regions using Voronoi diagram",
         {{"Width", Int(128)}, {"Height", Int(128)}, {"Num Points", Int(20)}, {"Seed", Int(0)}},
         {"procedural", "voronoi", "regions", "diagram", "partition"}},
        {"Procedural_WFC",
         "Wave Function Collapse",
         "Tile-based generation using wave function collapse",
         {{"Width", Int(16)}, {"Height", Int(16)}, {"Tile Set Size", Int(4)}, {"Seed", Int(0)}},
         {"procedural", "wfc", "wave", "function", "collapse", "tiles"}},
        {"Procedural_Grammar",
         "Shape Grammar",
         "Generate structures using shape grammar rules",
         {{"Rules", Text("building=wall wall roof")}, {"Start Symbol", Text("building")}, {"Seed", Int(0)}},
         {"procedural", "grammar", "building", "structure", "shape"}},
        {"Procedural_SpawnGrid",
         "Spawn Grid Entities",
         "Create wall/floor entities from the last generated grid",
         {{"Cell Size", Float(1.0f)}, {"Wall Value", Int(1)}, {"Floor Value", Int(0)}},
         {"procedural", "spawn", "grid", "entities", "instantiate"}},
    };
    const VisualScript::NodeRegistry& registry = VisualScript::NodeRegistry::Instance();
    const std::vector<std::string> order = Testing::RegisteredTypeIds("Procedural_");
    ASSERT_EQ(order.size(), contracts.size());
    for (std::size_t i = 0; i < contracts.size(); ++i) {
        const ProceduralContract& contract = contracts[i];
        SCOPED_TRACE(contract.typeId);
        EXPECT_EQ(order[i], contract.typeId) << "registration order";
        const NodeDefinition* node = registry.FindNode(contract.typeId);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->title, contract.title);
        EXPECT_EQ(node->description, contract.description);
        EXPECT_EQ(node->flags, 0);
        EXPECT_TRUE(static_cast<bool>(node->execute));
        EXPECT_EQ(node->category, NodeCategory::Procedural);
        // Pins the number as well as the name, so an enumerator inserted before this one without
        // its own value makes the test fail.
        EXPECT_EQ(static_cast<int>(node->category), 19);
        EXPECT_EQ(node->headerColor, (Math::Vector3{0.6f, 0.4f, 0.8f}));
        EXPECT_EQ(node->keywords, contract.keywords);
        // One more than the table because of the Exec pin at index 0; entry k of the table is
        // therefore pin k + 1.
        ASSERT_EQ(node->inputs.size(), contract.inputs.size() + 1);
        EXPECT_EQ(node->inputs[0].type, PinType::Exec);
        EXPECT_EQ(node->inputs[0].name, "");
        for (std::size_t k = 0; k < contract.inputs.size(); ++k) {
            EXPECT_EQ(node->inputs[k + 1].name, contract.inputs[k].name);
            EXPECT_EQ(node->inputs[k + 1].defaultValue, contract.inputs[k].defaultValue) << contract.inputs[k].name;
        }
        // Just this node has a data output. The others end with their single Exec pin.
        const bool lsystem = std::string(contract.typeId) == "Procedural_LSystem";
        ASSERT_EQ(node->outputs.size(), lsystem ? 2u : 1u);
        EXPECT_EQ(node->outputs[0].type, PinType::Exec);
        if (lsystem) {
            EXPECT_EQ(node->outputs[1].name, "Result");
            EXPECT_EQ(node->outputs[1].type, PinType::String);
            EXPECT_EQ(node->outputs[1].defaultValue, Text(""));
        }
    }
}

// Runs the node and returns its text. A wrong output count or alternative is recorded as a failure
// and gives an empty string, so the caller goes on to its next case instead of meeting an
// exception from std::get.
std::string LSystemResult(const std::vector<Value>& inputs)
{
    const Testing::NodeRun run = RunNode("Procedural_LSystem", inputs);
    EXPECT_EQ(run.next, 0);
    // One value is expected although the definition lists two outputs, because the Exec output
    // carries none.
    if (run.outputs.size() != 1 || !std::holds_alternative<std::string>(run.outputs[0])) {
        ADD_FAILURE() << "one String output";
        return {};
    }
    return std::get<std::string>(run.outputs[0]);
}

TEST(ProceduralNodeTest, TheLSystemRewritesWithItsClampsAndFallbacks)
{
    struct Case {
        const char* name;
        std::vector<Value> inputs;
        std::string expected;
    };
    const std::string tenPasses = LSystemResult({Text("A"), Text("A=AB;B=A"), Int(10)});
    // The length grows as 1, 2, 3, 5, 8 and so on, each the sum of the two before, and reaches 144
    // after ten passes. The row with 25 iterations is compared with this text.
    EXPECT_EQ(tenPasses.size(), 144u);
    // In "F=FF; G=GG" the second rule keeps its leading blank, so it rewrites the blank and not G:
    // "F G" becomes FF, GG and an unchanged G, which is FFGGG. With A=AA, the Float on Iterations
    // gives four doublings, hence 16 letters. The last row compares missing inputs with the
    // defaults typed out.
    const Case cases[] = {
        {"iterations 0 give the axiom", {Text("FX"), Text("F=FF"), Int(0)}, "FX"},
        {"A=AB;B=A twice", {Text("A"), Text("A=AB;B=A"), Int(2)}, "ABA"},
        {"A=AB;B=A three times", {Text("A"), Text("A=AB;B=A"), Int(3)}, "ABAAB"},
        {"25 iterations clamp to 10", {Text("A"), Text("A=AB;B=A"), Int(25)}, tenPasses},
        {"a negative count runs none", {Text("A"), Text("A=AB;B=A"), Int(-3)}, "A"},
        {"=X is no rule", {Text("F"), Text("=X"), Int(4)}, "F"},
        {"a later rule wins", {Text("F"), Text("F=G;F=H"), Int(1)}, "H"},
        {"a blank is a symbol", {Text("F G"), Text("F=FF; G=GG"), Int(1)}, "FFGGG"},
        {"an Int on Axiom reads F", {Int(7), Text("F=FG"), Int(1)}, "FG"},
        {"a Float on Iterations reads 4", {Text("A"), Text("A=AA"), Float(2.0f)}, std::string(16, 'A')},
        {"no inputs at all", {}, LSystemResult({Text("F"), Text("F=F+F-F"), Int(4)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LSystemResult(c.inputs), c.expected);
    }
    const std::string defaults = LSystemResult({});
    // Each F turns into five symbols, so the length goes 1, 5, 17, 53, 161: 81 letters and 80
    // signs.
    EXPECT_EQ(defaults.size(), 161u);
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test. The prefix is the text after two passes, and later passes keep it because the rule's
    // replacement begins with F.
    EXPECT_EQ(defaults.rfind("F+F-F+F+F-F-F+F-F", 0), 0u);
    // The length test runs while building: one pass over a long replacement stops just past 100000.
    const std::string grown = LSystemResult({Text("FFFF"), Text("F=" + std::string(1000, 'F')), Int(10)});
    // The first pass gives 4000 letters. In the second, 100 replacements reach exactly 100000,
    // which is not yet past the limit, and the 101st brings 101000 and ends the work.
    EXPECT_EQ(grown.size(), 101000u);
}

// Each generator node follows its exec output; sizes past the generators' bounds are refused with one warning.
TEST(ProceduralNodeTest, GeneratorNodesContinueAndNameTheBoundTheyRefuse)
{
    struct Case {
        const char* typeId;
        std::vector<Value> inputs;
        const char* warning; ///< null: none
    };
    // Voronoi's 4096 by 4096 cells times 20 points make 335544320, over the bound although each
    // side is allowed. A negative count is refused with a warning for the cellular grid, the
    // walker's steps and the WFC tiles, while the diamond-square size of -1 passes without one.
    // Inputs of the wrong alternative are no reason for a warning.
    const Case cases[] = {
        {"Procedural_CellularAutomata", {}, nullptr},
        {"Procedural_CellularAutomata",
         {Int(-1), Int(-1)},
         "[VisualScript] Procedural_CellularAutomata: grid sides at most 4096; nothing generated"},
        {"Procedural_CellularAutomata", {Float(1.0f), Text("x")}, nullptr},
        {"Procedural_RandomWalker",
         {Int(64), Int(64), Int(-1)},
         "[VisualScript] Procedural_RandomWalker: at most 16777216 steps"},
        {"Procedural_BSP", {Int(4097)}, "[VisualScript] Procedural_BSP: grid sides at most 4096"},
        {"Procedural_BSP", {}, nullptr},
        {"Procedural_DiamondSquare", {Int(-1), Float(NAN)}, nullptr},
        {"Procedural_Voronoi",
         {Int(4096), Int(4096), Int(20)},
         "[VisualScript] Procedural_Voronoi: at most 268435456 cells x points"},
        {"Procedural_WFC", {}, nullptr},
        {"Procedural_WFC", {Int(16), Int(16), Int(-1)}, "[VisualScript] Procedural_WFC: at most 256 tiles"},
        {"Procedural_WFC", {Int(1025)}, nullptr},
        {"Procedural_Grammar", {Int(1), Int(2), Float(3.0f)}, nullptr},
        {"Procedural_SpawnGrid", {Float(2.0f), Int(1), Int(0)}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        // Created before the node runs and renewed for each case, so that a warning counts for the
        // case that caused it.
        Orvek::Testing::LogCapture log;
        const Testing::NodeRun run = RunNode(c.typeId, c.inputs);
        // A refused size does not stop the graph; the exec output is followed all the same.
        EXPECT_EQ(run.next, 0);
        EXPECT_TRUE(run.outputs.empty());
        if (c.warning == nullptr) {
            EXPECT_EQ(log.Count("[WARN"), 0u);
        } else {
            // The two counts belong together: one warning in all, and that one holds the expected
            // text.
            EXPECT_EQ(log.Count("[WARN"), 1u);
            EXPECT_EQ(log.Count(c.warning), 1u);
        }
    }
}

} // namespace
