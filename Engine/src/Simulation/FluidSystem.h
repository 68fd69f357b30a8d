#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ECS/Entity.h"
#include "Simulation/FluidBudget.h"

namespace Orvek::ECS {
class World;
struct FluidVolumeComponent;
} // namespace Orvek::ECS

namespace Orvek::Simulation {

/// One fluid volume's grid: N interior cells per axis inside a one-cell border, flat or three-dimensional.
/// Cell (i, j) is at i + (N + 2) j, cell (i, j, k) at i + (N + 2)(j + (N + 2) k); 1 .. N are interior.
/// The second axis points up in the world.
struct FluidGrid {
    uint32_t N = 0;    ///< interior cells per axis; 0 until sized
    bool is3D = false; ///< three-dimensional grid
    std::vector<float> density, previousDensity;
    std::vector<float> u, previousU; ///< velocity along the first axis
    std::vector<float> v, previousV; ///< along the second axis
    std::vector<float> w, previousW; ///< along the third axis; empty for a flat grid
    std::vector<float> pressure, divergence;

    /// The cells a grid of n interior cells per axis holds, border included.
    static uint64_t CellsOf(uint32_t n, bool is3D)
    {
        const uint64_t side = static_cast<uint64_t>(n) + 2;
        return is3D ? side * side * side : side * side;
    }
    /// The cells a grid of this size holds, border included.
    uint64_t CellCount() const { return CellsOf(N, is3D); }
};

/// The solver constants of one step.
struct FluidStepSettings {
    float viscosity = 0.0001f;
    float diffusion = 0.0001f;
    float dissipation = 0.995f;
    float velocityDissipation = 0.999f;
    uint32_t iterations = 20; ///< relaxation sweeps per solve
    float buoyancy = 0.0f;
};

/// Boundary kinds: a scalar, or the velocity component along the first, second or third axis.
enum FluidBoundary : int { kFluidScalar = 0, kFluidAlongX = 1, kFluidAlongY = 2, kFluidAlongZ = 3 };

/// The fluid volumes of the running game: one stable-fluids grid per entity with an active fluid volume,
/// stepped in place on the main thread. A grid lives as long as its entity (also while the volume is off);
/// the renderer reads the grids later in the same frame.
class FluidSystem {
public:
    /// gridCellBudget: the cells all grids together may hold (kFluidGridCells).
    explicit FluidSystem(uint64_t gridCellBudget = kFluidGridCells) : m_GridCellBudget(gridCellBudget) {}

    /// Largest cells per axis of a three-dimensional and of a flat grid, and the smallest of either.
    static constexpr uint32_t kMax3DCells = 48;
    static constexpr uint32_t kMax2DCells = 128;
    static constexpr uint32_t kMinCells = 8;
    /// Relaxation sweeps: at most this many ever, at most the second above kCoarse3DCells in 3D.
    static constexpr uint32_t kMaxIterations = 100;
    static constexpr uint32_t kCoarse3DCells = 32;
    static constexpr uint32_t kFine3DIterations = 10;
    /// The longest step taken, and the longest frame stepped at all.
    static constexpr float kMaxStep = 1.0f / 30.0f;
    static constexpr float kMaxFrame = 0.5f;

    /// Steps every active fluid volume of the World by min(dt, 1/30); drops the grids of entities gone.
    /// Frames of dt not above 0 or above 0.5 change nothing. When the volumes together exceed the frame's solver
    /// budget (kFluidFrameWork) they take turns in storage order, each stepping with the time it waited (at most
    /// 0.5 s), and one warning says how many waited. A volume whose grid would take the grids past their cell
    /// budget gets none and stays idle (a grid it has keeps its size), and one warning says how many.
    void Update(float dt, ECS::World& world);
    /// Forgets every grid: the new World's ids name other volumes.
    void OnWorldReplaced()
    {
        m_Grids.clear();
        m_WaitedTime.clear();
        m_NextTurn = 0;
        m_WarnedOverBudget = false;
        m_WarnedGridBudget = false;
    }

    /// The entity's grid; null when it has none.
    FluidGrid* FindVolume(ECS::Entity entity);
    const FluidGrid* FindVolume(ECS::Entity entity) const;
    /// Gives the entity a grid of n interior cells per axis (made when missing). Cells the grid did not hold
    /// before start at 0; the leading cells keep their values.
    FluidGrid& ResizeVolume(ECS::Entity entity, uint32_t n, bool is3D);
    std::size_t VolumeCount() const { return m_Grids.size(); }

    /// The cells per axis a volume asks for, and the sweeps its solves take.
    static uint32_t WantedCells(const ECS::FluidVolumeComponent& volume);
    static uint32_t Iterations(const ECS::FluidVolumeComponent& volume, uint32_t n, bool is3D);
    /// Adds the volume's source at the bottom centre: density sourceDensity h and an upward velocity.
    static void AddSource(FluidGrid& grid, const ECS::FluidVolumeComponent& volume, float h);

    /// One step of a sized grid, flat or three-dimensional.
    static void Step2D(FluidGrid& grid, const FluidStepSettings& settings, float h);
    static void Step3D(FluidGrid& grid, const FluidStepSettings& settings, float h);

    // The inner steps over raw fields of (n + 2)^2 or (n + 2)^3 cells.
    static void Diffuse2D(uint32_t n, int b, float* x, const float* x0, float rate, float h, uint32_t iterations);
    static void Diffuse3D(uint32_t n, int b, float* x, const float* x0, float rate, float h, uint32_t iterations);
    static void Advect2D(uint32_t n, int b, float* d, const float* d0, const float* u, const float* v, float h);
    static void Advect3D(uint32_t n, int b, float* d, const float* d0, const float* u, const float* v, const float* w,
                         float h);
    static void Project2D(uint32_t n, float* u, float* v, float* p, float* div, uint32_t iterations);
    static void Project3D(uint32_t n, float* u, float* v, float* w, float* p, float* div, uint32_t iterations);
    static void SetBoundary2D(uint32_t n, int b, float* x);
    static void SetBoundary3D(uint32_t n, int b, float* x);

private:
    std::unordered_map<ECS::Entity, FluidGrid> m_Grids;
    std::unordered_map<ECS::Entity, float> m_WaitedTime; ///< step time a volume has gathered while waiting
    std::vector<ECS::Entity> m_Turns;                    ///< this frame's active volumes, in storage order
    std::vector<uint64_t> m_TurnWork;                    ///< their cell updates per step
    std::size_t m_NextTurn = 0;                          ///< where the next frame's turns start
    bool m_WarnedOverBudget = false;
    uint64_t m_GridCellBudget;
    bool m_WarnedGridBudget = false;
};

} // namespace Orvek::Simulation
