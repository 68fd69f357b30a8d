/*
 * Checks how the fluid simulation keeps to two limits: solver work per frame and grid cells held
 * at once. The pure functions are tested with tables of small numbers, then FluidSystem::Update
 * runs on worlds with more volumes than a limit allows. Volumes past the work limit keep their
 * grid and step later with the time they missed, while volumes past the cell limit get no grid and
 * stay idle. The log capture has to exist before the first Update, because either condition lasts
 * over several updates but is reported once.
 */
#include "Simulation/FluidBudget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "Simulation/FluidSystem.h"
#include "Support/LogCapture.h"

using namespace Orvek;
using Simulation::FluidGrid;
using Simulation::FluidStepWork;
using Simulation::FluidSystem;
using Simulation::FluidTurnsThisFrame;
using Simulation::kFluidFrameWork;

// Work is the number of cells, with one border cell at either end of an axis, times the passes
// over them. 100 sweeps in 2D make 5 * 100 + 3 = 503 passes over 50 * 50 cells; 10 sweeps in 3D
// make 6 * 10 + 4 = 64 passes over 50 * 50 * 50.
TEST(FluidBudgetTest, StepWorkCountsEverySweepAndAdvectionOverTheGrid)
{
    EXPECT_EQ(FluidStepWork(48, false, 100), 50u * 50u * 503u);
    EXPECT_EQ(FluidStepWork(48, true, 10), 50u * 50u * 50u * 64u);
    EXPECT_EQ(FluidStepWork(8, false, 0), 10u * 10u * 3u) << "advection alone still costs";
    EXPECT_EQ(kFluidFrameWork, 8u * FluidStepWork(48, false, 100));
}

TEST(FluidBudgetTest, VolumesTakeTurnsWithinTheBudget)
{
    // Turns are taken from index first onwards until the next volume would pass the budget. {3, 3,
    // 3, 3} from index 3 takes volumes 3, 0 and 1 for 9 of 10, as a fourth would make 12. A start
    // of 7 among three volumes means index 1.
    const struct {
        std::vector<uint64_t> work;
        std::size_t first;
        uint64_t budget;
        std::size_t taken;
    } cases[] = {
        {{}, 0, 10, 0},           {{3, 3, 3}, 0, 10, 3},  // all fit
        {{3, 3, 3, 3}, 0, 10, 3},                         // the fourth waits
        {{3, 3, 3, 3}, 3, 10, 3},                         // from the last on, wrapping
        {{5, 5, 4}, 1, 10, 2},                            // exactly the budget fits
        {{50, 1, 1}, 0, 10, 1},                           // one larger than the budget still steps, alone
        {{1, 50, 1}, 0, 10, 1},                           // and a large one waits its turn rather than being skipped
        {{1, 50, 1}, 1, 10, 1},   {{4, 4, 4}, 7, 100, 3}, // a start past the end wraps
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FluidTurnsThisFrame(c.work, c.first, c.budget), c.taken)
            << "first " << c.first << " budget " << c.budget << " of " << c.work.size();
    }
}

namespace {

// A 2D volume of 8 cells per side and 100 sweeps, which costs 10 * 10 * 503 = 50,300 units of work
// per step.
ECS::FluidVolumeComponent SmallVolume()
{
    ECS::FluidVolumeComponent volume;
    volume.dimension = 0;
    volume.gridSize = 8;
    volume.solverIterations = 100;
    return volume;
}

double DensitySum(const FluidGrid& grid)
{
    double sum = 0.0;
    for (const float value : grid.density) {
        sum += value;
    }
    return sum;
}

} // namespace

TEST(FluidBudgetTest, ManyVolumesTakeTurnsAndStepWithTheTimeTheyWaited)
{
    // 200 of these fill the budget exactly, so 50 of 250 wait each frame.
    const uint64_t each = FluidStepWork(8, false, 100);
    // The budget of 10,060,000 divided by 50,300 is exactly 200, so the 200th volume uses up the
    // last of it and must still be taken.
    ASSERT_EQ(kFluidFrameWork % each, 0u);
    const std::size_t perFrame = kFluidFrameWork / each;
    const std::size_t total = perFrame + 50;

    ECS::World world;
    std::vector<ECS::Entity> volumes;
    for (std::size_t i = 0; i < total; ++i) {
        volumes.push_back(world.CreateEntity());
        world.AddComponent(volumes.back(), SmallVolume());
    }
    // The index checks below need this order: the first frame steps volumes 0 to 199, the second
    // 200 to 249 and then 0 to 149.
    ASSERT_EQ(world.GetEntitiesWith<ECS::FluidVolumeComponent>(), volumes) << "storage order is creation order";
    FluidSystem fluids;
    Testing::LogCapture log;
    const float dt = 1.0f / 120.0f;

    fluids.Update(dt, world);
    std::size_t stepped = 0;
    for (std::size_t i = 0; i < total; ++i) {
        ASSERT_NE(fluids.FindVolume(volumes[i]), nullptr) << "every active volume has its grid";
        const bool moved = DensitySum(*fluids.FindVolume(volumes[i])) > 0.0;
        EXPECT_EQ(moved, i < perFrame) << "volume " << i;
        stepped += moved ? 1 : 0;
    }
    EXPECT_EQ(stepped, perFrame);

    // The next frame starts with those that waited; they step once with both frames' time.
    const FluidGrid firstOfLastTurn = *fluids.FindVolume(volumes[perFrame - 1]);
    fluids.Update(dt, world);
    // A lone volume has no one to wait for, so its single step of 2 * dt gives the state volume
    // 210 must reach. That is 1/60 s, below the 1/30 s limit on one step, so no time is cut off.
    ECS::World single;
    const ECS::Entity alone = single.CreateEntity();
    single.AddComponent(alone, SmallVolume());
    FluidSystem reference;
    reference.Update(2.0f * dt, single);
    EXPECT_EQ(fluids.FindVolume(volumes[perFrame + 10])->density, reference.FindVolume(alone)->density);
    EXPECT_EQ(fluids.FindVolume(volumes[perFrame + 10])->v, reference.FindVolume(alone)->v);
    EXPECT_EQ(fluids.FindVolume(volumes[perFrame - 1])->density, firstOfLastTurn.density)
        << "the end of the last turn waits now";
    EXPECT_NE(fluids.FindVolume(volumes[0])->density, reference.FindVolume(alone)->density)
        << "the first stepped on both frames";

    EXPECT_EQ(log.Count("FluidSystem: 50 of " + std::to_string(total) + " fluid volumes wait for their turn"), 1u)
        << "said once";
    EXPECT_EQ(log.Count("fluid volumes wait for their turn"), 1u);
}

// A grid fits when allocated - current + wanted stays within the budget: 8 - 6 + 8 = 10 fits, 8 -
// 6 + 9 = 11 does not. With ~0ull cells held, adding 1 would wrap to 0 and seem to fit, so the
// check must not overflow.
TEST(FluidBudgetTest, GridsGrowOnlyWhileAllGridsTogetherFitTheirCells)
{
    const struct {
        uint64_t allocated, current, wanted, budget;
        bool fits;
    } cases[] = {
        {0, 0, 10, 10, true}, {0, 0, 11, 10, false}, // a first grid up to the whole budget
        {6, 0, 4, 10, true},  {7, 0, 4, 10, false},  // the others' cells count
        {8, 6, 8, 10, true},                         // a grid's own cells are given back when it grows
        {8, 6, 9, 10, false}, {~0ull, 0, 1, 10, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Simulation::FluidGridFits(c.allocated, c.current, c.wanted, c.budget), c.fits)
            << c.allocated << " held, " << c.current << " to " << c.wanted << " of " << c.budget;
    }
    EXPECT_EQ(Simulation::kFluidGridCells, 64u * FluidGrid::CellsOf(FluidSystem::kMax3DCells, true));
}

TEST(FluidBudgetTest, VolumesPastTheCellBudgetStayIdleWithoutAGridAndOneWarningCountsThem)
{
    // Room for three 3D grids of 16 cells per axis.
    const uint64_t one = FluidGrid::CellsOf(16, true);
    ECS::World world;
    std::vector<ECS::Entity> volumes;
    for (int i = 0; i < 5; ++i) {
        ECS::FluidVolumeComponent volume = SmallVolume();
        volume.dimension = 1;
        volume.gridSize = 16;
        volumes.push_back(world.CreateEntity());
        world.AddComponent(volumes.back(), volume);
    }
    FluidSystem fluids(3 * one);
    Testing::LogCapture log;
    fluids.Update(1.0f / 60.0f, world);
    fluids.Update(1.0f / 60.0f, world);
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        EXPECT_EQ(fluids.FindVolume(volumes[i]) != nullptr, i < 3) << "volume " << i;
        EXPECT_EQ(world.GetComponent<ECS::FluidVolumeComponent>(volumes[i])->gridAllocated, i < 3);
    }
    EXPECT_GT(DensitySum(*fluids.FindVolume(volumes[2])), 0.0) << "the volumes with a grid step";
    EXPECT_EQ(log.Count("FluidSystem: 2 fluid volumes stay idle without a grid"), 1u) << "said once";

    // A grid that would grow past the budget keeps its size; one freed lets a waiting volume in.
    world.GetComponent<ECS::FluidVolumeComponent>(volumes[0])->gridSize = 32;
    world.DestroyEntity(volumes[1]);
    world.Update(0.0f);
    fluids.Update(1.0f / 60.0f, world);
    ASSERT_NE(fluids.FindVolume(volumes[0]), nullptr);
    EXPECT_EQ(fluids.FindVolume(volumes[0])->N, 16u);
    // Adding the two results asks for exactly one new grid without fixing which waiting volume
    // gets it.
    EXPECT_EQ((fluids.FindVolume(volumes[3]) != nullptr) + (fluids.FindVolume(volumes[4]) != nullptr), 1)
        << "the destroyed volume's cells went to one that waited";
    EXPECT_EQ(log.Count("stay idle without a grid"), 1u);
}
