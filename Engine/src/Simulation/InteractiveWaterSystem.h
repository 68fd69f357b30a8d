#pragma once

#include <cstdint>
#include <vector>

#include "ECS/Components/WaterComponents.h"
#include "ECS/Entity.h"
#include "Math/Vector3.h"

namespace Orvek::ECS {
class World;
struct MeshComponent;
} // namespace Orvek::ECS

namespace Orvek::Simulation {

/// Square height-field pools that ripple: each InteractiveWaterComponent holds its grid of heights and vertical
/// velocities; the waves spread and damp in place, bodies with a WaterInteractorComponent in the water push
/// splashes and wakes into it and are buoyed and slowed, and the pool's mesh is written from the heights.
class InteractiveWaterSystem {
public:
    /// Steps every pool that has a transform; nothing for a null World, dt not above 0 or no pool.
    void Update(ECS::World* world, float dt);

    /// The pool's mesh: N² vertices and 6(N − 1)² indices, or an empty mesh for a grid not initialised.
    static ECS::MeshComponent BuildMesh(const Effects::InteractiveWaterComponent& water);
    /// Writes BuildMesh's result into mesh, reusing its lists.
    static void WriteMesh(const Effects::InteractiveWaterComponent& water, ECS::MeshComponent& mesh);

    /// Sizes the grid: gridResolution clamped to 16 … 256 and written back, every point at rest.
    static void InitializeGrid(Effects::InteractiveWaterComponent& water);
    /// The side of the stored grid; 0 when it is not initialised or its lists are not the squares of one side.
    static uint32_t GridSide(const Effects::InteractiveWaterComponent& water);

    // The inner steps, on one pool whose grid is initialised; poolPosition is the pool's transform position.
    static void StepWaves(Effects::InteractiveWaterComponent& water, float dt);
    static void ApplySplash(Effects::InteractiveWaterComponent& water, const Math::Vector3& poolPosition, float x,
                            float z, float strength);
    static void ApplyWake(Effects::InteractiveWaterComponent& water, const Math::Vector3& poolPosition, float x,
                          float z, float velocityX, float velocityZ, float wakeWidth);
    static void ApplyBoundary(Effects::InteractiveWaterComponent& water);
    /// The surface's world height under x, z; the rest height outside the grid.
    static float SurfaceHeight(const Effects::InteractiveWaterComponent& water, const Math::Vector3& poolPosition,
                               float x, float z);

    /// This frame's interactors.
    const std::vector<ECS::Entity>& GetInteractors() const { return m_Interactors; }

private:
    void Interact(ECS::World& world, Effects::InteractiveWaterComponent& water, const Math::Vector3& poolPosition,
                  float dt);

    std::vector<ECS::Entity> m_Interactors;
};

} // namespace Orvek::Simulation
