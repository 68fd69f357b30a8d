/*
 * Registers the procedural generation nodes. Most of them turn their inputs into a parameter
 * record, run a generator and drop its result; the L-system node alone returns data, a string.
 * Generator wraps the plain bodies with bound reporting, exception handling and the execution
 * output, while LSystem does this work itself because it writes a value. RegisterProceduralNode
 * adds the execution pins, so the pin lists given to it and the input indices both count data pins
 * only.
 */
#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "AI/ProceduralGen/GridGenerators.h"
#include "AI/ProceduralGen/ProceduralBounds.h"
#include "AI/ProceduralGen/RuleGenerators.h"
#include "AI/ProceduralGen/WaveFunctionCollapse.h"
#include "Logging/Logger.h"
#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"

namespace Orvek::VisualScript {

namespace {

using namespace Orvek::ProceduralGen;
using Inputs = std::vector<Value>;

constexpr NodeLook kProcedural{NodeCategory::Procedural, {0.6f, 0.4f, 0.8f}};
// Both limits matter. With the default rule each pass triples the F symbols, so n passes give 2 *
// 3^n - 1 characters: 161 for the default 4, but 118097 for the 10 allowed here, which is past the
// length limit.
constexpr int32_t kLSystemMaxIterations = 10;
constexpr std::size_t kLSystemMaxLength = 100000;

/// Input k as an unsigned count: an int's bits (a negative one reads as about four thousand million), else the
/// pin's default.
uint32_t Count(const Inputs& in, std::size_t k, int32_t fallback)
{
    return static_cast<uint32_t>(InputOr<int32_t>(in, k, fallback));
}

int32_t Int(const Inputs& in, std::size_t k, int32_t fallback) { return InputOr<int32_t>(in, k, fallback); }

// A null bound means that no limit was reported, and nothing is logged.
void WarnBound(const char* typeId, const char* bound)
{
    if (bound != nullptr) {
        ORVEK_LOG_WARN(SCRIPT, "[VisualScript] %s: %s; nothing generated", typeId, bound);
    }
}

/// A generator node: the body fills the record and runs the generator; the result is let go at once. Whatever
/// the generator throws (an allocation it could not make) stays inside the node.
template <typename Body>
ExecuteFunction Generator(const char* typeId, Body body)
{
    // typeId is captured as a bare pointer and read whenever the node runs, so the text must live
    // as long as the stored function; the callers pass string literals.
    return [typeId, body](ExecutionContext& context, const Inputs& in, std::vector<Value>&) {
        try {
            // The body gets the address of this pointer and can store a message there to report a
            // refused input. The text is read after the body returns, so it must not live on the
            // body's stack.
            const char* bound = nullptr;
            body(in, &bound);
            WarnBound(typeId, bound);
        } catch (const std::exception& error) {
            ORVEK_LOG_ERROR(SCRIPT, "[VisualScript] %s failed: %s", typeId, error.what());
        }
        // Placed after the try block so that a failed generator also continues the graph.
        context.nextExecIndex = 0;
    };
}

void RegisterProceduralNode(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                            std::vector<PinDefinition> inputs, std::vector<PinDefinition> outputs,
                            std::vector<std::string> keywords, ExecuteFunction body)
{
    // Inserted at the front but left uncounted by the input indices: the first pin a caller lists
    // is input 0.
    inputs.insert(inputs.begin(), MakeExecInputPin(""));
    outputs.insert(outputs.begin(), MakeExecOutputPin(""));
    NodeBuilder(typeId, title, description)
        .Look(kProcedural)
        .Inputs(std::move(inputs))
        .Outputs(std::move(outputs))
        .Keywords(std::move(keywords))
        .Execute(registry, std::move(body));
}

// Rewrites the axiom and puts the string on the Result pin. If parsing or rewriting throws, the
// pin gets the unchanged axiom, and the graph continues through the same output.
void LSystem(ExecutionContext& context, const Inputs& in, std::vector<Value>& out)
{
    const std::string axiom = InputOr<std::string>(in, 0, "F");
    const std::string rules = InputOr<std::string>(in, 1, "F=F+F-F");
    const int32_t* requested = InputAs<int32_t>(in, 2);
    // The clamp works on the signed value before the cast: -3 becomes 0 and 25 becomes 10. Cast
    // first, -3 would be a huge count and end up as 10. An input that is not an Int gives 4, the
    // pin's default.
    const uint32_t iterations =
        requested != nullptr ? static_cast<uint32_t>(std::clamp(*requested, 0, kLSystemMaxIterations)) : 4u;
    // The axiom is declared outside this block because the handler falls back to it.
    try {
        out.assign(1, Value(std::in_place_type<std::string>,
                            RewriteLSystem(axiom, ParseLSystemRules(rules), iterations, kLSystemMaxLength)));
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(SCRIPT, "[VisualScript] Procedural_LSystem failed: %s", error.what());
        out.assign(1, Value(std::in_place_type<std::string>, axiom));
    }
    context.nextExecIndex = 0;
}

} // namespace

void RegisterProceduralNodes(NodeRegistry& registry)
{
    // The record is filled by position, and neighbouring fields take plain numbers, so a swapped
    // pair could compile unnoticed. The 4 and 3 have no pin; the passes and the seed come after
    // them.
    RegisterProceduralNode(registry, "Procedural_CellularAutomata", "Cellular Automata",
                           "Generate a cave/organic layout using cellular automata",
                           {MakeIntPin("Width", In, 64), MakeIntPin("Height", In, 64), MakeIntPin("Fill %", In, 45),
                            MakeIntPin("Smooth Passes", In, 5), MakeIntPin("Seed", In, 0)},
                           {}, {"procedural", "cave", "cellular", "automata", "generate"},
                           Generator("Procedural_CellularAutomata", [](const Inputs& in, const char** bound) {
                               (void)GenerateCellularAutomata({Count(in, 0, 64), Count(in, 1, 64), Int(in, 2, 45), 4, 3,
                                                               Int(in, 3, 5), Int(in, 4, 0)},
                                                              bound);
                           }));
    RegisterProceduralNode(
        registry, "Procedural_RandomWalker", "Random Walker", "Carve dungeon passages using a random walk algorithm",
        {MakeIntPin("Width", In, 64), MakeIntPin("Height", In, 64), MakeIntPin("Steps", In, 2000),
         MakeIntPin("Seed", In, 0)},
        {}, {"procedural", "random", "walker", "dungeon", "carve"},
        Generator("Procedural_RandomWalker", [](const Inputs& in, const char** bound) {
            (void)GenerateRandomWalker(
                {Count(in, 0, 64), Count(in, 1, 64), Count(in, 2, 2000), 0.5f, 0.0f, 0.0f, Int(in, 3, 0)}, bound);
        }));
    // Here a pin's index and its place in the record part ways: the seed is input 4 but follows
    // the fixed 5 and 2.
    RegisterProceduralNode(
        registry, "Procedural_BSP", "BSP Dungeon", "Generate rooms and corridors using binary space partition",
        {MakeIntPin("Width", In, 64), MakeIntPin("Height", In, 64), MakeIntPin("Min Room", In, 5),
         MakeIntPin("Max Room", In, 15), MakeIntPin("Seed", In, 0)},
        {}, {"procedural", "bsp", "dungeon", "rooms", "corridors"},
        Generator("Procedural_BSP", [](const Inputs& in, const char** bound) {
            (void)GenerateBSP(
                {Count(in, 0, 64), Count(in, 1, 64), Count(in, 2, 5), Count(in, 3, 15), 5, 2, Int(in, 4, 0)}, bound);
        }));
    // This generator is given no bound pointer, so only an exception is reported. The default 129
    // is 2^7 + 1, the form of grid size that the diamond-square method can halve evenly.
    RegisterProceduralNode(
        registry, "Procedural_DiamondSquare", "Diamond-Square Heightmap",
        "Generate a heightmap terrain using diamond-square algorithm",
        {MakeIntPin("Size", In, 129), MakeFloatPin("Roughness", In, 0.5f), MakeIntPin("Seed", In, 0)}, {},
        {"procedural", "heightmap", "terrain", "diamond", "square"},
        Generator("Procedural_DiamondSquare", [](const Inputs& in, const char**) {
            (void)GenerateDiamondSquare({Count(in, 0, 129), InputOr(in, 1, 0.5f), Int(in, 2, 0), 0.0f, 1.0f});
        }));
    RegisterProceduralNode(
        registry, "Procedural_LSystem", "L-System", "Generate an L-System string from axiom and rewriting rules",
        {MakeStringPin("Axiom", In, "F"), MakeStringPin("Rules", In, "F=F+F-F"), MakeIntPin("Iterations", In, 4)},
        {MakeStringPin("Result", Out, "")}, {"procedural", "lsystem", "fractal", "plant", "turtle"}, LSystem);
    RegisterProceduralNode(
        registry, "Procedural_Voronoi", "Voronoi Regions", "Partition space into regions using Voronoi diagram",
        {MakeIntPin("Width", In, 128), MakeIntPin("Height", In, 128), MakeIntPin("Num Points", In, 20),
         MakeIntPin("Seed", In, 0)},
        {}, {"procedural", "voronoi", "regions", "diagram", "partition"},
        Generator("Procedural_Voronoi", [](const Inputs& in, const char** bound) {
            (void)GenerateVoronoi({Count(in, 0, 128), Count(in, 1, 128), Count(in, 2, 20), Int(in, 3, 0), 0}, bound);
        }));
    RegisterProceduralNode(
        registry, "Procedural_WFC", "Wave Function Collapse", "Tile-based generation using wave function collapse",
        {MakeIntPin("Width", In, 16), MakeIntPin("Height", In, 16), MakeIntPin("Tile Set Size", In, 4),
         MakeIntPin("Seed", In, 0)},
        {}, {"procedural", "wfc", "wave", "function", "collapse", "tiles"},
        Generator("Procedural_WFC", [](const Inputs& in, const char** bound) {
            // n tiles carry 4n² neighbour ids: the count is checked before the lists are built.
            const uint32_t tiles = Count(in, 2, 4);
            // The count is unsigned, so -1 arrives as 4294967295 and is refused too. The default
            // of 4 tiles makes 64 ids, while 256 would make 262144. The message is a string
            // literal because WarnBound reads it after the return.
            if (tiles > kMaxWfcTiles) {
                *bound = "at most 256 tiles";
                return;
            }
            (void)GenerateWFC({Count(in, 0, 16), Count(in, 1, 16), OpenTileSet(tiles), 1000, Int(in, 3, 0)});
        }));
    RegisterProceduralNode(registry, "Procedural_Grammar", "Shape Grammar",
                           "Generate structures using shape grammar rules",
                           {MakeStringPin("Rules", In, "building=wall wall roof"),
                            MakeStringPin("Start Symbol", In, "building"), MakeIntPin("Seed", In, 0)},
                           {}, {"procedural", "grammar", "building", "structure", "shape"},
                           Generator("Procedural_Grammar", [](const Inputs& in, const char**) {
                               // The rules text is read but the generator gets no rules: the start symbol stands alone.
                               (void)InputOr<std::string>(in, 0, "building=wall wall roof");
                               (void)ExpandGrammar({{}, InputOr<std::string>(in, 1, "building"), 4, Int(in, 2, 0)});
                           }));
    // Registered with a plain lambda instead of Generator, as there is no bound to report and
    // nothing that throws.
    RegisterProceduralNode(
        registry, "Procedural_SpawnGrid", "Spawn Grid Entities",
        "Create wall/floor entities from the last generated grid",
        {MakeFloatPin("Cell Size", In, 1.0f), MakeIntPin("Wall Value", In, 1), MakeIntPin("Floor Value", In, 0)}, {},
        {"procedural", "spawn", "grid", "entities", "instantiate"},
        [](ExecutionContext& context, const Inputs&, std::vector<Value>&) {
            // The nodes keep no grid, so there is nothing to spawn: the node only continues.
            context.nextExecIndex = 0;
        });
}

} // namespace Orvek::VisualScript
