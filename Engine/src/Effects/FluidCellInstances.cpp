/*
 * Turns the density grids of fluid volumes into a flat list of quads, one per dense cell, placed
 * in world space. Each volume must pass its flags, its transform, its grid and its box size before
 * its cells are walked layer by layer, row by row. A volume that fails is skipped and the next one
 * is tried, while a full list ends the whole build.
 */
#include "Effects/FluidCellInstances.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "Simulation/FluidSystem.h"

namespace Orvek::Effects {

namespace {

/// A box with no extent along an axis (or a NaN one) shows no fluid.
bool HasSize(const Math::Vector3& halfExtents, bool is3D)
{
    return halfExtents.x > 0.0f && halfExtents.y > 0.0f && (!is3D || halfExtents.z > 0.0f) &&
           std::isfinite(halfExtents.x) && std::isfinite(halfExtents.y) && (!is3D || std::isfinite(halfExtents.z));
}

} // namespace

bool BuildFluidCellInstances(std::span<const PlacedSource<ECS::FluidVolumeComponent>> volumes,
                             const FluidVolumeLookup& findVolume, uint32_t capacity,
                             std::vector<FluidCellInstance>& out)
{
    out.clear();
    // Calling an empty std::function throws, so no lookup means no cells and nothing left out.
    if (!findVolume) {
        return false;
    }
    for (const PlacedSource<ECS::FluidVolumeComponent>& source : volumes) {
        const ECS::Entity entity = source.entity;
        const ECS::FluidVolumeComponent* volume = source.component;
        const ECS::TransformComponent* transform = source.transform;
        if (volume == nullptr || !volume->isActive || !volume->renderEnabled || transform == nullptr ||
            !transform->visible) {
            continue;
        }
        const Simulation::FluidGrid* grid = findVolume(entity);
        // A grid shorter than its size says would be read past its end.
        if (grid == nullptr || grid->N == 0 || grid->density.size() < grid->CellCount() ||
            !HasSize(volume->halfExtents, grid->is3D)) {
            continue;
        }
        const uint32_t n = grid->N;
        // The grid has a border cell at both ends of each axis, which is why the loops run from 1
        // to n. With n = 4 a side is 6, and the first inner cell of a 3D grid is at 36 + 6 + 1 =
        // 43.
        const size_t side = static_cast<size_t>(n) + 2;
        const Math::Vector3 half = volume->halfExtents;
        // The transform's position is the box's centre, so this is its lowest corner. With half.x
        // = 2 and n = 4, dx is 1 and the cell centres lie at -1.5, -0.5, 0.5 and 1.5 from the
        // position.
        const Math::Vector3 origin = transform->position - half;
        const float dx = 2.0f * half.x / static_cast<float>(n);
        const float dy = 2.0f * half.y / static_cast<float>(n);
        const float dz = 2.0f * half.z / static_cast<float>(n);
        // The quad is square, so the shortest cell edge keeps it within its cell when the box is
        // not a cube.
        const float cellSize = grid->is3D ? std::min({dx, dy, dz}) : std::min(dx, dy);
        const uint32_t layers = grid->is3D ? n : 1;
        for (uint32_t k = 1; k <= layers; ++k) {
            const float z = grid->is3D ? origin.z + (static_cast<float>(k) - 0.5f) * dz : transform->position.z;
            const size_t layer = grid->is3D ? side * side * k : 0;
            for (uint32_t i = 1; i <= n; ++i) {
                const float y = origin.y + (static_cast<float>(i) - 0.5f) * dy;
                for (uint32_t j = 1; j <= n; ++j) {
                    const float d = grid->density[layer + side * i + j];
                    if (!(d >= volume->densityThreshold)) { // NaN is never dense
                        continue;
                    }
                    // Tested only once another dense cell turns up, so a list that ends exactly at
                    // capacity does not count as cut short.
                    if (out.size() >= capacity) {
                        return true;
                    }
                    // Density above 1 adds nothing: 2.5 draws at full colour and opacity, 0.4 at
                    // 40 percent of both.
                    const float w = std::min(d, 1.0f);
                    FluidCellInstance& cell = out.emplace_back();
                    cell.position[0] = origin.x + (static_cast<float>(j) - 0.5f) * dx;
                    cell.position[1] = y;
                    cell.position[2] = z;
                    cell.cellSize = cellSize;
                    cell.color[0] = w * volume->fluidColor.x;
                    cell.color[1] = w * volume->fluidColor.y;
                    cell.color[2] = w * volume->fluidColor.z;
                    cell.opacity = w * volume->opacity;
                }
            }
        }
    }
    return false;
}

} // namespace Orvek::Effects
