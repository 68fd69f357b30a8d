/*
 * Checks the water surface from its plain grid up to the mesh it stores on an entity. SetParams
 * comes first in the tests that build a grid or mesh; BuildGrid then fills plain arrays, while
 * BuildMesh writes mesh and material components into a world. AdvanceTime only moves the clocks,
 * and the new time reaches the vertices through BuildMesh or Animate. Animate works on the mesh
 * that BuildMesh left behind and needs the grid size to be unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Simulation/Water3DSurface.h"

using namespace Orvek;
using Simulation::Water3DSurface;

namespace {

struct Grid {
    std::vector<Math::Vector3> positions;
    std::vector<Math::Vector2> uvs;
    std::vector<uint32_t> indices;
};

// Returns the grid alone, without a world or an entity. The surface can be local, as the arrays
// belong to the caller.
Grid BuildGrid(const ECS::Water3DComponent& settings)
{
    Water3DSurface surface;
    surface.SetParams(settings);
    Grid grid;
    surface.BuildGrid(grid.positions, grid.uvs, grid.indices);
    return grid;
}

} // namespace

TEST(Water3DSurface, GridSizesFollowWidthDepthAndTile)
{
    struct Row {
        const char* what;
        float width, depth, tile;
        size_t vertices, indices;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each side gets its length divided by the tile, truncated, but at least one cell. The grid
    // has (x + 1) * (z + 1) vertices and 6 indices per cell: 100 / 2 = 50 cells give 51 * 51 =
    // 2601 and 50 * 50 * 6 = 15000. More than 1024 cells on a side gives an empty grid, not a
    // smaller one. An infinite tile would divide to 0 and pass as one cell if it were not refused.
    const Row rows[] = {
        {"defaults: 50 x 50 cells", 100.0f, 100.0f, 2.0f, 2601, 15000},
        {"a tile larger than both sides: one cell", 1.0f, 1.5f, 2.0f, 4, 6},
        {"truncated, not rounded", 10.0f, 5.9f, 2.0f, 6 * 3, 5 * 2 * 6},
        {"exactly the cap", 2048.0f, 2.0f, 2.0f, 1025 * 2, 1024 * 6},
        {"one cell past the cap", 2050.0f, 2.0f, 2.0f, 0, 0},
        {"5000 wide with the 0.5 tile", 5000.0f, 5000.0f, 0.5f, 0, 0},
        {"a width that is no number", nan, 10.0f, 2.0f, 0, 0},
        {"an infinite tile", 10.0f, 10.0f, std::numeric_limits<float>::infinity(), 0, 0},
    };
    for (const Row& row : rows) {
        ECS::Water3DComponent settings;
        settings.width = row.width;
        settings.depth = row.depth;
        settings.tileSize = row.tile;
        const Grid grid = BuildGrid(settings);
        EXPECT_EQ(grid.positions.size(), row.vertices) << row.what;
        EXPECT_EQ(grid.uvs.size(), row.vertices) << row.what;
        EXPECT_EQ(grid.indices.size(), row.indices) << row.what;
        // CellsOf has to agree with the grid, so a caller can ask it beforehand whether anything
        // will be built.
        EXPECT_EQ(Water3DSurface::CellsOf(row.width, row.depth, row.tile).valid, row.vertices != 0) << row.what;
    }
}

TEST(Water3DSurface, TrianglesIndexTheGridRowByRow)
{
    ECS::Water3DComponent settings;
    settings.width = 4.0f;
    settings.depth = 2.0f;
    const Grid grid = BuildGrid(settings);
    ASSERT_EQ(grid.positions.size(), 6u); // 2 x 1 cells
    // A row has three vertices, so vertex 3 lies one row beyond vertex 0. The first cell is 0, 3,
    // 1 and 1, 3, 4, and the second is the same with 1 added.
    const std::vector<uint32_t> expected{0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5};
    EXPECT_EQ(grid.indices, expected);
    // The grid is centred on its origin: a width of 4 runs from x = -2 to 2, and a depth of 2 ends
    // at z = 1.
    EXPECT_FLOAT_EQ(grid.positions[0].x, -2.0f);
    EXPECT_FLOAT_EQ(grid.positions[5].x, 2.0f);
    EXPECT_FLOAT_EQ(grid.positions[5].z, 1.0f);
}

TEST(Water3DSurface, FlatStylesStayAtTheBaseHeightWithWaveNormals)
{
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    ECS::Water3DComponent settings;
    settings.width = 20.0f;
    settings.depth = 20.0f;
    settings.style = 0;
    settings.center = {1.0f, 3.0f, -2.0f};
    Water3DSurface surface;
    surface.SetParams(settings);
    surface.AdvanceTime(0.7f);
    surface.BuildMesh(&world, entity);
    const ECS::MeshComponent* mesh = world.GetComponent<ECS::MeshComponent>(entity);
    ASSERT_NE(mesh, nullptr);
    // 20 / 2 = 10 cells per side, so 11 * 11 vertices.
    ASSERT_EQ(mesh->vertices.size(), 121u);
    bool tilted = false;
    for (const ECS::Vertex& vertex : mesh->vertices) {
        EXPECT_EQ(vertex.position.y, 3.0f);
        // One normal off the vertical is enough to show that the waves shape the light although
        // the points stay flat.
        tilted = tilted || std::fabs(vertex.normal.y - 1.0f) > 1e-4f;
        EXPECT_NEAR(vertex.normal.x * vertex.normal.x + vertex.normal.y * vertex.normal.y +
                        vertex.normal.z * vertex.normal.z,
                    1.0f, 1e-4f);
    }
    EXPECT_TRUE(tilted);
    // Transparent at the border, opaque at the centre.
    EXPECT_EQ(mesh->vertices.front().color.w, 0.0f);
    // Index 60 is 5 * 11 + 5, the middle vertex of the middle row.
    EXPECT_EQ(mesh->vertices[60].color.w, 1.0f);
    const ECS::MaterialComponent* material = world.GetComponent<ECS::MaterialComponent>(entity);
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->doubleSided);
    EXPECT_FALSE(material->castShadows);
    EXPECT_FLOAT_EQ(material->opacity, 0.7f);

    // Style 2 moves the points by the waves.
    settings.style = 2;
    surface.SetParams(settings);
    surface.BuildMesh(&world, entity);
    const ECS::Vertex& wave = world.GetComponent<ECS::MeshComponent>(entity)->vertices[7];
    // No time passes between the build and this call, so WaveHeight sees the same wave time as the
    // mesh.
    EXPECT_FLOAT_EQ(wave.position.y, 3.0f + surface.WaveHeight(wave.position.x, wave.position.z));
}

TEST(Water3DSurface, TheScrollWrapsOncePastOne)
{
    Water3DSurface surface;
    // U gains about 0.02 a second, so 49 steps bring it to about 0.98. After 50 it stands right at
    // 1, where rounding decides whether it wraps, so the test looks again only after 51, at about
    // 0.02.
    for (int second = 0; second < 49; ++second) {
        surface.AdvanceTime(1.0f);
    }
    EXPECT_GT(surface.GetScrollU(), 0.9f);
    surface.AdvanceTime(1.0f);
    surface.AdvanceTime(1.0f);
    EXPECT_LT(surface.GetScrollU(), 0.05f);
    EXPECT_NEAR(surface.GetScrollV(), 0.51f, 1e-4f);
    // The wave time is not wrapped with the scroll and keeps the full sum.
    EXPECT_FLOAT_EQ(surface.GetWaveTime(), 51.0f);
}

TEST(Water3DSurface, AnimateMovesTheMeshUntilItsSizeChanges)
{
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    ECS::Water3DComponent settings;
    settings.width = 10.0f;
    settings.depth = 10.0f;
    Water3DSurface surface;
    surface.SetParams(settings);
    surface.BuildMesh(&world, entity);
    ECS::MeshComponent* mesh = world.GetComponent<ECS::MeshComponent>(entity);
    ASSERT_NE(mesh, nullptr);
    // Cleared by hand, so that only Animate can have set it when it is checked below.
    mesh->boundsDirty = false;
    const float before = mesh->vertices[8].position.y;
    const Math::Vector4 colour = mesh->vertices[8].color;

    surface.AdvanceTime(0.5f);
    surface.Animate(&world, entity);
    EXPECT_NE(mesh->vertices[8].position.y, before);
    EXPECT_EQ(mesh->vertices[8].color.w, colour.w);
    EXPECT_TRUE(mesh->boundsDirty);

    // Width 12 means 6 cells instead of 5, so the settings now ask for 7 * 6 = 42 vertices while
    // the mesh still has 36. Animate then leaves points and flag alone until the mesh is built
    // again.
    settings.width = 12.0f;
    surface.SetParams(settings);
    mesh->boundsDirty = false;
    const float moved = mesh->vertices[8].position.y;
    surface.AdvanceTime(0.5f);
    surface.Animate(&world, entity);
    EXPECT_EQ(mesh->vertices[8].position.y, moved);
    EXPECT_FALSE(mesh->boundsDirty);
}

TEST(Water3DSurface, NothingForANullWorldOrAnInvalidEntity)
{
    ECS::World world;
    Water3DSurface surface;
    surface.BuildMesh(nullptr, 1);
    // Entity 42 was never created in this world, and the call must not add components for it.
    surface.BuildMesh(&world, 42);
    surface.Animate(&world, 42);
    EXPECT_TRUE(world.GetEntitiesWith<ECS::MeshComponent>().empty());
}
