/*
 * Simulates fluid on square or cubic grids, one per entity, each with a border one cell thick
 * around the n inner cells per axis. Update drops the grids of dead entities, creates or resizes
 * the others within a shared cell budget, then lets as many volumes step as the frame's work
 * budget allows. A turn adds the source and runs Step2D or Step3D, which chain diffusion,
 * projection and advection over raw arrays. These solvers read border cells, so each one refreshes
 * the border of what it wrote. Grids, waiting times and the next turn's position carry over from
 * frame to frame.
 */
#include "Simulation/FluidSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Simulation/FluidBudget.h"

namespace Orvek::Simulation {

namespace {

/// Re-creating is worth it only for a size change of more than a tenth.
constexpr float kResizeTolerance = 0.1f;

bool Finite(float value) { return std::isfinite(value); }

/// A volume whose constants would carry a NaN into its fields is left alone.
bool SettingsAreFinite(const ECS::FluidVolumeComponent& volume)
{
    return Finite(volume.viscosity) && Finite(volume.diffusion) && Finite(volume.dissipation) &&
           Finite(volume.velocityDissipation) && Finite(volume.buoyancy) && Finite(volume.sourceRadius) &&
           Finite(volume.sourceDensity) && Finite(volume.sourceVelocityScale);
}

// Relies on N and is3D being set already, because the cell count comes from them.
void SizeFields(FluidGrid& grid)
{
    const std::size_t cells = static_cast<std::size_t>(grid.CellCount());
    for (std::vector<float>* field : {&grid.density, &grid.previousDensity, &grid.u, &grid.previousU, &grid.v,
                                      &grid.previousV, &grid.pressure, &grid.divergence}) {
        field->resize(cells, 0.0f);
    }
    if (grid.is3D) {
        grid.w.resize(cells, 0.0f);
        grid.previousW.resize(cells, 0.0f);
    } else {
        // A flat grid has no third velocity, so both arrays are emptied. Step3D needs them at full
        // size, which is why a change of dimension must come through here.
        grid.w = {};
        grid.previousW = {};
    }
}

// A change of dimension, or a grid with no cells yet, counts whatever the sizes are. Otherwise the
// tolerance decides: from 40 cells, 43 gives a ratio of 1.075 and keeps the grid, while 45 gives
// 1.125 and asks for a new one.
bool NeedsNewSize(const FluidGrid& grid, uint32_t wanted, bool is3D)
{
    if (grid.is3D != is3D || grid.N == 0) {
        return true;
    }
    if (wanted == grid.N) {
        return false;
    }
    const float ratio = static_cast<float>(wanted) / static_cast<float>(grid.N);
    return ratio > 1.0f + kResizeTolerance || ratio < 1.0f - kResizeTolerance;
}

/// A back-traced coordinate kept inside the border; NaN lands on the low side, so no index leaves the grid.
float ClampTrace(float x, float high)
{
    if (!(x >= 0.5f)) {
        return 0.5f;
    }
    return x > high ? high : x;
}

} // namespace

// Null means that the entity has no grid, either because Update has not reached it yet or because
// the cell budget left it idle; callers have to check.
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

// Creates the entry when the entity has none. No budget is checked here: Update asks FluidGridFits
// first.
FluidGrid& FluidSystem::ResizeVolume(ECS::Entity entity, uint32_t n, bool is3D)
{
    FluidGrid& grid = m_Grids[entity];
    grid.N = n;
    grid.is3D = is3D;
    SizeFields(grid);
    return grid;
}

uint32_t FluidSystem::WantedCells(const ECS::FluidVolumeComponent& volume)
{
    const uint32_t asked = static_cast<uint32_t>(volume.gridSize);
    const uint32_t cap = volume.dimension == 1 ? kMax3DCells : kMax2DCells;
    // The lower bound is applied last, so it wins over both the request and the cap.
    return std::max(std::min(asked, cap), kMinCells);
}

// Update uses the result twice, for the work estimate and for the step itself. Both calls pass the
// grid's real size, so the cost charged matches the sweeps done.
uint32_t FluidSystem::Iterations(const ECS::FluidVolumeComponent& volume, uint32_t n, bool is3D)
{
    // A negative count would turn into a huge one in the cast, so it becomes 0, and the relaxation
    // loops then do not run.
    uint32_t iterations = volume.solverIterations > 0 ? static_cast<uint32_t>(volume.solverIterations) : 0;
    iterations = std::min(iterations, kMaxIterations);
    if (is3D && n > kCoarse3DCells) {
        iterations = std::min(iterations, kFine3DIterations);
    }
    return iterations;
}

void FluidSystem::Update(float dt, ECS::World& world)
{
    // The negated test also catches NaN. A frame longer than kMaxFrame is dropped whole: no volume
    // steps and none gathers waiting time.
    if (!(dt > 0.0f) || dt > kMaxFrame) {
        return;
    }
    const float h = std::min(dt, kMaxStep);
    // A destroyed volume's grid would otherwise stay for good, and greet a later entity of the same id.
    std::erase_if(m_Grids, [&world](const auto& entry) { return !world.IsValid(entry.first); });
    std::erase_if(m_WaitedTime, [&world](const auto& entry) { return !world.IsValid(entry.first); });

    // Summed over all the grids held, so an inactive volume that still has its grid keeps taking
    // up budget.
    uint64_t allocated = 0;
    for (const auto& entry : m_Grids) {
        allocated += entry.second.CellCount();
    }
    // The two lists run in parallel: entry i of m_TurnWork is the cost of the volume at entry i of
    // m_Turns. They must be filled together.
    m_Turns.clear();
    m_TurnWork.clear();
    std::size_t idle = 0;
    for (const ECS::Entity entity : world.GetEntitiesWith<ECS::FluidVolumeComponent>()) {
        ECS::FluidVolumeComponent* volume = world.GetComponent<ECS::FluidVolumeComponent>(entity);
        // An entity queued for destruction keeps its components until the World's next update.
        if (volume == nullptr || !volume->isActive || !SettingsAreFinite(*volume) || !world.IsValid(entity)) {
            continue;
        }
        const bool is3D = volume->dimension == 1;
        const uint32_t wanted = WantedCells(*volume);
        FluidGrid* grid = FindVolume(entity);
        if (grid == nullptr || NeedsNewSize(*grid, wanted, is3D)) {
            const uint64_t current = grid != nullptr ? grid->CellCount() : 0;
            const uint64_t cells = FluidGrid::CellsOf(wanted, is3D);
            if (FluidGridFits(allocated, current, cells, m_GridCellBudget)) {
                grid = &ResizeVolume(entity, wanted, is3D);
                // The old size is part of the total, so the unsigned subtraction cannot go below
                // zero: 1000 allocated, 200 current and 300 new cells give 1100. Keeping the sum
                // up to date lets the next volume in the loop see what is left.
                allocated = allocated - current + cells;
                volume->gridAllocated = true;
            } else if (grid == nullptr || grid->N == 0 || grid->is3D != is3D) {
                // Reached when the budget refuses and there is no grid that could be stepped. An
                // existing grid of the other dimension does not help, as its arrays do not fit the
                // solver that would run. One that merely has another size is still stepped as it
                // is.
                ++idle;
                continue;
            }
            // Otherwise the grid keeps the size it has.
        }
        m_Turns.push_back(entity);
        // Charged by the grid's own N and not the wanted size, since the tolerance or the budget
        // may have kept the old one.
        m_TurnWork.push_back(FluidStepWork(grid->N, is3D, Iterations(*volume, grid->N, is3D)));
    }
    // The flag keeps the warning from being logged every frame. It stands before the early return
    // below, so it also comes when not a single volume has a grid.
    if (idle > 0 && !m_WarnedGridBudget) {
        m_WarnedGridBudget = true;
        ORVEK_LOG_WARN(GAME,
                       "FluidSystem: %zu fluid volumes stay idle without a grid: the grids of all volumes together "
                       "would hold more than %llu cells",
                       idle, static_cast<unsigned long long>(m_GridCellBudget));
    }
    // The remainders below divide by the number of volumes, which must not be 0.
    if (m_Turns.empty()) {
        return;
    }

    // Each volume is capped, but thousands of them are not: past the frame's budget the volumes take turns,
    // each stepping with the time it waited.
    const std::size_t count = m_Turns.size();
    // The list may have become shorter since the last frame, which would leave the stored position
    // past its end.
    const std::size_t first = m_NextTurn < count ? m_NextTurn : 0;
    const std::size_t taken = FluidTurnsThisFrame(m_TurnWork, first, kFluidFrameWork);
    // The next frame starts after the last volume stepped: with 5 volumes, first 3 and taken 4,
    // volumes 3, 4, 0 and 1 step and the next start is 2.
    m_NextTurn = (first + taken) % count;
    if (taken < count && !m_WarnedOverBudget) {
        m_WarnedOverBudget = true;
        ORVEK_LOG_WARN(GAME,
                       "FluidSystem: %zu of %zu fluid volumes wait for their turn: together they exceed the "
                       "solver's budget per frame",
                       count - taken, count);
    }
    for (std::size_t turn = 0; turn < count; ++turn) {
        const std::size_t index = (first + turn) % count;
        // A volume seen for the first time gets an entry of 0 here. The reference lets the lines
        // below update the stored time directly.
        float& waited = m_WaitedTime[m_Turns[index]];
        // Waiting time is capped, so a volume that waits very long loses the excess instead of
        // taking one enormous step.
        waited = std::min(waited + h, kMaxFrame);
        // The loop goes on past the volumes that step, because the waiting ones must gather their
        // time as well.
        if (turn >= taken) {
            continue;
        }
        // Copied before the reset, as waited refers to the stored value.
        const float step = waited;
        waited = 0.0f;
        ECS::FluidVolumeComponent* volume = world.GetComponent<ECS::FluidVolumeComponent>(m_Turns[index]);
        FluidGrid& grid = m_Grids[m_Turns[index]];
        const bool is3D = volume->dimension == 1;
        FluidStepSettings settings;
        settings.viscosity = volume->viscosity;
        settings.diffusion = volume->diffusion;
        settings.dissipation = volume->dissipation;
        settings.velocityDissipation = volume->velocityDissipation;
        settings.iterations = Iterations(*volume, grid.N, is3D);
        settings.buoyancy = volume->buoyancy;
        // The source comes first so that its density and velocity are already carried along in
        // this step.
        AddSource(grid, *volume, step);
        if (is3D) {
            Step3D(grid, settings, step);
        } else {
            Step2D(grid, settings, step);
        }
    }
}

// Fills the cells within sourceRadius of the bottom centre, which makes a half disc in a flat grid
// and a half ball in a 3D one.
void FluidSystem::AddSource(FluidGrid& grid, const ECS::FluidVolumeComponent& volume, float h)
{
    const uint32_t n = grid.N;
    if (n == 0 || !(volume.sourceRadius > 0.0f)) {
        return;
    }
    const std::size_t s = static_cast<std::size_t>(n) + 2;
    const float cells = static_cast<float>(n);
    // The extents are half sizes, so twice the extent divided by the cell count is the width of
    // one cell.
    const float dx = 2.0f * volume.halfExtents.x / cells;
    const float dy = 2.0f * volume.halfExtents.y / cells;
    const float dz = 2.0f * volume.halfExtents.z / cells;
    const float r2 = volume.sourceRadius * volume.sourceRadius;
    // Density is added per second of step time, so a volume that waited and takes a longer step
    // receives the same amount overall, as long as its waiting time was not capped.
    const float added = volume.sourceDensity * h;
    // Advection multiplies velocities by n to get cells per second. Dividing by n here cancels
    // that, so the fluid leaves the source at sourceVelocityScale cells per second on any grid
    // size.
    const float rise = volume.sourceVelocityScale / cells;
    // Offsets from the centre of the bottom row (the bottom layer's middle in 3D), in world units.
    const auto offset = [cells](uint32_t index, float size) {
        // Inner cells count from 1 and are measured at their middle: with 4 cells, index 1 lies at
        // -1.5 cell widths and index 4 at 1.5.
        return (static_cast<float>(index) - 0.5f - 0.5f * cells) * size;
    };
    const uint32_t layers = grid.is3D ? n : 1;
    for (uint32_t k = 1; k <= layers; ++k) {
        const float oz = grid.is3D ? offset(k, dz) : 0.0f;
        for (uint32_t j = 1; j <= n; ++j) {
            // Measured from the bottom row itself, so row 1 has height 0.
            const float oy = (static_cast<float>(j) - 1.0f) * dy;
            // What is left of the squared radius for the x offset. With radius 1 and a height of
            // 0.6 in a flat grid, 0.64 remains and cells up to 0.8 to either side are filled. A
            // negative rest means the row misses the source.
            const float rest = r2 - oy * oy - oz * oz;
            if (!(rest >= 0.0f)) {
                continue;
            }
            const std::size_t row = grid.is3D ? s * (j + s * k) : s * j;
            for (uint32_t i = 1; i <= n; ++i) {
                const float ox = offset(i, dx);
                if (ox * ox <= rest) {
                    grid.density[row + i] += added;
                    // Set and not added, so the inflow keeps its speed however many steps run,
                    // while the density above builds up.
                    grid.v[row + i] = rise;
                }
            }
        }
    }
}

// Works through local pointers that are swapped instead of copying arrays, and puts the grid's
// names right at the end. Velocity is finished first, since density is then carried by the final
// velocity field.
void FluidSystem::Step2D(FluidGrid& grid, const FluidStepSettings& settings, float h)
{
    const uint32_t n = grid.N;
    const std::size_t cells = static_cast<std::size_t>(grid.CellCount());
    const uint32_t it = settings.iterations;
    float* d = grid.density.data();
    float* u = grid.u.data();
    float* v = grid.v.data();
    float* pd = grid.previousDensity.data();
    float* pu = grid.previousU.data();
    float* pv = grid.previousV.data();
    for (std::size_t c = 0; c < cells; ++c) {
        // The previous arrays take the damped values as the fixed input of the diffusion, while u,
        // v and d keep the old ones as its first guess. The factors apply once per step, whatever
        // its length.
        pu[c] = settings.velocityDissipation * u[c];
        pv[c] = settings.velocityDissipation * v[c];
        pd[c] = settings.dissipation * d[c];
    }
    Diffuse2D(n, kFluidAlongX, u, pu, settings.viscosity, h, it);
    Diffuse2D(n, kFluidAlongY, v, pv, settings.viscosity, h, it);
    // Removes the divergence before advection, so that the field the fluid is traced through
    // neither piles it up nor thins it out.
    Project2D(n, u, v, grid.pressure.data(), grid.divergence.data(), it);
    // The projected velocity is now in pu and pv, and u and v are free to be overwritten. Both
    // advections must trace through the same unchanged field; writing in place would let the first
    // disturb the second.
    std::swap(u, pu);
    std::swap(v, pv);
    Advect2D(n, kFluidAlongX, u, pu, pu, pv, h);
    Advect2D(n, kFluidAlongY, v, pv, pu, pv, h);
    // Advection brings some divergence back, so a second projection follows before density is
    // moved.
    Project2D(n, u, v, grid.pressure.data(), grid.divergence.data(), it);
    Diffuse2D(n, kFluidScalar, d, pd, settings.diffusion, h, it);
    std::swap(d, pd);
    Advect2D(n, kFluidScalar, d, pd, u, v, h);
    // Density lifts the fluid along y. This comes after the last projection, so the next step is
    // the first to project the added velocity. A negative buoyancy has no effect.
    if (settings.buoyancy > 0.0f) {
        const std::size_t s = static_cast<std::size_t>(n) + 2;
        for (std::size_t j = 1; j <= n; ++j) {
            for (std::size_t i = 1; i <= n; ++i) {
                v[i + s * j] += settings.buoyancy * d[i + s * j] * h;
            }
        }
    }
    // The swaps above moved the fields between the arrays; the grid's names follow them.
    if (u != grid.u.data()) {
        // Swapping the vectors exchanges their buffers without copying. Left out, the grid would
        // show the input of the last advection as its current field.
        grid.u.swap(grid.previousU);
    }
    if (v != grid.v.data()) {
        grid.v.swap(grid.previousV);
    }
    if (d != grid.density.data()) {
        grid.density.swap(grid.previousDensity);
    }
}

// Follows the order of Step2D with a third velocity w, and for the same reasons: all three
// velocities are swapped before the first of them is advected. Needs w and previousW at full size.
void FluidSystem::Step3D(FluidGrid& grid, const FluidStepSettings& settings, float h)
{
    const uint32_t n = grid.N;
    const std::size_t cells = static_cast<std::size_t>(grid.CellCount());
    const uint32_t it = settings.iterations;
    float* d = grid.density.data();
    float* u = grid.u.data();
    float* v = grid.v.data();
    float* w = grid.w.data();
    float* pd = grid.previousDensity.data();
    float* pu = grid.previousU.data();
    float* pv = grid.previousV.data();
    float* pw = grid.previousW.data();
    for (std::size_t c = 0; c < cells; ++c) {
        pu[c] = settings.velocityDissipation * u[c];
        pv[c] = settings.velocityDissipation * v[c];
        pw[c] = settings.velocityDissipation * w[c];
        pd[c] = settings.dissipation * d[c];
    }
    Diffuse3D(n, kFluidAlongX, u, pu, settings.viscosity, h, it);
    Diffuse3D(n, kFluidAlongY, v, pv, settings.viscosity, h, it);
    Diffuse3D(n, kFluidAlongZ, w, pw, settings.viscosity, h, it);
    Project3D(n, u, v, w, grid.pressure.data(), grid.divergence.data(), it);
    std::swap(u, pu);
    std::swap(v, pv);
    std::swap(w, pw);
    Advect3D(n, kFluidAlongX, u, pu, pu, pv, pw, h);
    Advect3D(n, kFluidAlongY, v, pv, pu, pv, pw, h);
    Advect3D(n, kFluidAlongZ, w, pw, pu, pv, pw, h);
    Project3D(n, u, v, w, grid.pressure.data(), grid.divergence.data(), it);
    Diffuse3D(n, kFluidScalar, d, pd, settings.diffusion, h, it);
    std::swap(d, pd);
    Advect3D(n, kFluidScalar, d, pd, u, v, w, h);
    if (settings.buoyancy > 0.0f) {
        const std::size_t s = static_cast<std::size_t>(n) + 2;
        for (std::size_t k = 1; k <= n; ++k) {
            for (std::size_t j = 1; j <= n; ++j) {
                for (std::size_t i = 1; i <= n; ++i) {
                    const std::size_t c = i + s * (j + s * k);
                    // Only v is lifted: y is the upward axis in 3D as well, matching the source at
                    // the bottom layer.
                    v[c] += settings.buoyancy * d[c] * h;
                }
            }
        }
    }
    if (u != grid.u.data()) {
        grid.u.swap(grid.previousU);
    }
    if (v != grid.v.data()) {
        grid.v.swap(grid.previousV);
    }
    if (w != grid.w.data()) {
        grid.w.swap(grid.previousW);
    }
    if (d != grid.density.data()) {
        grid.density.swap(grid.previousDensity);
    }
}

// Solves the diffusion implicitly by relaxing x in place against the fixed input x0; the two must
// be different arrays. With 0 iterations x stays as it was, border included.
void FluidSystem::Diffuse2D(uint32_t n, int b, float* x, const float* x0, float rate, float h, uint32_t iterations)
{
    const std::size_t s = static_cast<std::size_t>(n) + 2;
    // The solver treats the grid as one unit wide, so a cell measures 1 / n and its inverse square
    // gives the factor n * n. With h = 0.02, rate = 0.0001 and n = 48, a is about 0.0046.
    const float a = h * rate * static_cast<float>(n) * static_cast<float>(n);
    // The weights are 1 for the input and a for each of four neighbours. Dividing by their sum
    // makes the result an average, which keeps it bounded for large steps as long as a is not
    // negative.
    const float c = 1.0f + 4.0f * a;
    for (uint32_t it = 0; it < iterations; ++it) {
        for (std::size_t j = 1; j <= n; ++j) {
            for (std::size_t i = 1; i <= n; ++i) {
                const std::size_t q = i + s * j;
                // The left and lower neighbours already hold this sweep's values, so changes
                // spread faster than with a separate output array.
                x[q] = (x0[q] + a * (x[q - 1] + x[q + 1] + x[q - s] + x[q + s])) / c;
            }
        }
        // Needed after every sweep, because the next one reads the border cells as neighbours.
        SetBoundary2D(n, b, x);
    }
}

void FluidSystem::Diffuse3D(uint32_t n, int b, float* x, const float* x0, float rate, float h, uint32_t iterations)
{
    const std::size_t s = static_cast<std::size_t>(n) + 2;
    const std::size_t s2 = s * s;
    const float a = h * rate * static_cast<float>(n) * static_cast<float>(n);
    // Six neighbours instead of four, again so that the weights add up to one.
    const float c = 1.0f + 6.0f * a;
    for (uint32_t it = 0; it < iterations; ++it) {
        for (std::size_t k = 1; k <= n; ++k) {
            for (std::size_t j = 1; j <= n; ++j) {
                for (std::size_t i = 1; i <= n; ++i) {
                    const std::size_t q = i + s * j + s2 * k;
                    x[q] = (x0[q] + a * (x[q - 1] + x[q + 1] + x[q - s] + x[q + s] + x[q - s2] + x[q + s2])) / c;
                }
            }
        }
        SetBoundary3D(n, b, x);
    }
}

// Finds where the fluid in each cell came from and blends the old values there. d must not be the
// same array as d0, or cells already written would be read as old ones; d0 may well be u or v.
void FluidSystem::Advect2D(uint32_t n, int b, float* d, const float* d0, const float* u, const float* v, float h)
{
    const std::size_t s = static_cast<std::size_t>(n) + 2;
    const float h0 = h * static_cast<float>(n);
    // A trace held at n + 0.5 is cut to index n, whose upper neighbour n + 1 is the last border
    // cell. The lower bound of 0.5 gives index 0, so all samples stay in the array.
    const float high = static_cast<float>(n) + 0.5f;
    for (std::size_t j = 1; j <= n; ++j) {
        for (std::size_t i = 1; i <= n; ++i) {
            const std::size_t q = i + s * j;
            // Going back against the flow: cell 10 with h0 * u = 2.25 gives x = 7.75, so i0 is 7
            // and the weights are 0.25 for column 7 and 0.75 for column 8.
            const float x = ClampTrace(static_cast<float>(i) - h0 * u[q], high);
            const float y = ClampTrace(static_cast<float>(j) - h0 * v[q], high);
            const std::size_t i0 = static_cast<std::size_t>(x);
            const std::size_t j0 = static_cast<std::size_t>(y);
            const float s1 = x - static_cast<float>(i0);
            const float s0 = 1.0f - s1;
            const float t1 = y - static_cast<float>(j0);
            const float t0 = 1.0f - t1;
            const std::size_t c = i0 + s * j0;
            // The four weights are not negative and add up to one, so the result stays between the
            // smallest and largest of the samples.
            d[q] = s0 * (t0 * d0[c] + t1 * d0[c + s]) + s1 * (t0 * d0[c + 1] + t1 * d0[c + 1 + s]);
        }
    }
    SetBoundary2D(n, b, d);
}

void FluidSystem::Advect3D(uint32_t n, int b, float* d, const float* d0, const float* u, const float* v, const float* w,
                           float h)
{
    const std::size_t s = static_cast<std::size_t>(n) + 2;
    const std::size_t s2 = s * s;
    const float h0 = h * static_cast<float>(n);
    const float high = static_cast<float>(n) + 0.5f;
    for (std::size_t k = 1; k <= n; ++k) {
        for (std::size_t j = 1; j <= n; ++j) {
            for (std::size_t i = 1; i <= n; ++i) {
                const std::size_t q = i + s * j + s2 * k;
                const float x = ClampTrace(static_cast<float>(i) - h0 * u[q], high);
                const float y = ClampTrace(static_cast<float>(j) - h0 * v[q], high);
                const float z = ClampTrace(static_cast<float>(k) - h0 * w[q], high);
                const std::size_t i0 = static_cast<std::size_t>(x);
                const std::size_t j0 = static_cast<std::size_t>(y);
                const std::size_t k0 = static_cast<std::size_t>(z);
                const float s1 = x - static_cast<float>(i0);
                const float s0 = 1.0f - s1;
                const float t1 = y - static_cast<float>(j0);
                const float t0 = 1.0f - t1;
                const float r1 = z - static_cast<float>(k0);
                const float r0 = 1.0f - r1;
                const std::size_t c = i0 + s * j0 + s2 * k0;
                // Blends the eight cells around the traced point, with r0 and r1 weighting the two
                // layers along z.
                d[q] = s0 * (t0 * (r0 * d0[c] + r1 * d0[c + s2]) + t1 * (r0 * d0[c + s] + r1 * d0[c + s + s2])) +
                       s1 * (t0 * (r0 * d0[c + 1] + r1 * d0[c + 1 + s2]) +
                             t1 * (r0 * d0[c + 1 + s] + r1 * d0[c + 1 + s + s2]));
            }
        }
    }
    SetBoundary3D(n, b, d);
}

// Solves for a pressure whose gradient cancels the divergence of the velocity, then subtracts that
// gradient. p and div are scratch arrays whose inner cells are overwritten first, so nothing
// carries over from an earlier call.
void FluidSystem::Project2D(uint32_t n, float* u, float* v, float* p, float* div, uint32_t iterations)
{
    const std::size_t s = static_cast<std::size_t>(n) + 2;
    const float cells = static_cast<float>(n);
    // Half for the difference across two cells, and 1 / n for the cell width. The minus sign lets
    // the relaxation below simply add div.
    const float scale = -0.5f / cells;
    for (std::size_t j = 1; j <= n; ++j) {
        for (std::size_t i = 1; i <= n; ++i) {
            const std::size_t q = i + s * j;
            div[q] = scale * (u[q + 1] - u[q - 1] + v[q + s] - v[q - s]);
            p[q] = 0.0f;
        }
    }
    SetBoundary2D(n, kFluidScalar, div);
    SetBoundary2D(n, kFluidScalar, p);
    for (uint32_t it = 0; it < iterations; ++it) {
        for (std::size_t j = 1; j <= n; ++j) {
            for (std::size_t i = 1; i <= n; ++i) {
                const std::size_t q = i + s * j;
                p[q] = (div[q] + p[q - 1] + p[q + 1] + p[q - s] + p[q + s]) / 4.0f;
            }
        }
        SetBoundary2D(n, kFluidScalar, p);
    }
    // A central difference over two cells of width 1 / n divides by 2 / n, which is the same as
    // multiplying by n / 2.
    const float gradient = 0.5f * cells;
    for (std::size_t j = 1; j <= n; ++j) {
        for (std::size_t i = 1; i <= n; ++i) {
            const std::size_t q = i + s * j;
            u[q] -= gradient * (p[q + 1] - p[q - 1]);
            v[q] -= gradient * (p[q + s] - p[q - s]);
        }
    }
    // The subtraction changed only inner cells, so the walls have to be set again before advection
    // samples them.
    SetBoundary2D(n, kFluidAlongX, u);
    SetBoundary2D(n, kFluidAlongY, v);
}

void FluidSystem::Project3D(uint32_t n, float* u, float* v, float* w, float* p, float* div, uint32_t iterations)
{
    const std::size_t s = static_cast<std::size_t>(n) + 2;
    const std::size_t s2 = s * s;
    const float cells = static_cast<float>(n);
    const float scale = -0.5f / cells;
    for (std::size_t k = 1; k <= n; ++k) {
        for (std::size_t j = 1; j <= n; ++j) {
            for (std::size_t i = 1; i <= n; ++i) {
                const std::size_t q = i + s * j + s2 * k;
                // Stored with the sign turned, as in the flat case, with the flow through the two
                // z faces added.
                div[q] = scale * (u[q + 1] - u[q - 1] + v[q + s] - v[q - s] + w[q + s2] - w[q - s2]);
                p[q] = 0.0f;
            }
        }
    }
    SetBoundary3D(n, kFluidScalar, div);
    SetBoundary3D(n, kFluidScalar, p);
    for (uint32_t it = 0; it < iterations; ++it) {
        for (std::size_t k = 1; k <= n; ++k) {
            for (std::size_t j = 1; j <= n; ++j) {
                for (std::size_t i = 1; i <= n; ++i) {
                    const std::size_t q = i + s * j + s2 * k;
                    // Six neighbours share the weight here, hence the division by 6.
                    p[q] = (div[q] + p[q - 1] + p[q + 1] + p[q - s] + p[q + s] + p[q - s2] + p[q + s2]) / 6.0f;
                }
            }
        }
        SetBoundary3D(n, kFluidScalar, p);
    }
    const float gradient = 0.5f * cells;
    for (std::size_t k = 1; k <= n; ++k) {
        for (std::size_t j = 1; j <= n; ++j) {
            for (std::size_t i = 1; i <= n; ++i) {
                const std::size_t q = i + s * j + s2 * k;
                u[q] -= gradient * (p[q + 1] - p[q - 1]);
                v[q] -= gradient * (p[q + s] - p[q - s]);
                w[q] -= gradient * (p[q + s2] - p[q - s2]);
            }
        }
    }
    SetBoundary3D(n, kFluidAlongX, u);
    SetBoundary3D(n, kFluidAlongY, v);
    SetBoundary3D(n, kFluidAlongZ, w);
}

void FluidSystem::SetBoundary2D(uint32_t n, int b, float* x)
{
    const std::size_t s = static_cast<std::size_t>(n) + 2;
    const std::size_t last = static_cast<std::size_t>(n) + 1;
    // The velocity across a wall is mirrored with opposite sign: 0.3 inside gives -0.3 in the
    // border, which averages to 0 at the wall, so nothing flows through. All other fields are
    // copied outward unchanged.
    const float sx = b == kFluidAlongX ? -1.0f : 1.0f;
    const float sy = b == kFluidAlongY ? -1.0f : 1.0f;
    for (std::size_t i = 1; i <= n; ++i) {
        x[s * i] = sx * x[1 + s * i];
        x[last + s * i] = sx * x[n + s * i];
        x[i] = sy * x[i + s];
        x[i + s * last] = sy * x[i + s * n];
    }
    // Each corner is the mean of its two border neighbours, so the sides must be filled first.
    x[0] = 0.5f * (x[1] + x[s]);
    x[s * last] = 0.5f * (x[1 + s * last] + x[s * n]);
    x[last] = 0.5f * (x[n] + x[last + s]);
    x[last + s * last] = 0.5f * (x[n + s * last] + x[last + s * n]);
}

// Fills faces, then edges, then corners. Each stage reads cells the one before has written, so the
// order must stay.
void FluidSystem::SetBoundary3D(uint32_t n, int b, float* x)
{
    const std::size_t s = static_cast<std::size_t>(n) + 2;
    const std::size_t s2 = s * s;
    const std::size_t last = static_cast<std::size_t>(n) + 1;
    const auto at = [s, s2](std::size_t i, std::size_t j, std::size_t k) { return i + s * j + s2 * k; };
    const float sx = b == kFluidAlongX ? -1.0f : 1.0f;
    const float sy = b == kFluidAlongY ? -1.0f : 1.0f;
    const float sz = b == kFluidAlongZ ? -1.0f : 1.0f;
    for (std::size_t a = 1; a <= n; ++a) {
        for (std::size_t c = 1; c <= n; ++c) {
            // a and c run over the two axes along the face.
            x[at(0, a, c)] = sx * x[at(1, a, c)];
            x[at(last, a, c)] = sx * x[at(n, a, c)];
            x[at(a, 0, c)] = sy * x[at(a, 1, c)];
            x[at(a, last, c)] = sy * x[at(a, n, c)];
            x[at(a, c, 0)] = sz * x[at(a, c, 1)];
            x[at(a, c, last)] = sz * x[at(a, c, n)];
        }
    }
    const std::size_t ends[2] = {0, last};
    // Paired with ends by position: inner[e] is the cell next to ends[e] on the inside.
    const std::size_t inner[2] = {1, n};
    for (int e = 0; e < 2; ++e) {
        for (int f = 0; f < 2; ++f) {
            const std::size_t p = ends[e];
            const std::size_t q = ends[f];
            const std::size_t pi = inner[e];
            const std::size_t qi = inner[f];
            for (std::size_t a = 1; a <= n; ++a) {
                // Each of the four sign combinations fills three edges, twelve in all. An edge
                // cell is the mean of the two face cells beside it.
                x[at(p, q, a)] = 0.5f * (x[at(pi, q, a)] + x[at(p, qi, a)]); // edges along the third axis
                x[at(p, a, q)] = 0.5f * (x[at(pi, a, q)] + x[at(p, a, qi)]); // along the second
                x[at(a, p, q)] = 0.5f * (x[at(a, pi, q)] + x[at(a, p, qi)]); // along the first
            }
        }
    }
    for (int e = 0; e < 2; ++e) {
        for (int f = 0; f < 2; ++f) {
            for (int g = 0; g < 2; ++g) {
                const std::size_t i = ends[e];
                const std::size_t j = ends[f];
                const std::size_t k = ends[g];
                // A corner touches three edges and takes the mean of their nearest cells.
                x[at(i, j, k)] = (x[at(inner[e], j, k)] + x[at(i, inner[f], k)] + x[at(i, j, inner[g])]) / 3.0f;
            }
        }
    }
}

} // namespace Orvek::Simulation
