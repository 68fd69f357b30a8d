/*
 * Checks how the density grids of fluid volumes become the list of cells to draw. Each test puts
 * volumes into a World, gives them hand-made grids through a fake lookup, and runs the gathering
 * and building steps together. The expected positions, sizes, colours and opacities are worked out
 * by hand. Further tests cover the limit on the number of cells and the volumes that must yield
 * none.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unordered_map>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "Effects/EffectSources.h"
#include "Effects/FluidCellInstances.h"
#include "Simulation/FluidSystem.h"

using namespace Orvek;
using ECS::Entity;
using Effects::FluidCellInstance;
using Simulation::FluidGrid;

namespace {

/// Grids by entity, found as the fluid simulation would find them.
struct FakeVolumes {
    std::unordered_map<Entity, FluidGrid> grids;

    // The returned function holds this, so the FakeVolumes must outlive it. An entity without a
    // grid gives null, which is how the "no grid" case is made.
    Effects::FluidVolumeLookup Lookup() const
    {
        return [this](Entity entity) -> const FluidGrid* {
            const auto found = grids.find(entity);
            return found == grids.end() ? nullptr : &found->second;
        };
    }
};

FluidGrid Grid(uint32_t n, bool is3D, float density = 0.0f)
{
    FluidGrid grid;
    grid.N = n;
    grid.is3D = is3D;
    // N and is3D must be set before CellCount is asked. The count includes the border, so a flat
    // grid with N of 2 has 4 x 4 entries, and the border gets the density too.
    grid.density.assign(grid.CellCount(), density);
    return grid;
}

Entity AddVolume(ECS::World& world, const ECS::FluidVolumeComponent& volume, Math::Vector3 position = {})
{
    const Entity entity = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = position;
    world.AddComponent(entity, transform);
    world.AddComponent(entity, volume);
    return entity;
}

// Gathers the sources from the World first, then builds at most 16384 cells from them.
std::vector<FluidCellInstance> Build(ECS::World& world, const FakeVolumes& volumes, bool* truncated = nullptr)
{
    std::vector<FluidCellInstance> out(3); // stale entries must go
    Effects::EffectSources sources;
    Effects::GatherEffectSources(world, sources);
    const bool cut = Effects::BuildFluidCellInstances(sources.fluids, volumes.Lookup(), 16384, out);
    if (truncated != nullptr) {
        *truncated = cut;
    }
    return out;
}

} // namespace

TEST(FluidCellInstances, DenseCellsCarryTheFluidColourAndOpacityWeightedByTheirDensity)
{
    ECS::World world;
    ECS::FluidVolumeComponent volume;
    volume.halfExtents = {2.0f, 1.0f, 7.0f}; // flat: z is not used
    volume.fluidColor = {0.2f, 0.4f, 0.8f};
    volume.opacity = 0.5f;
    volume.densityThreshold = 0.25f;
    const Entity entity = AddVolume(world, volume, {10.0f, 20.0f, 30.0f});
    FakeVolumes volumes;
    FluidGrid grid = Grid(2, false);
    // Row i, column j at j + 4 i; the border (row and column 0 and 3) is never drawn.
    grid.density[1 + 4 * 1] = 0.25f;   // exactly at the threshold: drawn
    grid.density[2 + 4 * 1] = 0.2499f; // below: skipped
    grid.density[1 + 4 * 2] = 2.0f;    // weight 1
    // NaN compares false with everything, so a test that only skips densities below the threshold
    // would let this cell through.
    grid.density[2 + 4 * 2] = std::numeric_limits<float>::quiet_NaN();
    grid.density[0] = 5.0f; // border
    volumes.grids[entity] = grid;

    const std::vector<FluidCellInstance> cells = Build(world, volumes);
    ASSERT_EQ(cells.size(), 2u);
    // Cells of 2 x 1 units: size is the smaller step; centres from the box's low corner.
    EXPECT_FLOAT_EQ(cells[0].position[0], 10.0f - 2.0f + 1.0f);
    EXPECT_FLOAT_EQ(cells[0].position[1], 20.0f - 1.0f + 0.5f);
    EXPECT_FLOAT_EQ(cells[0].position[2], 30.0f);
    EXPECT_FLOAT_EQ(cells[0].cellSize, 1.0f);
    EXPECT_FLOAT_EQ(cells[0].color[0], 0.25f * 0.2f);
    EXPECT_FLOAT_EQ(cells[0].color[1], 0.25f * 0.4f);
    EXPECT_FLOAT_EQ(cells[0].color[2], 0.25f * 0.8f);
    EXPECT_FLOAT_EQ(cells[0].opacity, 0.25f * 0.5f);
    // Column 1, row 2: x is 10 - 2 + 1 and y is 20 - 1 + 1.5. The density of 2 is capped at weight
    // 1, so colour and opacity are the volume's own values and not double.
    EXPECT_FLOAT_EQ(cells[1].position[0], 9.0f);
    EXPECT_FLOAT_EQ(cells[1].position[1], 20.5f);
    EXPECT_FLOAT_EQ(cells[1].color[2], 0.8f);
    EXPECT_FLOAT_EQ(cells[1].opacity, 0.5f);
}

TEST(FluidCellInstances, ThreeDimensionalCellsStepThroughTheLayersAtTheSmallestStep)
{
    ECS::World world;
    ECS::FluidVolumeComponent volume;
    volume.halfExtents = {2.0f, 2.0f, 0.5f};
    const Entity entity = AddVolume(world, volume);
    FakeVolumes volumes;
    FluidGrid grid = Grid(2, true);
    // The index is column + 4 * (row + 4 * layer), here 2 + 4 * 9 = 38.
    grid.density[2 + 4 * (1 + 4 * 2)] = 1.0f; // column 2, row 1, layer 2
    volumes.grids[entity] = grid;
    const std::vector<FluidCellInstance> cells = Build(world, volumes);
    ASSERT_EQ(cells.size(), 1u);
    // The steps are 4 / 2, 4 / 2 and 1 / 2, and centres lie half a step in: x is -2 + 1.5 * 2, y
    // is -2 + 0.5 * 2 and z is -0.5 + 1.5 * 0.5.
    EXPECT_FLOAT_EQ(cells[0].position[0], 1.0f);
    EXPECT_FLOAT_EQ(cells[0].position[1], -1.0f);
    EXPECT_FLOAT_EQ(cells[0].position[2], 0.25f);
    EXPECT_FLOAT_EQ(cells[0].cellSize, 0.5f);
}

TEST(FluidCellInstances, AFlatGridOfSixtyFourGivesItsCellsAndAThreeDimensionalOneFillsTheLimit)
{
    ECS::World world;
    FakeVolumes volumes;
    volumes.grids[AddVolume(world, {})] = Grid(64, false, 1.0f);
    // Starts as true, so the check below proves that the build reported false.
    bool truncated = true;
    EXPECT_EQ(Build(world, volumes, &truncated).size(), 4096u);
    EXPECT_FALSE(truncated);

    ECS::FluidVolumeComponent cube;
    cube.dimension = 1;
    // The flat volume is still in the World, so 4096 + 32768 cells compete for the limit. It
    // covers all volumes together; 16384 for each would give 20480.
    volumes.grids[AddVolume(world, cube)] = Grid(32, true, 1.0f); // 32,768 dense cells
    const std::vector<FluidCellInstance> cells = Build(world, volumes, &truncated);
    EXPECT_EQ(cells.size(), 16384u);
    EXPECT_TRUE(truncated);
}

TEST(FluidCellInstances, VolumesThatCannotShowDrawNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The defaults describe a volume that is drawn, and each row after the first spoils one thing.
    struct Case {
        const char* what;
        Math::Vector3 halfExtents{5.0f, 5.0f, 5.0f};
        uint32_t n = 4;
        bool is3D = false;
        bool active = true, rendered = true, transform = true, visible = true, grid = true, shortGrid = false;
    };
    std::vector<Case> cases(12);
    cases[0].what = "drawn";
    cases[1] = {"zero half extents", {0.0f, 0.0f, 0.0f}};
    cases[2] = {"negative width", {-1.0f, 5.0f, 5.0f}};
    cases[3] = {"NaN height", {5.0f, nan, 5.0f}};
    // Needs a 3D grid, because a flat one ignores z.
    cases[4] = {"no depth in 3D", {5.0f, 5.0f, 0.0f}, 4, true};
    cases[5] = {"N 0", {5.0f, 5.0f, 5.0f}, 0};
    cases[6].what = "inactive", cases[6].active = false;
    cases[7].what = "not rendered", cases[7].rendered = false;
    cases[8].what = "no transform", cases[8].transform = false;
    cases[9].what = "hidden", cases[9].visible = false;
    cases[10].what = "no grid", cases[10].grid = false;
    cases[11].what = "grid shorter than its size", cases[11].shortGrid = true;
    for (const Case& c : cases) {
        ECS::World world;
        const Entity entity = world.CreateEntity();
        if (c.transform) {
            ECS::TransformComponent transform;
            transform.visible = c.visible;
            world.AddComponent(entity, transform);
        }
        ECS::FluidVolumeComponent volume;
        volume.halfExtents = c.halfExtents;
        volume.isActive = c.active;
        volume.renderEnabled = c.rendered;
        world.AddComponent(entity, volume);
        FakeVolumes volumes;
        if (c.grid) {
            FluidGrid grid = Grid(c.n, c.is3D, 1.0f);
            if (c.shortGrid) {
                // One entry short is enough to rule out the whole volume, not just the cells past
                // the end.
                grid.density.resize(grid.density.size() - 1);
            }
            volumes.grids[entity] = grid;
        }
        // Compares pointers, not text: only the first row holds that literal. Its flat grid with N
        // of 4 gives 4 x 4 = 16 cells, as the border is left out.
        const size_t expected = c.what == cases[0].what ? 16u : 0u;
        EXPECT_EQ(Build(world, volumes).size(), expected) << c.what;
    }
}
