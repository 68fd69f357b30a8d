#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvek::ProceduralGen {

/// A generator's grid: height rows of width cells, row-major; cell (x, y) is column x of row y. Empty when either
/// side is 0.
template <typename T>
struct ProceduralGrid {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<T> cells; ///< width × height values, row by row

    ProceduralGrid() = default;
    ProceduralGrid(uint32_t inWidth, uint32_t inHeight, T fill)
        : width(inWidth), height(inHeight), cells(static_cast<std::size_t>(inWidth) * inHeight, fill)
    {
    }

    bool Empty() const { return cells.empty(); }
    /// True when (x, y) names a cell of the grid.
    bool Contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    T& At(uint32_t x, uint32_t y) { return cells[static_cast<std::size_t>(y) * width + x]; }
    const T& At(uint32_t x, uint32_t y) const { return cells[static_cast<std::size_t>(y) * width + x]; }
};

} // namespace Orvek::ProceduralGen
