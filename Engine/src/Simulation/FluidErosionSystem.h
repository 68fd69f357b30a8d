#pragma once

#include <unordered_set>

#include "ECS/Entity.h"

namespace Orvek::ECS {
class World;
struct TerrainComponent;
} // namespace Orvek::ECS

namespace Orvek::Simulation {

class FluidSystem;

/// How fluid and terrain act on each other.
struct FluidErosionSettings {
    float erosionRate = 0.01f;     ///< height removed per unit of flow speed and second
    float depositionRate = 0.005f; ///< height added per unit of density and second
    float hardness = 0.5f;         ///< share of the erosion the terrain resists
    float depositScale = 1.0f;     ///< extra deposition factor when only depositing
    bool slopeFlow = true;         ///< the terrain's slope pushes the fluid downhill
    bool depositOnly = false;      ///< deposit, never erode
    float slopeForce = 5.0f;       ///< acceleration per unit of slope
    float maxChange = 0.5f;        ///< largest height change per second and cell
    bool enabled = false;          ///< the pass does nothing while false
};

/// Couples each flat fluid grid with the terrain on its entity: fast fluid wears the terrain down, slow dense
/// fluid deposits on it, and the slope pushes the fluid downhill. The fluid's cells are stretched over the
/// whole height map. Three-dimensional volumes are left alone.
class FluidErosionSystem {
public:
    FluidErosionSettings& Settings() { return m_Settings; }
    const FluidErosionSettings& Settings() const { return m_Settings; }

    /// One pass over every entity with a fluid volume, a terrain and a grid; the frame's dt as it is.
    void Update(float dt, ECS::World& world, FluidSystem& fluids) const;

    /// The bilinear height at terrain coordinates (x, y), clamped to the map; missing samples count as 0.
    static float SampleHeight(const ECS::TerrainComponent& terrain, float x, float y);

private:
    FluidErosionSettings m_Settings;
    mutable std::unordered_set<ECS::Entity> m_Refused; ///< terrains too large for a flat map, told once each
};

} // namespace Orvek::Simulation
