/*
 * Builds the grid row by row, x running fastest, so a cell's index in the result is its id minus
 * one.
 */
#include "Support/GridNavmesh.h"

namespace Orvek::Testing {

std::vector<AI::NavPolygon> BuildGridPolygons(uint32_t width, uint32_t depth, float cellSize,
                                              const BlockedCell& blocked)
{
    std::vector<AI::NavPolygon> polygons;
    polygons.reserve(static_cast<std::size_t>(width) * depth);
    for (uint32_t z = 0; z < depth; ++z) {
        for (uint32_t x = 0; x < width; ++x) {
            AI::NavPolygon cell;
            // Ids start at 1: with width 4, cell (2, 1) gets 1 * 4 + 2 + 1 = 7.
            cell.id = GridCellId(width, x, z);
            const float x0 = static_cast<float>(x) * cellSize;
            const float z0 = static_cast<float>(z) * cellSize;
            cell.vertices = {{x0, 0.0f, z0},
                             {x0 + cellSize, 0.0f, z0},
                             {x0 + cellSize, 0.0f, z0 + cellSize},
                             {x0, 0.0f, z0 + cellSize}};
            cell.center = {x0 + 0.5f * cellSize, 0.0f, z0 + 0.5f * cellSize};
            // The four tests keep links inside the grid, so a corner of a 2 x 2 grid gets two.
            // Blocked neighbours are linked as well.
            if (x > 0) {
                cell.neighbors.push_back(GridCellId(width, x - 1, z));
            }
            if (x + 1 < width) {
                cell.neighbors.push_back(GridCellId(width, x + 1, z));
            }
            if (z > 0) {
                cell.neighbors.push_back(GridCellId(width, x, z - 1));
            }
            if (z + 1 < depth) {
                cell.neighbors.push_back(GridCellId(width, x, z + 1));
            }
            // Calling an empty std::function throws, so it is tested before the call.
            cell.walkable = !(blocked && blocked(x, z));
            polygons.push_back(std::move(cell));
        }
    }
    return polygons;
}

} // namespace Orvek::Testing
