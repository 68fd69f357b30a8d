/*
 * The tests build spheres, sprite quads, 2D strips, terrains and tilemaps and check their vertex
 * and index counts, chosen vertices, winding and tangents. A table pairs each builder call with
 * its expected counts and an optional closer check, and one loop runs the same general checks over
 * all rows. Separate tests cover what the table cannot show: memory reserved for sparse or refused
 * grids, and tangents where the texture coordinates give no direction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Systems/SceneDraw/PrimitiveMeshes.h"
#include "Support/LogCapture.h"

using namespace Orvek;
using ECS::MeshComponent;
using Math::Vector3;

namespace {

/// Every triangle's geometric normal points along its vertices' stored normal (front faces look out).
bool WindsTowardNormals(const MeshComponent& mesh)
{
    // Adding 2 on the left avoids subtracting from an unsigned size, which would wrap for an empty
    // list. A mesh without triangles therefore passes.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const ECS::Vertex& a = mesh.vertices[mesh.indices[i]];
        const ECS::Vertex& b = mesh.vertices[mesh.indices[i + 1]];
        const ECS::Vertex& c = mesh.vertices[mesh.indices[i + 2]];
        const Vector3 face = Math::Cross(b.position - a.position, c.position - a.position);
        if (face.LengthSquared() < 1e-12f) {
            continue; // the sphere's pole triangles are degenerate
        }
        // Only the sign matters, so neither the face normal nor the sum of the three stored
        // normals is normalised.
        if (face.Dot(a.normal + b.normal + c.normal) <= 0.0f) {
            return false;
        }
    }
    return true;
}

// One row of the table. The check may be null, which leaves the function empty; the loop tests for
// that before calling it.
struct BuilderCase {
    const char* name;
    std::function<MeshComponent()> build;
    size_t vertices;
    size_t indices;
    std::function<void(const MeshComponent&)> check;
};

// A scale of 2 makes the texture coordinate differ from the point's number, so a builder that
// ignored the scale would fail.
ECS::Terrain2DComponent Strip(std::vector<Math::Vector2> points)
{
    ECS::Terrain2DComponent strip;
    strip.controlPoints = std::move(points);
    strip.uvScale = 2.0f;
    return strip;
}

// Sizes count grid points, not cells: 2 x 2 points make one quad, and 1 x 3 points make three
// vertices without triangles. In that narrow grid the width less one is 0, so a plain division for
// u would give NaN.
ECS::TerrainComponent Grid(uint32_t w, uint32_t d)
{
    ECS::TerrainComponent terrain;
    terrain.gridWidth = w;
    terrain.gridHeight = d;
    return terrain;
}

// The list may be shorter than w * h; cells beyond its end count as empty. A tileset of 0 columns
// gives an empty mesh, since a tile's column and row cannot be worked out from it.
ECS::TilemapComponent Tiles(uint32_t w, uint32_t h, std::vector<int32_t> tiles, uint32_t cols = 4)
{
    ECS::TilemapComponent map;
    map.width = w;
    map.height = h;
    map.tiles = std::move(tiles);
    map.tilesetColumns = cols;
    return map;
}

const BuilderCase kCases[] = {
    {"default sphere",
     [] {
         MeshComponent m;
         // One more column and row of vertices than cells, as the seam needs both u = 0 and u = 1:
         // 33 * 17 = 561 vertices.
         Renderer::BuildUVSphere(m, 0.5f, 32, 16);
         return m;
     },
     561, 3072,
     [](const MeshComponent& m) {
         EXPECT_NEAR(m.vertices.front().position.y, 0.5f, 1e-6f);
         EXPECT_EQ(m.vertices.front().uv.x, 0.0f);
         EXPECT_NEAR(m.vertices.back().position.y, -0.5f, 1e-6f);
         EXPECT_EQ(m.vertices.back().uv.x, 1.0f);
         EXPECT_EQ(m.vertices.back().uv.y, 1.0f);
     }},
    {"quad pivot centre",
     [] { return Renderer::MeshPrimitives::CreateSpriteQuad(2, 1, 0.5f, 0.5f, 0, 0, 1, 1, false, false); }, 4, 6,
     [](const MeshComponent& m) {
         // A pivot of 0.5 centres the quad, so a width of 2 runs from -1 to 1 and a height of 1
         // from -0.5 to 0.5.
         EXPECT_EQ(m.vertices[0].position.x, -1.0f);
         EXPECT_EQ(m.vertices[0].position.y, -0.5f);
         EXPECT_EQ(m.vertices[2].position.x, 1.0f);
         EXPECT_EQ(m.vertices[2].position.y, 0.5f);
         EXPECT_EQ(m.vertices[2].uv.y, 0.0f); // upright: the image's first row along the top edge
         EXPECT_EQ(m.vertices[0].uv.y, 1.0f);
     }},
    {"quad flipped",
     [] { return Renderer::MeshPrimitives::CreateSpriteQuad(1, 1, 0, 0, 0.25f, 0, 0.75f, 1, true, true); }, 4, 6,
     [](const MeshComponent& m) {
         EXPECT_EQ(m.vertices[0].uv.x, 0.75f); // left edge carries uMax
         EXPECT_EQ(m.vertices[1].uv.x, 0.25f);
         EXPECT_EQ(m.vertices[0].uv.y, 0.0f); // flipped: the bottom edge carries vMin
         EXPECT_EQ(m.vertices[2].uv.y, 1.0f);
         EXPECT_EQ(m.vertices[0].position.x, 0.0f); // pivot 0 puts the corner at the origin
     }},
    {"strip of 3 points",
     [] {
         // Each stretch between two points has four vertices of its own: 2 stretches give 8
         // vertices and 12 indices.
         return Renderer::MeshPrimitives::CreateTerrain2DMesh(Strip({{0, 0}, {1, 1}, {2, 0}}));
     },
     8, 12,
     [](const MeshComponent& m) {
         // Vertices 4 and 5 start the second stretch, from point 1 to point 2: 1 * 2 = 2 and 2 * 2
         // = 4.
         EXPECT_EQ(m.vertices[4].uv.x, 2.0f);
         EXPECT_EQ(m.vertices[5].uv.x, 4.0f);
         EXPECT_EQ(m.vertices[2].position.y, 1.0f - 5.0f);
         EXPECT_NEAR(m.vertices[0].tangent.w, 1.0f, 0.0f);
     }},
    {"strip of 1 point",
     [] {
         // A single point has no stretch to the next, so the mesh stays empty.
         return Renderer::MeshPrimitives::CreateTerrain2DMesh(Strip({{0, 0}}));
     },
     0, 0, nullptr},
    {"terrain 2 x 2", [] { return Renderer::MeshPrimitives::CreateTerrainMesh(Grid(2, 2)); }, 4, 6,
     [](const MeshComponent& m) {
         EXPECT_EQ(m.vertices[0].position.x, -0.5f);
         EXPECT_EQ(m.vertices[3].position.z, 0.5f);
         EXPECT_EQ(m.vertices[1].normal.y, 1.0f);
         // The order 0, 2, 1 goes along z before x, which turns the face up towards +Y.
         EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 2, 1, 1, 2, 3}));
         EXPECT_EQ(m.vertices[0].color.x, 1.0f); // no splat map: white
     }},
    {"terrain 1 x 3", [] { return Renderer::MeshPrimitives::CreateTerrainMesh(Grid(1, 3)); }, 3, 0,
     [](const MeshComponent& m) { EXPECT_FALSE(std::isnan(m.vertices[1].uv.x)); }},
    {"terrain 0 x 0", [] { return Renderer::MeshPrimitives::CreateTerrainMesh(Grid(0, 0)); }, 0, 0, nullptr},
    {"tile 5 of 4 columns", [] { return Renderer::MeshPrimitives::CreateTilemapMesh(Tiles(1, 1, {5})); }, 4, 6,
     [](const MeshComponent& m) {
         // Tile 5 in 4 columns is column 5 % 4 = 1 and row 5 / 4 = 1, so u runs from 1/4 to 2/4.
         EXPECT_EQ(m.vertices[0].uv.x, 0.25f); // bottom left
         EXPECT_EQ(m.vertices[0].uv.y, 1.0f);
         EXPECT_EQ(m.vertices[2].uv.x, 0.5f); // top right: the tile's first image row
         EXPECT_EQ(m.vertices[2].uv.y, 0.5f);
     }},
    {"tiles all empty",
     [] {
         return Renderer::MeshPrimitives::CreateTilemapMesh(Tiles(2, 2, {-1, -1, -1, -1}));
     },
     0, 0, nullptr},
    {"tiles shorter than the grid",
     [] {
         // Nine cells but three entries. Tiles 0 and 2 are drawn, so the second quad starts at
         // vertex 4 with x = 2.
         return Renderer::MeshPrimitives::CreateTilemapMesh(Tiles(3, 3, {0, -1, 2}));
     },
     8, 12, [](const MeshComponent& m) { EXPECT_EQ(m.vertices[4].position.x, 2.0f); }},
    {"tiles with 0 columns", [] { return Renderer::MeshPrimitives::CreateTilemapMesh(Tiles(1, 1, {0}, 0)); }, 0, 0,
     nullptr},
};

} // namespace

TEST(PrimitiveMeshes, BuildersGiveTheExpectedGeometryAndFaceTheirNormals)
{
    for (const BuilderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const MeshComponent mesh = c.build();
        ASSERT_EQ(mesh.vertices.size(), c.vertices);
        ASSERT_EQ(mesh.indices.size(), c.indices);
        for (uint32_t index : mesh.indices) {
            // Has to hold before the winding check, which reads the vertices through these indices
            // without testing them.
            ASSERT_LT(index, mesh.vertices.size());
        }
        EXPECT_TRUE(WindsTowardNormals(mesh));
        if (c.check) {
            c.check(mesh);
        }
    }
}

// Over 16 million cells with two tiles in them. The capacities are checked as well as the size,
// because reserving space for the full grid would waste memory without changing the result.
TEST(PrimitiveMeshes, SparseHugeTilemapHoldsOnlyItsTiles)
{
    ECS::TilemapComponent map = Tiles(4096, 4096, std::vector<int32_t>(4096u * 4096u, -1));
    map.tiles[17] = 3;
    // The first cell of row 4000; as the second tile found it owns vertices 4 to 7, hence the y
    // checked below.
    map.tiles[4096u * 4000u] = 1;
    const MeshComponent mesh = Renderer::MeshPrimitives::CreateTilemapMesh(map);
    EXPECT_EQ(mesh.vertices.size(), 8u);
    EXPECT_LE(mesh.vertices.capacity(), 8u);
    EXPECT_LE(mesh.indices.capacity(), 12u);
    EXPECT_EQ(mesh.vertices[4].position.y, 4000.0f);
}

// The bound is 4096 points on either side, tested for each side alone. It cannot be a bound on the
// product: 65536 * 65536 is 2^32, which wraps to 0 in 32 bits.
TEST(PrimitiveMeshes, TerrainsPastTheGridBoundAreRefusedBeforeAnyAllocation)
{
    const struct {
        uint32_t w, d;
        const char* size;
    } cases[] = {{4097, 1, "4097 x 1"}, {1, 4097, "1 x 4097"}, {5000, 2, "5000 x 2"}, {65536, 65536, "65536 x 65536"}};
    for (const auto& c : cases) {
        Testing::LogCapture log;
        const MeshComponent mesh = Renderer::MeshPrimitives::CreateTerrainMesh(Grid(c.w, c.d));
        // Capacity and not size: a mesh filled and then cleared would be empty too, but would have
        // allocated.
        EXPECT_EQ(mesh.vertices.capacity(), 0u) << c.size;
        EXPECT_EQ(mesh.indices.capacity(), 0u) << c.size;
        EXPECT_EQ(log.Count(std::string("Terrain of ") + c.size + " grid points refused"), 1u) << c.size;
    }
    // The bound itself is a terrain like any other.
    Testing::LogCapture log;
    EXPECT_EQ(Renderer::MeshPrimitives::CreateTerrainMesh(Grid(4096, 2)).vertices.size(), 8192u);
    EXPECT_EQ(log.Count("refused"), 0u);
}

// When the texture coordinates give no direction, the tangent is the X axis, or the Y axis when
// the normal itself lies along X, where X could not be perpendicular to it.
TEST(PrimitiveMeshes, TangentsFallBackToAnAxisAcrossTheNormal)
{
    struct Case {
        Vector3 normal;
        Math::Vector4 expected;
    };
    for (const Case& c : {Case{{0, 0, 1}, {1, 0, 0, 1}}, Case{{1, 0, 0}, {0, 1, 0, 1}}}) {
        MeshComponent mesh;
        mesh.vertices.resize(3);
        for (size_t i = 0; i < 3; ++i) {
            // The points (0, 0), (1, 1) and (2, 4) form a real triangle, so only the texture
            // coordinates are degenerate: 1 * 2 - 1 * 2 = 0, a determinant that cannot be divided
            // by.
            mesh.vertices[i].position = {static_cast<float>(i), static_cast<float>(i * i), 0.0f};
            mesh.vertices[i].normal = c.normal;
            mesh.vertices[i].uv = {static_cast<float>(i), static_cast<float>(i)}; // collinear: no gradient
        }
        mesh.indices = {0, 1, 2};
        Renderer::MeshPrimitives::ComputeTangents(mesh);
        for (const ECS::Vertex& v : mesh.vertices) {
            EXPECT_EQ(v.tangent.x, c.expected.x);
            EXPECT_EQ(v.tangent.y, c.expected.y);
            EXPECT_EQ(v.tangent.z, c.expected.z);
            EXPECT_EQ(v.tangent.w, 1.0f);
        }
    }
}

// The ordinary case: u grows from 0 to 1 along the quad's x, so the tangent has to point along +X.
TEST(PrimitiveMeshes, TangentsFollowTheUvGradient)
{
    MeshComponent mesh = Renderer::MeshPrimitives::CreateSpriteQuad(1, 1, 0, 0, 0, 0, 1, 1, false, false);
    Renderer::MeshPrimitives::ComputeTangents(mesh);
    EXPECT_NEAR(mesh.vertices[0].tangent.x, 1.0f, 1e-6f);
    EXPECT_NEAR(mesh.vertices[0].tangent.y, 0.0f, 1e-6f);
}
