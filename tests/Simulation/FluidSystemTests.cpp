#include <gtest/gtest.h>

#include "Simulation/FluidSystem.h"

using namespace Orvek;
using Simulation::FluidGrid;

TEST(FluidSystem, GridsAreFoundByTheirEntityAndKeepTheirCellsWhenResized)
{
    Simulation::FluidSystem fluids;
    EXPECT_EQ(fluids.FindVolume(7), nullptr);
    FluidGrid& grid = fluids.ResizeVolume(7, 2, false);
    ASSERT_EQ(grid.density.size(), 16u);
    grid.density[5] = 3.0f;
    const FluidGrid& cube = fluids.ResizeVolume(7, 2, true);
    ASSERT_EQ(cube.density.size(), 64u);
    EXPECT_EQ(cube.density[5], 3.0f);
    EXPECT_EQ(cube.density[63], 0.0f);
    EXPECT_EQ(fluids.FindVolume(7), &cube);
    EXPECT_EQ(fluids.FindVolume(8), nullptr);
}
