#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "AI/ProceduralGen/ProceduralGrid.h"

namespace Orvek::ProceduralGen {

/// Neighbour directions of a tile's allowed lists, in (column, row) steps.
enum class WFCDirection : uint8_t { Up = 0, Down, Right, Left };

struct WFCTile {
    int32_t id = 0;
    /// Per WFCDirection, the ids of the tiles that may sit next to this one that way; ids of no tile are ignored.
    std::array<std::vector<int32_t>, 4> allowed;
};

struct WFCParams {
    uint32_t width = 0;         ///< at most kMaxWfcSide
    uint32_t height = 0;        ///< at most kMaxWfcSide
    std::vector<WFCTile> tiles; ///< at most kMaxWfcTiles; when two share an id, the later one wins
    int32_t maxBacktracks = 0;
    int32_t seed = 0;
};

struct WFCResult {
    ProceduralGrid<int32_t> grid; ///< tile ids
    bool success = false;         ///< every cell collapsed and no contradiction stopped the run
};

/// What a run cost, for tests and tools.
struct WFCStats {
    uint32_t backtracks = 0;
    std::size_t peakUndoBytes = 0; ///< the most the snapshots' undo trail held at once
};

/// Tiles 0 .. count − 1, tile i with id i, each allowing every tile on every side. Callers check count against
/// kMaxWfcTiles first.
std::vector<WFCTile> OpenTileSet(uint32_t count);

/// Wave-function collapse with backtracking: the fewest-tiles cell (lowest index on ties) collapses to a uniform
/// pick of its tiles, and neighbour rules propagate from it. Up to 256 snapshots are kept as one undo trail of at
/// most 256 MiB, so a 1024 × 1024 grid costs a few copies' worth at most.
WFCResult GenerateWFC(const WFCParams& params, const char** outBound = nullptr, WFCStats* outStats = nullptr);

} // namespace Orvek::ProceduralGen
