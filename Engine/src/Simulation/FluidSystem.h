#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ECS/Entity.h"

namespace Orvek::Simulation {

/// One fluid volume's grid: N interior cells per axis inside a one-cell border, flat or three-dimensional.
/// Cell (i, j) is at i + (N + 2) j, cell (i, j, k) at i + (N + 2)(j + (N + 2) k); 1 .. N are interior.
struct FluidGrid {
    uint32_t N = 0;             ///< interior cells per axis; 0 until sized
    bool is3D = false;          ///< three-dimensional grid
    std::vector<float> density; ///< (N + 2)^2 cells, (N + 2)^3 for a three-dimensional grid

    /// The cells a grid of this size holds, border included.
    uint64_t CellCount() const
    {
        const uint64_t side = static_cast<uint64_t>(N) + 2;
        return is3D ? side * side * side : side * side;
    }
};

/// The fluid volumes of the running game, one grid per entity with a fluid volume, kept by the full entity id
/// until the system goes (also after the entity is destroyed). The renderer reads the grids on the main thread.
class FluidSystem {
public:
    /// The entity's grid; null when it has none.
    FluidGrid* FindVolume(ECS::Entity entity);
    const FluidGrid* FindVolume(ECS::Entity entity) const;
    /// Gives the entity a grid of n interior cells per axis (made when missing). Cells the grid did not hold
    /// before start at 0; the leading cells keep their values.
    FluidGrid& ResizeVolume(ECS::Entity entity, uint32_t n, bool is3D);

private:
    std::unordered_map<ECS::Entity, FluidGrid> m_Grids;
};

} // namespace Orvek::Simulation
