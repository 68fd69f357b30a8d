#pragma once

#include <cstdint>
#include <vector>

#include "AI/ProceduralGen/ProceduralGrid.h"
#include "Math/Vector2.h"

// Deterministic generators of level layouts and terrain. Each is a free function from a parameter record to a
// result record: no state between calls, no log, and the same parameters always give the same result. A request
// past one of ProceduralBounds.h's bounds gives the empty result; when outBound is given it then names the bound
// (and stays untouched otherwise), so the caller can say why.
namespace Orvek::ProceduralGen {

struct BSPParams {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t minRoomSize = 0;
    uint32_t maxRoomSize = 0;
    uint32_t maxDepth = 0; ///< at most kMaxBspDepth
    uint32_t corridorWidth = 0;
    int32_t seed = 0;
};

struct BSPRoom {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct BSPResult {
    ProceduralGrid<uint8_t> grid; ///< 1 carved floor, 0 solid
    std::vector<BSPRoom> rooms;   ///< in placement order
};

struct CellularAutomataParams {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t fillPercent = 0;
    int32_t birthLimit = 0;
    int32_t survivalLimit = 0;
    int32_t iterations = 0; ///< read as unsigned; passes end early at the first that changes no cell
    int32_t seed = 0;
};

struct CaveResult {
    ProceduralGrid<uint8_t> grid; ///< 1 wall, 0 open
    uint32_t width = 0;           ///< copied from the parameters, even when the grid stays empty
    uint32_t height = 0;
};

struct DiamondSquareParams {
    uint32_t size = 0;      ///< clamped to 3 .. 4097, then raised to the next 2^k + 1
    float roughness = 0.0f; ///< a non-finite value counts as 0
    int32_t seed = 0;
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
};

struct HeightmapResult {
    ProceduralGrid<float> heights;
    uint32_t size = 0; ///< the side actually used
};

struct RandomWalkerParams {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t steps = 0; ///< at most kMaxWalkerSteps
    float turnChance = 0.0f;
    float biasX = 0.0f;
    float biasY = 0.0f;
    int32_t seed = 0;
};

struct WalkerResult {
    ProceduralGrid<uint8_t> grid; ///< 1 wall, 0 carved
    Math::Vector2 start;          ///< cell coordinates
    Math::Vector2 end;
};

enum class VoronoiMetric : uint8_t { Euclidean = 0, Manhattan = 1, Chebyshev = 2 };

struct VoronoiParams {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t numPoints = 0; ///< at most 10000 are placed
    int32_t seed = 0;
    uint8_t metric = 0; ///< a VoronoiMetric; any other value measures as Euclidean
};

struct VoronoiResult {
    std::vector<Math::Vector2> points;
    ProceduralGrid<int32_t> cells; ///< the index of each cell's nearest point; the lower index wins ties
};

/// Rooms in the leaves of a binary space partition, joined by L-shaped corridors.
BSPResult GenerateBSP(const BSPParams& params, const char** outBound = nullptr);
/// A cave smoothed from random fill; the border is always wall.
CaveResult GenerateCellularAutomata(const CellularAutomataParams& params, const char** outBound = nullptr);
/// A square height map within [minHeight, maxHeight]; needs no bound of its own (its side is clamped).
HeightmapResult GenerateDiamondSquare(const DiamondSquareParams& params);
/// A cave carved by a walk from the centre that stays one cell inside the border.
WalkerResult GenerateRandomWalker(const RandomWalkerParams& params, const char** outBound = nullptr);
/// Each cell's nearest of the random seed points.
VoronoiResult GenerateVoronoi(const VoronoiParams& params, const char** outBound = nullptr);

} // namespace Orvek::ProceduralGen
