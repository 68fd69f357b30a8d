/*
 * Checks the fluid solver from its single operations up to whole volumes driven by
 * FluidSystem::Update. The solver tests call the static projection, advection and border functions
 * on grids they fill themselves, while the volume tests put components in a world and compare
 * grids before and after updates. Fields are flat arrays with a border cell at either end of each
 * axis, so the helpers share one index formula. Where Update is compared with a step made by hand,
 * the match must be exact, as both run the same operations in the same order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "Simulation/FluidSystem.h"

using namespace Orvek;
using Simulation::FluidGrid;
using Simulation::FluidSystem;

namespace {

/// Deterministic values in [-1, 1].
void FillNoise(std::vector<float>& field, uint32_t seed)
{
    // Unsigned arithmetic wraps, so the sequence is the same on every platform. The top 24 bits of
    // x fit a float exactly, and dividing by 2^23 gives 0 up to just under 2: x = 2^31 becomes 1 -
    // 1 = 0.
    uint32_t x = seed * 747796405u + 2891336453u;
    for (float& value : field) {
        x = x * 1664525u + 1013904223u;
        value = static_cast<float>(x >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
}

// Index of a cell, where 0 and N + 1 are the borders and 1 to N the interior. With N = 2 a row has
// 4 cells, so (1, 1) is 1 + 4 * 1 = 5. A 2D grid has only the layer k = 0.
std::size_t At(const FluidGrid& grid, std::size_t i, std::size_t j, std::size_t k = 0)
{
    const std::size_t s = grid.N + 2;
    return i + s * (j + s * k);
}

/// Sum of |divergence| over the interior cells, as the projection measures it.
double Divergence(const FluidGrid& grid)
{
    const uint32_t n = grid.N;
    const uint32_t layers = grid.is3D ? n : 1;
    const std::size_t s = n + 2;
    double sum = 0.0;
    // A 2D grid is walked once at k = 0, a 3D one over its interior layers 1 to n. The neighbours
    // along y and z lie s and s * s entries away.
    for (std::size_t k = grid.is3D ? 1 : 0; k < (grid.is3D ? layers + 1 : 1); ++k) {
        for (std::size_t j = 1; j <= n; ++j) {
            for (std::size_t i = 1; i <= n; ++i) {
                const std::size_t q = At(grid, i, j, k);
                double d = grid.u[q + 1] - grid.u[q - 1] + grid.v[q + s] - grid.v[q - s];
                if (grid.is3D) {
                    d += grid.w[q + s * s] - grid.w[q - s * s];
                }
                // Absolute values keep a gathering cell from cancelling a spreading one. The
                // differences are not scaled by the cell size, which is enough because the results
                // are only compared with each other.
                sum += std::fabs(d);
            }
        }
    }
    return sum;
}

// The w field of a 2D grid is empty and so passes without a check.
bool AllFinite(const FluidGrid& grid)
{
    for (const std::vector<float>* field : {&grid.density, &grid.u, &grid.v, &grid.w}) {
        for (const float value : *field) {
            if (!std::isfinite(value)) {
                return false;
            }
        }
    }
    return true;
}

ECS::Entity AddVolume(ECS::World& world, const ECS::FluidVolumeComponent& volume)
{
    const ECS::Entity entity = world.CreateEntity();
    world.AddComponent(entity, volume);
    return entity;
}

} // namespace

// The size of 2 gives (2 + 2)^2 = 16 cells in 2D and 4^3 = 64 in 3D. Resizing keeps values at
// their flat index, so entry 5 survives the change to 3D, and the added entries are zero. The grid
// is read through the newest reference after the resize.
TEST(FluidSystem, GridsAreFoundByTheirEntityAndKeepTheirCellsWhenResized)
{
    Simulation::FluidSystem fluids;
    EXPECT_EQ(fluids.FindVolume(7), nullptr);
    FluidGrid& grid = fluids.ResizeVolume(7, 2, false);
    ASSERT_EQ(grid.density.size(), 16u);
    EXPECT_EQ(grid.pressure.size(), 16u);
    EXPECT_TRUE(grid.w.empty());
    grid.density[5] = 3.0f;
    const FluidGrid& cube = fluids.ResizeVolume(7, 2, true);
    ASSERT_EQ(cube.density.size(), 64u);
    EXPECT_EQ(cube.w.size(), 64u);
    EXPECT_EQ(cube.previousW.size(), 64u);
    EXPECT_EQ(cube.density[5], 3.0f);
    EXPECT_EQ(cube.density[63], 0.0f);
    EXPECT_EQ(fluids.FindVolume(7), &cube);
    EXPECT_EQ(fluids.FindVolume(8), nullptr);
}

TEST(FluidSolver, StillFluidStaysStillAndTheProjectionRemovesDivergence)
{
    for (const bool is3D : {false, true}) {
        SCOPED_TRACE(is3D ? "3D" : "2D");
        FluidSystem fluids;
        FluidGrid& grid = fluids.ResizeVolume(1, 12, is3D);
        // Buoyancy is on but there is no density for it to lift, so each field must stay exactly
        // zero.
        Simulation::FluidStepSettings settings;
        settings.buoyancy = 2.0f;
        for (int step = 0; step < 3; ++step) {
            is3D ? FluidSystem::Step3D(grid, settings, 1.0f / 30.0f)
                 : FluidSystem::Step2D(grid, settings, 1.0f / 30.0f);
        }
        for (const std::vector<float>* field : {&grid.density, &grid.u, &grid.v, &grid.w, &grid.pressure}) {
            for (const float value : *field) {
                ASSERT_EQ(value, 0.0f);
            }
        }

        // A smooth flow that meets the walls at rest but gathers and spreads inside.
        constexpr std::size_t s = 14;
        // The phase makes one full sine wave over the 13 steps from border cell 0 to border cell
        // 13, so the flow is zero at both. Each component varies only along its own axis, which
        // gives it divergence to remove; q % s is the x index, (q / s) % s is y and q / (s * s) is
        // z.
        for (std::size_t q = 0; q < grid.u.size(); ++q) {
            const float phase = 2.0f * 3.14159265f / 13.0f;
            grid.u[q] = std::sin(phase * static_cast<float>(q % s));
            grid.v[q] = std::sin(phase * static_cast<float>((q / s) % s));
            if (is3D) {
                grid.w[q] = std::sin(phase * static_cast<float>(q / (s * s)));
            }
        }
        const double before = Divergence(grid);
        if (is3D) {
            FluidSystem::Project3D(12, grid.u.data(), grid.v.data(), grid.w.data(), grid.pressure.data(),
                                   grid.divergence.data(), 20);
        } else {
            FluidSystem::Project2D(12, grid.u.data(), grid.v.data(), grid.pressure.data(), grid.divergence.data(), 20);
        }
        // Twenty sweeps only approach the solution, so the test asks for less than half of the
        // divergence and not for zero.
        EXPECT_LT(Divergence(grid), 0.5 * before);
    }
}

TEST(FluidSolver, AUniformFlowCarriesABlobByStepTimesCellsTimesSpeed)
{
    // h N u = 2 cells, a whole number, so the carried blob lands exactly.
    constexpr uint32_t n = 30;
    constexpr float h = 1.0f / 30.0f;
    for (const bool is3D : {false, true}) {
        SCOPED_TRACE(is3D ? "3D" : "2D");
        FluidSystem fluids;
        FluidGrid& grid = fluids.ResizeVolume(1, n, is3D);
        std::vector<float> carried(grid.density.size(), 0.0f);
        std::vector<float>& along = is3D ? grid.w : grid.u;
        along.assign(along.size(), 2.0f);
        const std::size_t k = is3D ? 10 : 0;
        // The blob is a single cell with value 1 in the field that is read. The result goes to a
        // separate array, so it shows only what the advection wrote.
        grid.previousDensity[At(grid, 10, 10, k)] = 1.0f;
        if (is3D) {
            FluidSystem::Advect3D(n, 0, carried.data(), grid.previousDensity.data(), grid.u.data(), grid.v.data(),
                                  grid.w.data(), h);
            // The flow runs along z here, so the blob moves from layer 10 to layer 12 and the
            // third axis is tested too.
            EXPECT_FLOAT_EQ(carried[At(grid, 10, 10, 12)], 1.0f);
        } else {
            FluidSystem::Advect2D(n, 0, carried.data(), grid.previousDensity.data(), grid.u.data(), grid.v.data(), h);
            EXPECT_FLOAT_EQ(carried[At(grid, 12, 10)], 1.0f);
        }
        // The target cell alone could hold 1 while copies remained elsewhere; a total of 1 rules
        // that out.
        float total = 0.0f;
        for (const float value : carried) {
            total += value;
        }
        EXPECT_FLOAT_EQ(total, 1.0f) << "moved whole, not smeared";
    }
}

// Along its own axis a velocity is negated in the border cell, so its mean across the wall is zero
// and nothing flows through. Along the other axes it is copied. Noise as input makes it unlikely
// that a wrong neighbour matches by chance.
TEST(FluidSolver, BorderCellsMirrorTheirNeighboursNegatedAlongTheirAxis)
{
    constexpr uint32_t n = 4;
    FluidSystem fluids;
    FluidGrid& flat = fluids.ResizeVolume(1, n, false);
    FillNoise(flat.u, 5);
    FluidSystem::SetBoundary2D(n, Simulation::kFluidAlongX, flat.u.data());
    const auto& u = flat.u;
    for (std::size_t i = 1; i <= n; ++i) {
        EXPECT_EQ(u[At(flat, 0, i)], -u[At(flat, 1, i)]);
        EXPECT_EQ(u[At(flat, n + 1, i)], -u[At(flat, n, i)]);
        EXPECT_EQ(u[At(flat, i, 0)], u[At(flat, i, 1)]);
        EXPECT_EQ(u[At(flat, i, n + 1)], u[At(flat, i, n)]);
    }
    // A corner is the mean of the two border cells beside it, so it has to be set after the sides.
    // If it were set earlier, it would hold the mean of old values and this comparison would fail.
    EXPECT_FLOAT_EQ(u[At(flat, 0, 0)], 0.5f * (u[At(flat, 1, 0)] + u[At(flat, 0, 1)]));
    EXPECT_FLOAT_EQ(u[At(flat, n + 1, n + 1)], 0.5f * (u[At(flat, n, n + 1)] + u[At(flat, n + 1, n)]));

    FluidGrid& cube = fluids.ResizeVolume(2, n, true);
    FillNoise(cube.w, 6);
    FluidSystem::SetBoundary3D(n, Simulation::kFluidAlongZ, cube.w.data());
    const auto& w = cube.w;
    for (std::size_t a = 1; a <= n; ++a) {
        for (std::size_t b = 1; b <= n; ++b) {
            EXPECT_EQ(w[At(cube, a, b, 0)], -w[At(cube, a, b, 1)]);
            EXPECT_EQ(w[At(cube, a, b, n + 1)], -w[At(cube, a, b, n)]);
            EXPECT_EQ(w[At(cube, 0, a, b)], w[At(cube, 1, a, b)]);
            EXPECT_EQ(w[At(cube, a, n + 1, b)], w[At(cube, a, n, b)]);
        }
        // In 3D the edges take the mean of two face cells, here for the edge along z and below for
        // one along x.
        EXPECT_FLOAT_EQ(w[At(cube, 0, 0, a)], 0.5f * (w[At(cube, 1, 0, a)] + w[At(cube, 0, 1, a)]));
        EXPECT_FLOAT_EQ(w[At(cube, a, n + 1, 0)], 0.5f * (w[At(cube, a, n, 0)] + w[At(cube, a, n + 1, 1)]));
    }
    // The 3D corners take the mean of three edge cells, so the order is faces, then edges, then
    // corners.
    EXPECT_FLOAT_EQ(w[At(cube, 0, 0, 0)], (w[At(cube, 1, 0, 0)] + w[At(cube, 0, 1, 0)] + w[At(cube, 0, 0, 1)]) / 3.0f);
    EXPECT_FLOAT_EQ(w[At(cube, n + 1, 0, n + 1)],
                    (w[At(cube, n, 0, n + 1)] + w[At(cube, n + 1, 1, n + 1)] + w[At(cube, n + 1, 0, n)]) / 3.0f);
}

TEST(FluidVolumes, GridSizesFollowTheVolumeWithinTheirLimits)
{
    struct Case {
        int32_t dimension;
        int32_t first;
        int32_t second; ///< the size asked for on the next frame
        uint32_t expected;
        bool recreated; ///< by the second size
    };
    // The first size is limited on creation: 100 becomes 48 in 3D but stays 100 in 2D, and 4
    // becomes 8 in both. A later size recreates the grid only when it is at least 8 cells away:
    // from 64, the sizes 68 and 58 keep it while 72 and 56 do not. A size of -5 ends at 128, but 0
    // ends at 8.
    const Case cases[] = {
        {1, 100, 100, 48, false}, {0, 100, 100, 100, false}, {0, 4, 4, 8, false},    {1, 4, 4, 8, false},
        {0, 64, 68, 64, false},   {0, 64, 72, 72, true},     {0, 64, 58, 64, false}, {0, 64, 56, 56, true},
        {0, -5, -5, 128, false},  {1, 1 << 30, 0, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dimension " << c.dimension << ", " << c.first << " then " << c.second);
        ECS::World world;
        ECS::FluidVolumeComponent volume;
        volume.dimension = c.dimension;
        volume.gridSize = c.first;
        const ECS::Entity entity = AddVolume(world, volume);
        FluidSystem fluids;
        fluids.Update(0.016f, world);
        auto* stored = world.GetComponent<ECS::FluidVolumeComponent>(entity);
        EXPECT_TRUE(stored->gridAllocated);
        // Cleared by hand so that the second Update can set it again only by recreating the grid.
        // The last check of the loop then tells a kept grid from a new one.
        stored->gridAllocated = false;
        stored->gridSize = c.second;
        fluids.Update(0.016f, world);
        const FluidGrid* grid = fluids.FindVolume(entity);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->N, c.expected);
        EXPECT_EQ(grid->is3D, c.dimension == 1);
        EXPECT_EQ(grid->density.size(), grid->CellCount());
        EXPECT_EQ(stored->gridAllocated, c.recreated);
    }
}

namespace {

/// One update of a single volume beside the same step taken by hand with step h and the given sweeps,
/// both from the state that a first update left.
struct StepComparison {
    FluidGrid updated;
    FluidGrid byHand;
};

// The first Update creates the grid and puts some fluid in it, and the copy for the manual step is
// taken before the second Update changes it. The caller passes the step and sweeps it expects
// Update to use after its limits; all other settings come straight from the volume.
StepComparison CompareStep(const ECS::FluidVolumeComponent& volume, float dt, float h, uint32_t iterations)
{
    ECS::World world;
    const ECS::Entity entity = AddVolume(world, volume);
    FluidSystem fluids;
    fluids.Update(1.0f / 60.0f, world);
    StepComparison result;
    result.byHand = *fluids.FindVolume(entity);
    fluids.Update(dt, world);
    result.updated = *fluids.FindVolume(entity);

    Simulation::FluidStepSettings settings;
    settings.viscosity = volume.viscosity;
    settings.diffusion = volume.diffusion;
    settings.dissipation = volume.dissipation;
    settings.velocityDissipation = volume.velocityDissipation;
    settings.iterations = iterations;
    settings.buoyancy = volume.buoyancy;
    // The source has to be added before the step, as in Update, or the new density would not be
    // carried along and the fields would differ.
    FluidSystem::AddSource(result.byHand, volume, h);
    volume.dimension == 1 ? FluidSystem::Step3D(result.byHand, settings, h)
                          : FluidSystem::Step2D(result.byHand, settings, h);
    return result;
}

} // namespace

TEST(FluidVolumes, FramesAreSteppedWithTheirLimitedStepAndSweeps)
{
    ECS::FluidVolumeComponent flat;
    flat.gridSize = 16;
    flat.buoyancy = 1.0f;
    flat.viscosity = 0.01f;
    flat.diffusion = 0.01f;

    StepComparison long_ = CompareStep(flat, 0.1f, 1.0f / 30.0f, 20);
    EXPECT_EQ(long_.updated.density, long_.byHand.density) << "a tenth of a second steps 1/30";
    EXPECT_EQ(long_.updated.v, long_.byHand.v);

    ECS::FluidVolumeComponent cube = flat;
    cube.dimension = 1;
    cube.gridSize = 40;
    StepComparison fine = CompareStep(cube, 0.02f, 0.02f, 10);
    EXPECT_EQ(fine.updated.density, fine.byHand.density) << "40 cells per side relax 10 times";
    EXPECT_EQ(fine.updated.w, fine.byHand.w);
    // Twenty sweeps by hand must give another result than the update. Otherwise the match with 10
    // sweeps would prove nothing about their number.
    EXPECT_NE(CompareStep(cube, 0.02f, 0.02f, 20).byHand.v, fine.updated.v) << "the sweeps would show";

    ECS::FluidVolumeComponent many = flat;
    many.solverIterations = 100000;
    StepComparison capped = CompareStep(many, 0.02f, 0.02f, 100);
    EXPECT_EQ(capped.updated.density, capped.byHand.density);
    EXPECT_EQ(capped.updated.u, capped.byHand.u);

    // Without sweeps each field is carried from its value before the step: the dissipation has no say.
    ECS::FluidVolumeComponent bare = flat;
    bare.solverIterations = 0;
    bare.dissipation = 0.5f;
    bare.velocityDissipation = 0.5f;
    ECS::FluidVolumeComponent kept = bare;
    kept.dissipation = 1.0f;
    kept.velocityDissipation = 1.0f;
    // Both volumes differ only in their dissipation, so equal densities after an update show that
    // it has no effect without sweeps.
    EXPECT_EQ(CompareStep(bare, 0.02f, 0.02f, 0).updated.density, CompareStep(kept, 0.02f, 0.02f, 0).updated.density);
    ECS::FluidVolumeComponent negative = flat;
    negative.solverIterations = -3;
    StepComparison none = CompareStep(negative, 0.02f, 0.02f, 0);
    EXPECT_EQ(none.updated.density, none.byHand.density);
}

// A frame of 0.6 s is skipped whole, whereas the 0.1 s of the test above was shortened. Zero,
// negative and NaN frames are skipped as well. A volume with a NaN or infinite setting must not
// step at all, since a single such value could spread through the grid.
TEST(FluidVolumes, FramesOutsideTheirRangeAndVolumesWithoutNumbersAreLeftAlone)
{
    ECS::World world;
    ECS::FluidVolumeComponent volume;
    volume.gridSize = 16;
    const ECS::Entity entity = AddVolume(world, volume);
    FluidSystem fluids;
    fluids.Update(1.0f / 60.0f, world);
    const FluidGrid before = *fluids.FindVolume(entity);
    for (const float dt : {0.6f, 0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN()}) {
        fluids.Update(dt, world);
        EXPECT_EQ(fluids.FindVolume(entity)->density, before.density) << dt;
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Pointers to members let one loop spoil each setting in turn. Each pass starts from a fresh
    // copy of the good volume, so exactly one value is bad at a time and a missed check shows up
    // by itself.
    float ECS::FluidVolumeComponent::*const fields[] = {
        &ECS::FluidVolumeComponent::viscosity,     &ECS::FluidVolumeComponent::diffusion,
        &ECS::FluidVolumeComponent::dissipation,   &ECS::FluidVolumeComponent::velocityDissipation,
        &ECS::FluidVolumeComponent::buoyancy,      &ECS::FluidVolumeComponent::sourceRadius,
        &ECS::FluidVolumeComponent::sourceDensity, &ECS::FluidVolumeComponent::sourceVelocityScale,
    };
    for (float ECS::FluidVolumeComponent::*const field : fields) {
        for (const float bad : {nan, inf}) {
            ECS::FluidVolumeComponent broken = volume;
            broken.*field = bad;
            world.AddComponent(entity, broken);
            fluids.Update(1.0f / 60.0f, world);
            EXPECT_EQ(fluids.FindVolume(entity)->density, before.density);
            EXPECT_TRUE(AllFinite(*fluids.FindVolume(entity)));
        }
    }
    // Puts the good settings back on the same entity. The density must now change, which shows
    // that the volume was only passed over and that the equal densities above did not come from a
    // fluid at rest.
    world.AddComponent(entity, volume);
    fluids.Update(1.0f / 60.0f, world);
    EXPECT_NE(fluids.FindVolume(entity)->density, before.density) << "stepped again once its numbers are back";
}

TEST(FluidVolumes, TheSourceFillsItsDiscAtTheBottomAndTheFluidRises)
{
    // 16 cells of 1 unit; the disc of radius 2.5 around the bottom row's middle.
    ECS::FluidVolumeComponent volume;
    // Half extents of 8 make the volume 16 units wide, so 16 cells are 1 unit each. The middle
    // lies at 8.5, between cells 8 and 9.
    volume.halfExtents = {8.0f, 8.0f, 8.0f};
    volume.gridSize = 16;
    volume.sourceRadius = 2.5f;
    volume.sourceDensity = 60.0f;
    volume.sourceVelocityScale = 32.0f;
    FluidSystem fluids;
    FluidGrid& grid = fluids.ResizeVolume(1, 16, false);
    // Half a second at a source density of 60 adds 30 to each cell in the disc.
    FluidSystem::AddSource(grid, volume, 0.5f);
    int filled = 0;
    // The loops include the border cells 0 and 17, which must stay empty even where the disc
    // reaches below the bottom row.
    for (std::size_t j = 0; j <= 17; ++j) {
        for (std::size_t i = 0; i <= 17; ++i) {
            const float x = static_cast<float>(i) - 8.5f; // from the middle, in cells of 1 unit
            const float y = static_cast<float>(j) - 1.0f;
            const bool inside = i >= 1 && i <= 16 && j >= 1 && j <= 16 && x * x + y * y <= 2.5f * 2.5f;
            SCOPED_TRACE(testing::Message() << "cell " << i << ", " << j);
            EXPECT_EQ(grid.density[At(grid, i, j)], inside ? 30.0f : 0.0f);
            EXPECT_EQ(grid.v[At(grid, i, j)], inside ? 2.0f : 0.0f);
            filled += inside;
        }
    }
    // The squared radius is 6.25. Row 1 takes offsets up to 2.5, which is 6 cells; row 2 leaves
    // 5.25 and row 3 leaves 2.25, so both reach 1.5 to either side, which is 4 cells. Row 4 is
    // already 3 away.
    EXPECT_EQ(filled, 14); // rows 1 to 3 of the disc hold 6, 4 and 4 cells
    EXPECT_EQ(grid.density[At(grid, 8, 1)], 30.0f);

    // The volume steps with its source on: buoyancy lifts the fluid off the bottom.
    auto upperMass = [&](float buoyancy) {
        ECS::World world;
        ECS::FluidVolumeComponent lifted = volume;
        lifted.buoyancy = buoyancy;
        lifted.sourceVelocityScale = 0.0f;
        const ECS::Entity entity = AddVolume(world, lifted);
        FluidSystem running;
        for (int step = 0; step < 30; ++step) {
            running.Update(1.0f / 30.0f, world);
        }
        const FluidGrid& g = *running.FindVolume(entity);
        EXPECT_TRUE(AllFinite(g));
        double mass = 0.0;
        for (std::size_t j = 6; j <= 16; ++j) {
            for (std::size_t i = 1; i <= 16; ++i) {
                mass += g.density[At(g, i, j)];
            }
        }
        return mass;
    };
    const double still = upperMass(0.0f);
    const double rising = upperMass(4.0f);
    // The factor asks for a clear gain over what spreads upwards without lift. The added 1 keeps
    // the test meaningful when the still run has almost nothing up there, as ten times zero would
    // let any trace pass.
    EXPECT_GT(rising, 10.0 * still + 1.0) << "still " << still << ", rising " << rising;
}

// An inactive volume is not stepped but keeps its grid and density, while the grid of a destroyed
// entity is gone after the next Update. Replacing the world drops the remaining grids at once,
// without an Update and whether their volumes were active or not.
TEST(FluidVolumes, GridsLiveAsLongAsTheirEntities)
{
    ECS::World world;
    ECS::FluidVolumeComponent volume;
    volume.gridSize = 8;
    const ECS::Entity paused = AddVolume(world, volume);
    const ECS::Entity doomed = AddVolume(world, volume);
    FluidSystem fluids;
    fluids.Update(1.0f / 60.0f, world);
    ASSERT_EQ(fluids.VolumeCount(), 2u);

    world.GetComponent<ECS::FluidVolumeComponent>(paused)->isActive = false;
    // Copied before the update, so the comparison below is with the old values and not with the
    // live grid.
    const std::vector<float> kept = fluids.FindVolume(paused)->density;
    world.DestroyEntity(doomed);
    fluids.Update(1.0f / 60.0f, world);
    EXPECT_EQ(fluids.FindVolume(doomed), nullptr);
    ASSERT_NE(fluids.FindVolume(paused), nullptr) << "a volume switched off keeps its fluid";
    EXPECT_EQ(fluids.FindVolume(paused)->density, kept);

    fluids.OnWorldReplaced();
    EXPECT_EQ(fluids.FindVolume(paused), nullptr);
    EXPECT_EQ(fluids.VolumeCount(), 0u);
}
