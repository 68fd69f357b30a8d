/*
 * Checks how a 2D fluid grid wears down or builds up the terrain on the same entity, and how the
 * terrain's slope pushes the fluid in return. The fixture sets the fluid's fields by hand and
 * never calls FluidSystem::Update, so the erosion system alone can change flow or heights. Tests
 * call Make first, then adjust the settings or the stored terrain, run the erosion and read the
 * heights and the dirty flag back through Terrain().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "Simulation/FluidErosionSystem.h"
#include "Simulation/FluidSystem.h"
#include "Support/LogCapture.h"

using namespace Orvek;
using Simulation::FluidErosionSystem;
using Simulation::FluidGrid;

namespace {

/// One entity with a fluid volume, a terrain and a hand-made grid of n cells per side.
class FluidErosionTest : public testing::Test {
protected:
    // Each call adds a new entity and points the fixture at it; entities from earlier calls stay
    // in the world. The terrain starts flat and with dirty cleared, so a set flag afterwards comes
    // from the erosion. Erosion is switched on here, so a test that wants it off must do so after
    // this call.
    FluidGrid& Make(uint32_t n, uint32_t terrainSide, float height)
    {
        entity = world.CreateEntity();
        world.AddComponent(entity, ECS::FluidVolumeComponent{});
        ECS::TerrainComponent terrain;
        terrain.gridWidth = terrainSide;
        terrain.gridHeight = terrainSide;
        terrain.heightmap.assign(static_cast<std::size_t>(terrainSide) * terrainSide, height);
        terrain.dirty = false;
        world.AddComponent(entity, terrain);
        erosion.Settings().enabled = true;
        return fluids.ResizeVolume(entity, n, false);
    }

    // Reads the component stored in the world, so Make must have run. Changes to the local terrain
    // inside Make would no longer count once it has been added.
    ECS::TerrainComponent& Terrain() { return *world.GetComponent<ECS::TerrainComponent>(entity); }

    // Keeps the size of the fields and sets border cells as well. It leaves w alone, which is
    // enough for 2D grids.
    static void Fill(FluidGrid& grid, float density, float u, float v)
    {
        grid.density.assign(grid.density.size(), density);
        grid.u.assign(grid.u.size(), u);
        grid.v.assign(grid.v.size(), v);
    }

    ECS::World world;
    Simulation::FluidSystem fluids;
    FluidErosionSystem erosion;
    ECS::Entity entity = ECS::kNullEntity;
};

} // namespace

TEST_F(FluidErosionTest, IsOffUntilSwitchedOnAndSkipsFlatlessGrids)
{
    FluidGrid& grid = Make(8, 8, 1.0f);
    Fill(grid, 5.0f, 3.0f, 0.0f);
    // Make has just switched erosion on. The fill is dense and moving, so the heights could change
    // if the switch were ignored.
    erosion.Settings().enabled = false;
    erosion.Update(1.0f, world, fluids);
    EXPECT_EQ(Terrain().heightmap, std::vector<float>(64, 1.0f));
    EXPECT_FALSE(Terrain().dirty);
    EXPECT_FALSE(FluidErosionSystem{}.Settings().enabled) << "off by default";

    erosion.Settings().enabled = true;
    // The same entity's grid is turned into a 3D one, so only the kind of grid differs from what
    // erosion accepts.
    FluidGrid& cube = fluids.ResizeVolume(entity, 8, true);
    cube.density.assign(cube.density.size(), 5.0f);
    cube.u.assign(cube.u.size(), 3.0f);
    erosion.Update(1.0f, world, fluids);
    EXPECT_EQ(Terrain().heightmap, std::vector<float>(64, 1.0f)) << "3D volumes are left alone";

    erosion.Update(0.0f, world, fluids);
    world.GetComponent<ECS::FluidVolumeComponent>(entity)->isActive = false;
    Fill(fluids.ResizeVolume(entity, 8, false), 5.0f, 3.0f, 0.0f);
    erosion.Update(1.0f, world, fluids);
    EXPECT_EQ(Terrain().heightmap, std::vector<float>(64, 1.0f)) << "an inactive volume";
}

// One second passes in each case, so the limit allows a change of 0.5. Wearing down from 0.1 would
// give -0.4 and stops at 0; a deposit on 19.9 would give 20.4 and stops at 20. Settling raises the
// ground by 0.25 in the normal mode and by the full 0.5 in deposit-only mode.
TEST_F(FluidErosionTest, HeightsStayBetweenZeroAndTheTerrainsTop)
{
    struct Case {
        const char* name;
        float height, density, speed;
        bool depositOnly;
        float expected;
    };
    // maxChange 0.5 per second bounds every change; the terrain's top is 20.
    const Case cases[] = {
        {"fast flow wears down, not below 0", 0.1f, 0.0f, 100.0f, false, 0.0f},
        {"fast flow wears down by its limit", 5.0f, 0.0f, 100.0f, false, 4.5f},
        {"slow dense flow settles", 5.0f, 100.0f, 0.0f, false, 5.25f},
        {"deposits stop at the top", 19.9f, 100.0f, 0.0f, true, 20.0f},
        {"deposit-only never erodes", 5.0f, 100.0f, 100.0f, true, 5.5f},
        {"thin still fluid does nothing", 5.0f, 0.005f, 0.0f, false, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FluidGrid& grid = Make(8, 8, c.height);
        Fill(grid, c.density, c.speed, 0.0f);
        // The erosion system is shared by all passes of the loop, so the mode is written for each
        // case and none inherits it from the one before.
        erosion.Settings().depositOnly = c.depositOnly;
        erosion.Settings().slopeFlow = false;
        erosion.Update(1.0f, world, fluids);
        for (const float h : Terrain().heightmap) {
            ASSERT_FLOAT_EQ(h, c.expected);
        }
        // The flag must be set only by a real change, so the case that leaves the heights at 5
        // also has to leave it clear.
        EXPECT_EQ(Terrain().dirty, c.expected != c.height);
    }
}

TEST_F(FluidErosionTest, AMapOfTheWrongLengthIsSampledButNeverWritten)
{
    FluidGrid& grid = Make(8, 8, 0.0f);
    // An 8 x 8 terrain needs 64 heights, so this map is one short. Sampling can still read it, and
    // the ramp gives a slope along x and none along y.
    std::vector<float> ramp(63);
    for (std::size_t p = 0; p < ramp.size(); ++p) {
        ramp[p] = static_cast<float>(p % 8); // rising along x
    }
    Terrain().heightmap = ramp;
    Fill(grid, 10.0f, 0.0f, 0.0f);
    erosion.Update(0.1f, world, fluids);
    EXPECT_EQ(Terrain().heightmap, ramp);
    EXPECT_FALSE(Terrain().dirty);
    // The grid's rows are 8 + 2 = 10 cells long, so this is cell (4, 4), well away from the
    // borders and from the missing last height.
    const std::size_t middle = 4 + 10 * 4;
    EXPECT_LT(grid.u[middle], 0.0f) << "pushed down the slope, towards -x";
    EXPECT_NEAR(grid.v[middle], 0.0f, 1e-6f);

    Terrain().heightmap.clear();
    Terrain().dirty = false;
    erosion.Update(0.1f, world, fluids);
    EXPECT_EQ(Terrain().heightmap.size(), 64u) << "an empty map is made flat";
    // Four weights for each of the 64 points; the first is 1 and the second 0, and index 4 begins
    // the next point.
    ASSERT_EQ(Terrain().splatmap.size(), 256u);
    EXPECT_EQ(Terrain().splatmap[0], 1.0f);
    EXPECT_EQ(Terrain().splatmap[1], 0.0f);
    EXPECT_EQ(Terrain().splatmap[4], 1.0f);
    EXPECT_TRUE(Terrain().dirty);
}

// 32 fluid cells per side lie over 64 terrain cells, so 32 * 32 = 1024 of the 4096 heights may
// change. The outermost fluid cells reach the outermost columns 0 and 63, which puts the cells
// between them about two columns apart.
TEST_F(FluidErosionTest, EachFluidCellChangesItsOwnTerrainCell)
{
    FluidGrid& grid = Make(32, 64, 10.0f);
    Fill(grid, 0.0f, 1.0f, 0.0f);
    erosion.Settings().slopeFlow = false;
    erosion.Update(1.0f, world, fluids);
    std::vector<int> changedInColumn(64, 0);
    std::vector<int> changedInRow(64, 0);
    int changed = 0;
    for (std::size_t y = 0; y < 64; ++y) {
        for (std::size_t x = 0; x < 64; ++x) {
            if (Terrain().heightmap[x + 64 * y] != 10.0f) {
                ++changedInColumn[x];
                ++changedInRow[y];
                ++changed;
            }
        }
    }
    EXPECT_EQ(changed, 32 * 32);
    int columns = 0;
    for (std::size_t x = 0; x < 64; ++x) {
        columns += changedInColumn[x] > 0;
        // A column is touched in 32 rows or in none, which shows that the choice of column does
        // not depend on the row.
        EXPECT_TRUE(changedInColumn[x] == 0 || changedInColumn[x] == 32) << x;
    }
    EXPECT_EQ(columns, 32) << "every second column, give or take";
    EXPECT_EQ(changedInColumn[0], 32);
    EXPECT_EQ(changedInColumn[1], 0);
    EXPECT_EQ(changedInColumn[63], 32);
    EXPECT_EQ(changedInRow[1], 0);
}

// The ramp would push the fluid if its cell size were usable. Starting from zero velocity, the
// comparisons with exactly 0 catch a push as well as a NaN, while the deposit must go on
// regardless.
TEST_F(FluidErosionTest, ATerrainWithoutCellSizeGivesNoSlopeFlow)
{
    for (const float cellSize : {0.0f, -1.0f, INFINITY, NAN}) {
        SCOPED_TRACE(cellSize);
        FluidGrid& grid = Make(8, 8, 0.0f);
        for (std::size_t p = 0; p < 64; ++p) {
            Terrain().heightmap[p] = static_cast<float>(p % 8);
        }
        Terrain().cellSize = cellSize;
        Fill(grid, 10.0f, 0.0f, 0.0f);
        erosion.Update(0.1f, world, fluids);
        for (std::size_t q = 0; q < grid.u.size(); ++q) {
            ASSERT_EQ(grid.u[q], 0.0f);
            ASSERT_EQ(grid.v[q], 0.0f);
        }
        EXPECT_TRUE(Terrain().dirty) << "still deposits";
    }
}

// The point (0.5, 0.5) is the mean of all four heights, 24 / 4 = 6. Coordinates outside are held
// to the edge, so (5, -3) reads (1, 0) and gives 4, and a NaN x counts as 0, so (NaN, 1) gives 8.
TEST(FluidErosion, HeightsAreSampledBilinearlyInsideTheMap)
{
    ECS::TerrainComponent terrain;
    terrain.gridWidth = 2;
    terrain.gridHeight = 2;
    terrain.heightmap = {0.0f, 4.0f, 8.0f, 12.0f};
    EXPECT_FLOAT_EQ(FluidErosionSystem::SampleHeight(terrain, 0.5f, 0.5f), 6.0f);
    EXPECT_FLOAT_EQ(FluidErosionSystem::SampleHeight(terrain, 5.0f, -3.0f), 4.0f);
    EXPECT_FLOAT_EQ(FluidErosionSystem::SampleHeight(terrain, NAN, 1.0f), 8.0f);
    // Drops the height at (1, 1) while the terrain still claims 2 x 2 points; the missing height
    // reads as 0.
    terrain.heightmap.resize(3);
    EXPECT_FLOAT_EQ(FluidErosionSystem::SampleHeight(terrain, 1.0f, 1.0f), 0.0f) << "past the map's end";
    terrain.gridWidth = 0;
    EXPECT_EQ(FluidErosionSystem::SampleHeight(terrain, 0.0f, 0.0f), 0.0f);
}

// An empty map is normally filled in, but a side of 4097 is refused, so heights, splatmap and flag
// must stay as they were. The second update meets the same terrain and must not log again.
TEST_F(FluidErosionTest, ATerrainPastTheGridBoundGetsNoFlatMap)
{
    FluidGrid& grid = Make(8, 8, 1.0f);
    Fill(grid, 5.0f, 3.0f, 0.0f);
    ECS::TerrainComponent& terrain = Terrain();
    terrain.gridWidth = 4097;
    terrain.gridHeight = 3;
    terrain.heightmap.clear();
    Testing::LogCapture log;
    erosion.Update(1.0f, world, fluids);
    erosion.Update(1.0f, world, fluids);
    EXPECT_TRUE(Terrain().heightmap.empty());
    EXPECT_TRUE(Terrain().splatmap.empty());
    EXPECT_FALSE(Terrain().dirty);
    EXPECT_EQ(log.Count("Terrain of 4097 x 3 grid points refused"), 1u) << "told once";
}
