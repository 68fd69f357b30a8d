#include "Simulation/FluidSystem.h"

namespace Orvek::Simulation {

FluidGrid* FluidSystem::FindVolume(ECS::Entity entity)
{
    const auto found = m_Grids.find(entity);
    return found == m_Grids.end() ? nullptr : &found->second;
}

const FluidGrid* FluidSystem::FindVolume(ECS::Entity entity) const
{
    const auto found = m_Grids.find(entity);
    return found == m_Grids.end() ? nullptr : &found->second;
}

FluidGrid& FluidSystem::ResizeVolume(ECS::Entity entity, uint32_t n, bool is3D)
{
    FluidGrid& grid = m_Grids[entity];
    grid.N = n;
    grid.is3D = is3D;
    grid.density.resize(grid.CellCount(), 0.0f);
    return grid;
}

} // namespace Orvek::Simulation
