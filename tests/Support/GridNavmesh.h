#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "AI/Navmesh.h"

// Flat square-cell navmeshes for tests and benchmarks. Free of the test framework, so benchmarks build it too.
namespace Orvek::Testing {

/// Which cells are not walkable; none when empty.
using BlockedCell = std::function<bool(uint32_t x, uint32_t z)>;

/// A width x depth grid of square cells on the plane y = 0, cell (x, z) spanning [x, x + 1) x [z, z + 1) times
/// cellSize. Cell ids are z * width + x + 1; each cell links to its four side neighbours (blocked cells are
/// kept, marked not walkable).
std::vector<AI::NavPolygon> BuildGridPolygons(uint32_t width, uint32_t depth, float cellSize = 1.0f,
                                              const BlockedCell& blocked = {});

/// The id of cell (x, z) of a grid of that width.
constexpr uint32_t GridCellId(uint32_t width, uint32_t x, uint32_t z) { return z * width + x + 1; }

} // namespace Orvek::Testing
