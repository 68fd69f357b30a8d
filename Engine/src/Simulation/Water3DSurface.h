#pragma once

#include <cstdint>
#include <vector>

#include "ECS/Components/WaterComponents.h"
#include "ECS/Entity.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Scripting/WaterControl.h"

namespace Orvek::ECS {
class World;
}

namespace Orvek::Simulation {

/// The cells of a water sheet's grid per side; valid is false for a size that is not finite or a grid past the
/// cap on either side.
struct WaterGridCells {
    uint32_t rows = 0;
    uint32_t cols = 0;
    bool valid = false;
};

/// Turns a Water3DComponent into a grid mesh of analytic sine waves and keeps the mesh moving: a copy of the
/// component's settings, a wave clock and two texture-scroll phases. One shared surface animates every water
/// entity in turn; its clock and phases are the same for all of them.
class Water3DSurface final : public Scripting::IWaterControl {
public:
    /// Cells per side past which no grid is built: a bigger one would need gigabytes and overflow the indices.
    static constexpr uint32_t kMaxCellsPerSide = 1024;

    /// Copies the component's settings (not its mesh-built flag); the clock and phases stay.
    void SetParams(const ECS::Water3DComponent& component);
    /// The settings the next grid is built with; the graph nodes write them directly.
    ECS::Water3DComponent& Settings() override { return m_Settings; }
    const ECS::Water3DComponent& Settings() const { return m_Settings; }

    /// Advances the wave clock at the wave speed and the scroll phases, each wrapping once past 1.
    void AdvanceTime(float dt);
    /// The wave displacement at world x, z.
    float WaveHeight(float x, float z) const override;

    /// The grid's cell counts for a sheet of these sizes.
    static WaterGridCells CellsOf(float width, float depth, float tileSize);
    /// Fills the three lists (emptied first) with the grid's points, texture coordinates and triangles; all
    /// three stay empty for a grid CellsOf refuses.
    void BuildGrid(std::vector<Math::Vector3>& positions, std::vector<Math::Vector2>& uvs,
                   std::vector<uint32_t>& indices) const;

    /// Sets the entity's mesh to a new grid, and gives it a water material when it has none; nothing for a null
    /// World, an invalid entity or a refused grid.
    void BuildMesh(ECS::World* world, ECS::Entity entity) const;
    /// Rewrites the positions, texture coordinates and normals of the entity's mesh from the current settings
    /// and raises its bounds-dirty flag; a mesh whose vertex count no longer matches the grid is left alone.
    void Animate(ECS::World* world, ECS::Entity entity);

    float GetWaveTime() const { return m_WaveTime; }
    float GetScrollU() const { return m_ScrollU; }
    float GetScrollV() const { return m_ScrollV; }

private:
    /// The grid's points and texture coordinates, row by row; false for a refused grid.
    bool FillPoints(std::vector<Math::Vector3>& positions, std::vector<Math::Vector2>& uvs,
                    WaterGridCells& cells) const;
    Math::Vector3 NormalAt(float x, float z) const;

    ECS::Water3DComponent m_Settings;
    float m_WaveTime = 0.0f;
    float m_ScrollU = 0.0f;
    float m_ScrollV = 0.0f;
    // Animate's lists, kept between frames so a frame allocates nothing.
    std::vector<Math::Vector3> m_Positions;
    std::vector<Math::Vector2> m_Uvs;
};

} // namespace Orvek::Simulation
