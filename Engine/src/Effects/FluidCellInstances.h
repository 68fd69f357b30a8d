#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ECS/Entity.h"
#include "Effects/EffectSources.h"

namespace Orvek::Simulation {
struct FluidGrid;
}

namespace Orvek::Effects {

/// One camera-facing quad of a dense fluid cell (binding 1, per instance), as the fluid shaders read it.
struct FluidCellInstance {
    float position[3] = {0.0f, 0.0f, 0.0f}; ///< cell centre in world space
    float cellSize = 0.0f;                  ///< edge length of the quad
    float color[3] = {0.0f, 0.0f, 0.0f};    ///< fluid colour x min(density, 1)
    float opacity = 0.0f;                   ///< the volume's opacity x min(density, 1)
};
static_assert(sizeof(FluidCellInstance) == 32, "the fluid pipeline's instance stride");

/// Finds the grid of a fluid volume's entity; null when it has none.
using FluidVolumeLookup = std::function<const Simulation::FluidGrid*(ECS::Entity)>;

/// Fills out with one quad per cell at or above its volume's density threshold, for every active, rendered
/// fluid volume with a visible transform, a box of size and a grid findVolume gives, in volume and cell
/// order, at most capacity of them. Returns true when dense cells were left out past capacity.
bool BuildFluidCellInstances(std::span<const PlacedSource<ECS::FluidVolumeComponent>> volumes,
                             const FluidVolumeLookup& findVolume, uint32_t capacity,
                             std::vector<FluidCellInstance>& out);

} // namespace Orvek::Effects
