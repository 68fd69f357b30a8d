#pragma once

#include <cstddef>
#include <cstdint>

// The sizes past which a generator refuses its task and gives its empty result, so that no request of a script
// or a graph can exhaust memory or stall the frame. Callers name the bound in their warning.
namespace Orvek::ProceduralGen {

inline constexpr uint32_t kMaxGridSide = 4096;
inline constexpr uint64_t kMaxGridCells = 16777216;
/// Cellular-automata passes stop early once a pass changes nothing; past this many cell updates they give up.
inline constexpr uint64_t kMaxCellUpdates = uint64_t{1} << 28;
inline constexpr uint32_t kMaxWalkerSteps = 16777216;
/// Voronoi cells × points, the brute-force scan's work.
inline constexpr uint64_t kMaxVoronoiWork = uint64_t{1} << 28;
inline constexpr uint32_t kMaxBspDepth = 16;
inline constexpr uint32_t kMaxWfcSide = 1024;
/// Checked before a caller builds a tile set: n tiles carry 4n² neighbour ids.
inline constexpr uint32_t kMaxWfcTiles = 256;
/// A grammar pass stops at this many symbols and no pass follows.
inline constexpr std::size_t kMaxGrammarSymbols = 65536;
/// An L-system rewrite stops at the character that takes the text past this length.
inline constexpr std::size_t kMaxLSystemLength = 4194304;
/// An L-system rewrite runs at most this many passes (and ends at the first that changes nothing).
inline constexpr uint32_t kMaxLSystemPasses = 64;
/// Entities one grid spawn may create; a grid with more matching cells creates none.
inline constexpr uint64_t kMaxSpawnedEntities = 1048576;

/// The bound a grid of width × height breaks, or null; shared by the grid generators.
const char* GridBoundBroken(uint32_t width, uint32_t height);

} // namespace Orvek::ProceduralGen
