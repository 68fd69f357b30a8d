/*
 * Runs the procedural generators for scripts and keeps the last grid in one file-wide record. A
 * script calls a generator first, then reads cells, heights and size, or turns a byte grid into
 * entities. The grid generators empty the record and fill at most one of its three grids, so the
 * readers can tell by emptiness which kind is present. The L-system, grammar and prefab functions
 * return their result directly and leave the record alone. Exceptions are caught around the
 * generators, so that they do not unwind into the script engine.
 */
#include "Scripting/ScriptBindingsProcedural.h"

#include <angelscript.h>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "AI/ProceduralGen/GridGenerators.h"
#include "AI/ProceduralGen/ProceduralBounds.h"
#include "AI/ProceduralGen/RuleGenerators.h"
#include "AI/ProceduralGen/WaveFunctionCollapse.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using namespace Orvek::ProceduralGen;

// The last generator call's result, kept for the reading functions until the next call replaces it. At most one
// grid holds cells.
struct LastGrid {
    ProceduralGrid<uint8_t> bytes;
    ProceduralGrid<int32_t> ints;
    ProceduralGrid<float> heights;
    // The size reported to scripts, kept apart from the grids: it stays set when a generator
    // refuses or fails, so a non-zero width does not prove that there are cells.
    int32_t width = 0;
    int32_t height = 0;
};

// One record for all callers: a generator run by one script replaces the grid another was reading.
LastGrid sLast;

/// Empties every grid and stores the size a call reports.
void Reset(int32_t width, int32_t height)
{
    sLast.bytes = {};
    sLast.ints = {};
    sLast.heights = {};
    sLast.width = width;
    sLast.height = height;
}

void WarnBound(const char* function, const char* bound)
{
    // Null means no bound was hit, so callers can pass the pointer on without testing it.
    if (bound != nullptr) {
        ORVEK_LOG_WARN(SCRIPT, "%s: %s; nothing generated", function, bound);
    }
}

/// Runs a generator; an allocation failure leaves the grids empty rather than unwinding into the script engine.
template <typename Body>
void Guarded(const char* function, Body&& body)
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        // Clears whatever the generator left behind but keeps the reported size. The two sizes are
        // passed by value, so resetting the record they come from does no harm.
        Reset(sLast.width, sLast.height);
        ORVEK_LOG_ERROR(SCRIPT, "%s failed: %s", function, error.what());
    }
}

// Large values wrap to negative ones: a seed of 4294967295 becomes -1. Equal script seeds still
// give equal generator seeds.
int32_t Signed(uint32_t value) { return static_cast<int32_t>(value); }

void CellularAutomata(uint32_t width, uint32_t height, uint32_t fillPct, uint32_t smoothPasses, uint32_t seed)
{
    // The requested size is stored before the run, so scripts read it back even when a bound stops
    // the generator.
    Reset(Signed(width), Signed(height));
    Guarded("ProceduralGen_CellularAutomata", [&] {
        const char* bound = nullptr;
        sLast.bytes =
            GenerateCellularAutomata({width, height, Signed(fillPct), 4, 3, Signed(smoothPasses), Signed(seed)}, &bound)
                .grid;
        WarnBound("ProceduralGen_CellularAutomata", bound);
    });
}

void RandomWalker(uint32_t width, uint32_t height, uint32_t steps, uint32_t seed)
{
    Reset(Signed(width), Signed(height));
    Guarded("ProceduralGen_RandomWalker", [&] {
        const char* bound = nullptr;
        sLast.bytes = GenerateRandomWalker({width, height, steps, 0.5f, 0.0f, 0.0f, Signed(seed)}, &bound).grid;
        WarnBound("ProceduralGen_RandomWalker", bound);
    });
}

void BSP(uint32_t width, uint32_t height, uint32_t minRoomSize, uint32_t maxRoomSize, uint32_t seed)
{
    Reset(Signed(width), Signed(height));
    Guarded("ProceduralGen_BSP", [&] {
        const char* bound = nullptr;
        sLast.bytes = GenerateBSP({width, height, minRoomSize, maxRoomSize, 5, 2, Signed(seed)}, &bound).grid;
        WarnBound("ProceduralGen_BSP", bound);
    });
}

void DiamondSquare(uint32_t size, float roughness, uint32_t seed)
{
    Guarded("ProceduralGen_DiamondSquare", [&] {
        // Here the record is reset after generation, unlike in the other grid functions, because
        // the reported size is taken from the returned map and not from the argument.
        HeightmapResult map = GenerateDiamondSquare({size, roughness, Signed(seed), 0.0f, 1.0f});
        // The reset must come before the heights are moved in, since it empties that grid too. The
        // map is square, so one size serves both sides.
        Reset(Signed(map.size), Signed(map.size));
        sLast.heights = std::move(map.heights);
    });
}

std::string LSystem(const std::string& axiom, const std::string& rules, uint32_t iterations)
{
    try {
        // The length limit is handed to the rewriter because repeated rewriting can grow a string
        // exponentially: a rule that doubles a symbol turns one into 1024 after ten iterations.
        return RewriteLSystem(axiom, ParseLSystemRules(rules), iterations, kMaxLSystemLength);
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(SCRIPT, "ProceduralGen_LSystem failed: %s", error.what());
        // A failure returns the axiom unrewritten, so the script cannot tell it from rules that
        // match nothing except by the log.
        return axiom;
    }
}

void Voronoi(uint32_t width, uint32_t height, uint32_t numPoints, uint32_t seed)
{
    Reset(Signed(width), Signed(height));
    Guarded("ProceduralGen_Voronoi", [&] {
        const char* bound = nullptr;
        // The cells land in the integer grid. GetCell finds them because the reset left the byte
        // grid empty, while SpawnGrid, which reads bytes only, creates nothing from them.
        sLast.ints = GenerateVoronoi({width, height, numPoints, Signed(seed), 0}, &bound).cells;
        WarnBound("ProceduralGen_Voronoi", bound);
    });
}

void WFC(uint32_t width, uint32_t height, uint32_t tileSetSize, uint32_t seed)
{
    Reset(Signed(width), Signed(height));
    // n tiles carry 4n² neighbour ids: the count is checked before the lists are built.
    if (tileSetSize > kMaxWfcTiles) {
        WarnBound("ProceduralGen_WFC", "at most 256 tiles");
        return;
    }
    Guarded("ProceduralGen_WFC", [&] {
        // The tile set is built inside the guarded body, so running out of memory there is caught
        // as well.
        sLast.ints = GenerateWFC({width, height, OpenTileSet(tileSetSize), 1000, Signed(seed)}).grid;
    });
}

/// "symbol=a|b;other=c": one rule per alternative, each alternative's whole text one successor. Nothing is
/// trimmed; a final "|" adds no alternative.
std::vector<GrammarRule> ParseGrammarRules(const std::string& text)
{
    std::vector<GrammarRule> rules;
    std::size_t p = 0;
    // For "A=x|y;B=z" the first pass finds '=' at 1 and ';' at 5, takes "x|y" and moves p to 6;
    // the second finds no ';', takes "z" and ends. The result is three rules: A to x, A to y, B to
    // z.
    while (p < text.size()) {
        const std::size_t equals = text.find('=', p);
        if (equals == std::string::npos) {
            // Text with no further '=' is ignored, and the rules read so far are kept.
            break;
        }
        const std::string symbol = text.substr(p, equals - p);
        const std::size_t end = text.find(';', equals + 1);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        // An '=' at the very end is fine: substr accepts a start equal to the length and gives an
        // empty string, so the symbol gets no rule.
        const std::string right = text.substr(equals + 1, stop - equals - 1);
        std::size_t start = 0;
        while (start < right.size()) {
            const std::size_t bar = right.find('|', start);
            const std::size_t pieceEnd = bar == std::string::npos ? right.size() : bar;
            // An empty piece before a bar does become a rule: "a||b" yields a, an empty successor
            // and b. Every alternative gets the same weight argument, 1.0.
            rules.push_back({symbol, {right.substr(start, pieceEnd - start)}, 1.0f});
            if (bar == std::string::npos) {
                break;
            }
            // After a final bar, start equals the length and the loop ends.
            start = bar + 1;
        }
        if (end == std::string::npos) {
            break;
        }
        p = end + 1;
    }
    return rules;
}

const char* PieceTypeName(uint8_t type)
{
    // The position in this table is the type number, so the order must match the numbering of the
    // pieces; numbers from 7 up give "Unknown".
    static const char* const kNames[] = {"Box", "Cylinder", "Roof", "Wall", "Floor", "Window", "Door"};
    return type < std::size(kNames) ? kNames[type] : "Unknown";
}

std::string Grammar(const std::string& rules, const std::string& startSymbol, uint32_t seed)
{
    try {
        const std::vector<GrammarPiece> pieces =
            ExpandGrammar({ParseGrammarRules(rules), startSymbol, 4, Signed(seed)});
        std::string listing;
        // Only a guess of 40 characters a line to save reallocations; longer listings still grow.
        listing.reserve(pieces.size() * 40);
        // With float coordinates the longest line fits: three numbers of up to 47 characters, 13
        // for "Cylinder at (", two commas, a bracket and a newline make 158, plus the terminator.
        char line[160];
        for (const GrammarPiece& piece : pieces) {
            std::snprintf(line, sizeof(line), "%s at (%f,%f,%f)\n", PieceTypeName(piece.type), piece.position.x,
                          piece.position.y, piece.position.z);
            listing += line;
        }
        return listing;
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(SCRIPT, "ProceduralGen_Grammar failed: %s", error.what());
        return {};
    }
}

int32_t PrefabAssemble(int32_t maxRooms, uint32_t seed)
{
    // No templates reach the script API, so the assembler places nothing.
    return static_cast<int32_t>(AssemblePrefabs({{}, static_cast<uint32_t>(maxRooms), Signed(seed)}).size());
}

template <typename T>
bool Inside(const ProceduralGrid<T>& grid, int32_t x, int32_t y)
{
    // Callers convert the coordinates to unsigned for At only after this test has passed, so it
    // must come first in each reader.
    return !grid.Empty() && grid.Contains(x, y);
}

int32_t GetCell(int32_t x, int32_t y)
{
    // A byte grid takes precedence, and the integer grid is asked only when there is none.
    // Coordinates outside the grid give 0, which a cell may also hold, so scripts should compare
    // with the size first.
    if (!sLast.bytes.Empty()) {
        return Inside(sLast.bytes, x, y) ? sLast.bytes.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) : 0;
    }
    return Inside(sLast.ints, x, y) ? sLast.ints.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) : 0;
}

float GetHeight(int32_t x, int32_t y)
{
    // Gives 0 unless the last grid came from DiamondSquare, since the other generators leave the
    // heights empty.
    return Inside(sLast.heights, x, y) ? sLast.heights.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) : 0.0f;
}

int32_t GetWidth() { return sLast.width; }
int32_t GetGridHeight() { return sLast.height; }

// Creates one named, scaled entity for each cell of the last byte grid that equals either value;
// other cells are skipped.
void SpawnGrid(float cellSize, int32_t wallValue, int32_t floorValue)
{
    ECS::World* world = ActiveScriptServices().world;
    const ProceduralGrid<uint8_t>& grid = sLast.bytes;
    if (world == nullptr || grid.Empty()) {
        return;
    }
    // Only the low 8 bits count, to match the cell type: 256 selects cells holding 0, and -1
    // selects 255.
    const auto wall = static_cast<uint8_t>(wallValue);
    const auto floor = static_cast<uint8_t>(floorValue);
    // Counted in a pass of its own, before anything is created, so a grid over the limit spawns
    // nothing instead of stopping halfway. A cell counts once even when both values are equal.
    uint64_t matching = 0;
    for (const uint8_t v : grid.cells) {
        matching += v == wall || v == floor ? 1 : 0;
    }
    if (matching > kMaxSpawnedEntities) {
        ORVEK_LOG_WARN(SCRIPT,
                       "ProceduralGen_SpawnGrid: at most 1048576 entities a call, the grid holds %llu; none "
                       "created",
                       static_cast<unsigned long long>(matching));
        return;
    }
    // An exception ends the loop but undoes nothing: entities created before it stay in the World.
    try {
        for (uint32_t y = 0; y < grid.height; ++y) {
            for (uint32_t x = 0; x < grid.width; ++x) {
                const uint8_t v = grid.At(x, y);
                if (v != wall && v != floor) {
                    continue;
                }
                const ECS::Entity entity = world->CreateEntity();
                ECS::TransformComponent transform;
                // The grid lies flat on the XZ plane, with its y running along world Z: cell (3,
                // 2) with a cellSize of 2 lands at (6, 0, 4).
                transform.position = {static_cast<float>(x) * cellSize, 0.0f, static_cast<float>(y) * cellSize};
                transform.scale = {cellSize, cellSize, cellSize};
                world->AddComponent(entity, transform);
                // The wall test comes first, so cells are named "Wall" when both values are the
                // same.
                world->AddComponent(entity, ECS::NameComponent{v == wall ? "Wall" : "Floor"});
            }
        }
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(SCRIPT, "ProceduralGen_SpawnGrid failed: %s", error.what());
    }
}

} // namespace

void RegisterProceduralBindings(asIScriptEngine* engine)
{
    // In registration order.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void ProceduralGen_CellularAutomata(uint width, uint height, uint fillPct, uint "
                         "smoothPasses, uint seed)",
                         CellularAutomata),
        ORVEK_SCRIPT_ROW("void ProceduralGen_RandomWalker(uint width, uint height, uint steps, uint seed)",
                         RandomWalker),
        ORVEK_SCRIPT_ROW(
            "void ProceduralGen_BSP(uint width, uint height, uint minRoomSize, uint maxRoomSize, uint seed)", BSP),
        ORVEK_SCRIPT_ROW("void ProceduralGen_DiamondSquare(uint size, float roughness, uint seed)", DiamondSquare),
        ORVEK_SCRIPT_ROW(
            "string ProceduralGen_LSystem(const string &in axiom, const string &in rules, uint iterations)", LSystem),
        ORVEK_SCRIPT_ROW("void ProceduralGen_Voronoi(uint width, uint height, uint numPoints, uint seed)", Voronoi),
        ORVEK_SCRIPT_ROW("void ProceduralGen_WFC(uint width, uint height, uint tileSetSize, uint seed)", WFC),
        ORVEK_SCRIPT_ROW(
            "string ProceduralGen_Grammar(const string &in rules, const string &in startSymbol, uint seed)", Grammar),
        ORVEK_SCRIPT_ROW("int ProceduralGen_PrefabAssemble(int maxRooms, uint seed)", PrefabAssemble),
        ORVEK_SCRIPT_ROW("int ProceduralGen_GetCell(int x, int y)", GetCell),
        ORVEK_SCRIPT_ROW("float ProceduralGen_GetHeight(int x, int y)", GetHeight),
        ORVEK_SCRIPT_ROW("int ProceduralGen_GetWidth()", GetWidth),
        ORVEK_SCRIPT_ROW("int ProceduralGen_GetGridHeight()", GetGridHeight),
        ORVEK_SCRIPT_ROW("void ProceduralGen_SpawnGrid(float cellSize, int wallValue, int floorValue)", SpawnGrid),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterProceduralBindings", kRows);
}

} // namespace Orvek::Scripting
