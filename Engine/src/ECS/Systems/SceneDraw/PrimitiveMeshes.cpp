/*
 * Builds vertex and index lists on the CPU for spheres, sprites, ground strips, height grids and
 * tilemaps. The flat shapes get their vertices from FlatVertex, and the two terrain builders end
 * with ComputeTangents, which needs positions, normals, uvs and indices to be in place already.
 * BuildUVSphere refills a caller's mesh and sets its bounds itself, while the Create functions
 * return a new mesh and leave the bounds fields as constructed.
 */
#include "ECS/Systems/SceneDraw/PrimitiveMeshes.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "Logging/Logger.h"

namespace Orvek::Renderer {

// Rings run from the +y pole (phi 0) to the -y pole (phi pi). 8 segments and 4 rings give 9 * 5 =
// 45 vertices and 8 * 4 * 6 = 192 indices.
void BuildUVSphere(ECS::MeshComponent& mesh, float radius, uint32_t segments, uint32_t rings)
{
    constexpr float kPi = 3.14159265f;
    // Fewer than 3 segments or 2 rings enclose no volume, and a zero would divide by zero below.
    segments = std::max(segments, 3u);
    rings = std::max(rings, 2u);
    mesh.vertices.clear();
    mesh.indices.clear();
    mesh.subMeshes.clear();
    for (uint32_t ring = 0; ring <= rings; ++ring) {
        const float v = static_cast<float>(ring) / static_cast<float>(rings);
        const float phi = v * kPi;
        // The inclusive bound repeats the first meridian at u = 1. Sharing those vertices would
        // make the last column of quads run its texture backwards from near 1 to 0.
        for (uint32_t segment = 0; segment <= segments; ++segment) {
            const float u = static_cast<float>(segment) / static_cast<float>(segments);
            const float theta = u * 2.0f * kPi;
            ECS::Vertex vertex;
            vertex.normal = {std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            vertex.position = vertex.normal * radius;
            vertex.uv = {u, v};
            // The direction in which the position moves as theta grows, without its sin(phi)
            // factor, so it keeps unit length at the poles where that factor vanishes.
            vertex.tangent = {-std::sin(theta), 0.0f, std::cos(theta), 1.0f};
            mesh.vertices.push_back(vertex);
        }
    }
    const uint32_t stride = segments + 1;
    for (uint32_t ring = 0; ring < rings; ++ring) {
        for (uint32_t segment = 0; segment < segments; ++segment) {
            // a lies on the upper ring and b straight below it. With 8 segments the stride is 9,
            // so ring 1, segment 2 gives a = 11 and b = 20. In the first and last ring one
            // triangle of each quad collapses at the pole.
            const uint32_t a = ring * stride + segment;
            const uint32_t b = a + stride;
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    }
    mesh.boundsMin = {-radius, -radius, -radius};
    mesh.boundsMax = {radius, radius, radius};
    mesh.boundsDirty = false;
}

} // namespace Orvek::Renderer

namespace Orvek::Renderer::MeshPrimitives {

namespace {

ECS::Vertex FlatVertex(float x, float y, float u, float v)
{
    ECS::Vertex vertex;
    vertex.position = {x, y, 0.0f};
    vertex.normal = {0.0f, 0.0f, 1.0f};
    vertex.uv = {u, v};
    return vertex;
}

} // namespace

// Adds each triangle's tangent to its three corners, then makes every sum perpendicular to the
// vertex normal and scales it to unit length. Shared vertices thus blend their triangles'
// tangents, and a triangle with a more stretched texture weighs more, as its tangent is longer.
void ComputeTangents(ECS::MeshComponent& mesh)
{
    if (mesh.indices.size() < 3 || mesh.vertices.empty()) {
        return;
    }
    const size_t vertexCount = mesh.vertices.size();
    std::vector<Math::Vector3> sums(vertexCount, Math::Vector3{0.0f, 0.0f, 0.0f});
    // The bound i + 2 drops one or two leftover indices that form no triangle.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const uint32_t i0 = mesh.indices[i];
        const uint32_t i1 = mesh.indices[i + 1];
        const uint32_t i2 = mesh.indices[i + 2];
        // A triangle with an index past the vertices is left out, since reading it would leave the
        // array.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
            continue;
        }
        const ECS::Vertex& v0 = mesh.vertices[i0];
        const ECS::Vertex& v1 = mesh.vertices[i1];
        const ECS::Vertex& v2 = mesh.vertices[i2];
        const float du1 = v1.uv.x - v0.uv.x;
        const float dv1 = v1.uv.y - v0.uv.y;
        const float du2 = v2.uv.x - v0.uv.x;
        const float dv2 = v2.uv.y - v0.uv.y;
        // Twice the signed area of the triangle in uv space. Near zero the uvs lie on a line or a
        // point, and dividing by it would give huge or undefined tangents.
        const float det = du1 * dv2 - du2 * dv1;
        if (std::fabs(det) < 1e-8f) {
            continue;
        }
        // Solves edge = T * du + B * dv for T from two edges. Edges (2, 0, 0) with uv step (1, 0)
        // and (0, 2, 0) with (0, 1) give det 1 and T = (2, 0, 0).
        const Math::Vector3 tangent = ((v1.position - v0.position) * dv2 - (v2.position - v0.position) * dv1) / det;
        sums[i0] = sums[i0] + tangent;
        sums[i1] = sums[i1] + tangent;
        sums[i2] = sums[i2] + tangent;
    }
    for (size_t i = 0; i < vertexCount; ++i) {
        const Math::Vector3 n = mesh.vertices[i].normal;
        // Removing the part along n needs a unit normal to be exact. Opposite tangents, as from
        // mirrored uvs, can cancel here and then take the fallback.
        Math::Vector3 t = sums[i] - n * n.Dot(sums[i]);
        if (t.Length() > 1e-6f) {
            t = t / t.Length();
        } else {
            // No usable uv gradient: any axis perpendicular to the normal keeps normal mapping defined.
            const Math::Vector3 reference =
                std::fabs(n.x) < 0.9f ? Math::Vector3{1.0f, 0.0f, 0.0f} : Math::Vector3{0.0f, 1.0f, 0.0f};
            // The 0.9 test keeps the reference from being parallel to a unit normal: n = (0, 0, 1)
            // gives t = (1, 0, 0), and n = (1, 0, 0) gives t = (0, 1, 0).
            t = reference - n * reference.Dot(n);
            if (t.Length() > 1e-6f) {
                t = t / t.Length();
            }
        }
        mesh.vertices[i].tangent = {t.x, t.y, t.z, 1.0f};
    }
}

ECS::MeshComponent CreateSpriteQuad(float width, float height, float pivotX, float pivotY, float uMin, float vMin,
                                    float uMax, float vMax, bool flipX, bool flipY)
{
    ECS::MeshComponent mesh;
    // The pivot is a fraction of the size: width 2 with pivotX 0.25 spans -0.5 to 1.5.
    const float x0 = -pivotX * width;
    const float y0 = -pivotY * height;
    const float x1 = x0 + width;
    const float y1 = y0 + height;
    // A flip swaps texture edges and leaves the corners alone, so the winding stays the same.
    const float uLeft = flipX ? uMax : uMin;
    const float uRight = flipX ? uMin : uMax;
    // v runs down the image: its first row is the quad's top edge, as on the meshes.
    const float vTop = flipY ? vMax : vMin;
    const float vBottom = flipY ? vMin : vMax;
    mesh.vertices = {FlatVertex(x0, y0, uLeft, vBottom), FlatVertex(x1, y0, uRight, vBottom),
                     FlatVertex(x1, y1, uRight, vTop), FlatVertex(x0, y1, uLeft, vTop)};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

ECS::MeshComponent CreateTerrain2DMesh(const ECS::Terrain2DComponent& terrain)
{
    ECS::MeshComponent mesh;
    const std::vector<Math::Vector2>& points = terrain.controlPoints;
    // One point makes no segment, and for an empty list size() - 1 would wrap around in the
    // reserve calls.
    if (points.size() < 2) {
        return mesh;
    }
    mesh.vertices.reserve((points.size() - 1) * 4);
    mesh.indices.reserve((points.size() - 1) * 6);
    for (size_t s = 1; s < points.size(); ++s) {
        const Math::Vector2 p0 = points[s - 1];
        const Math::Vector2 p1 = points[s];
        // u advances by uvScale per segment whatever its length. A segment ends at the u where the
        // next begins, so the texture continues across the joint although the vertices are not
        // shared.
        const float uStart = static_cast<float>(s - 1) * terrain.uvScale;
        const float uEnd = static_cast<float>(s) * terrain.uvScale;
        const auto base = static_cast<uint32_t>(mesh.vertices.size());
        mesh.vertices.push_back(FlatVertex(p0.x, p0.y, uStart, 0.0f));
        mesh.vertices.push_back(FlatVertex(p1.x, p1.y, uEnd, 0.0f));
        mesh.vertices.push_back(FlatVertex(p1.x, p1.y - terrain.depth, uEnd, 1.0f));
        mesh.vertices.push_back(FlatVertex(p0.x, p0.y - terrain.depth, uStart, 1.0f));
        // The corners were pushed top start, top end, bottom end, bottom start. This order is
        // counter-clockwise seen from +z for points running towards +x and a positive depth.
        mesh.indices.insert(mesh.indices.end(), {base, base + 3, base + 1, base + 1, base + 3, base + 2});
    }
    ComputeTangents(mesh);
    return mesh;
}

ECS::MeshComponent CreateTerrainMesh(const ECS::TerrainComponent& terrain)
{
    ECS::MeshComponent mesh;
    const uint32_t w = terrain.gridWidth;
    const uint32_t d = terrain.gridHeight;
    // Also keeps w - 1 and d - 1 from wrapping to huge values.
    if (w == 0 || d == 0) {
        return mesh;
    }
    // Set by code rather than read from a scene, a grid may be any size: 65536 x 65536 would ask for 300 GiB.
    if (w > ECS::kMaxTerrainGridSide || d > ECS::kMaxTerrainGridSide) {
        ORVEK_LOG_ERROR(RENDER, "PrimitiveMeshes: Terrain of %u x %u grid points refused (at most %u x %u)", w, d,
                        ECS::kMaxTerrainGridSide, ECS::kMaxTerrainGridSide);
        return mesh;
    }
    const float cs = terrain.cellSize;
    // Five points at cell size 2 span 8 units, so x runs from -4 to 4.
    const float halfW = static_cast<float>(w - 1) * cs * 0.5f;
    const float halfD = static_cast<float>(d - 1) * cs * 0.5f;
    const size_t points = static_cast<size_t>(w) * d;
    // Splat weights are used for the whole grid or not at all: a 3 x 3 grid needs 36 floats, and
    // with fewer the vertices keep their default colour.
    const bool splat = terrain.splatmap.size() >= points * 4;
    // Points beyond the end of the heightmap count as height 0, so a short map gives level ground
    // there.
    auto height = [&](uint32_t x, uint32_t z) {
        const size_t index = static_cast<size_t>(z) * w + x;
        return index < terrain.heightmap.size() ? terrain.heightmap[index] : 0.0f;
    };
    // A one-point axis has no extent to spread uv over: 0 rather than 0 / 0.
    const float uSpan = w > 1 ? static_cast<float>(w - 1) : 1.0f;
    const float vSpan = d > 1 ? static_cast<float>(d - 1) : 1.0f;
    mesh.vertices.reserve(points);
    for (uint32_t z = 0; z < d; ++z) {
        for (uint32_t x = 0; x < w; ++x) {
            const float h = height(x, z);
            // A neighbour off the grid is replaced by the point's own height, which keeps x - 1
            // from wrapping at 0 and keeps samples out of the next row.
            const float hL = x > 0 ? height(x - 1, z) : h;
            const float hR = x + 1 < w ? height(x + 1, z) : h;
            const float hD = z > 0 ? height(x, z - 1) : h;
            const float hU = z + 1 < d ? height(x, z + 1) : h;
            // The surface normal (-dh/dx, 1, -dh/dz) from central differences, multiplied by 2 *
            // cs. With cs 1, hL 0, hR 2 and no slope in z it is (-2, 2, 0), leaning away from the
            // higher side.
            Math::Vector3 n{hL - hR, 2.0f * cs, hD - hU};
            if (n.Length() > 1e-6f) {
                n = n / n.Length();
            }
            ECS::Vertex vertex;
            vertex.position = {static_cast<float>(x) * cs - halfW, h, static_cast<float>(z) * cs - halfD};
            vertex.normal = n;
            vertex.uv = {static_cast<float>(x) / uSpan, static_cast<float>(z) / vSpan};
            if (splat) {
                const float* weights = &terrain.splatmap[(static_cast<size_t>(z) * w + x) * 4];
                vertex.color = {weights[0], weights[1], weights[2], weights[3]};
            }
            mesh.vertices.push_back(vertex);
        }
    }
    // A grid one point wide or deep keeps its vertices but has no cells. Without indices
    // ComputeTangents returns at once.
    if (w >= 2 && d >= 2) {
        mesh.indices.reserve(static_cast<size_t>(w - 1) * (d - 1) * 6);
        for (uint32_t z = 0; z + 1 < d; ++z) {
            for (uint32_t x = 0; x + 1 < w; ++x) {
                const uint32_t i = z * w + x;
                // i + w is the same column one row further in z. With w = 4, the cell at x = 1, z
                // = 2 has i = 9 and yields 9, 13, 10 and 10, 13, 14.
                mesh.indices.insert(mesh.indices.end(), {i, i + w, i + 1, i + 1, i + w, i + w + 1});
            }
        }
    }
    ComputeTangents(mesh);
    return mesh;
}

ECS::MeshComponent CreateTilemapMesh(const ECS::TilemapComponent& tilemap)
{
    ECS::MeshComponent mesh;
    const uint32_t cols = tilemap.tilesetColumns;
    if (tilemap.width == 0 || tilemap.height == 0 || tilemap.tiles.empty() || cols == 0) {
        return mesh;
    }
    // Takes the smaller of the list and the grid, so a short list leaves cells empty and surplus
    // tiles are ignored.
    const size_t cells = std::min(tilemap.tiles.size(), static_cast<size_t>(tilemap.width) * tilemap.height);
    // Reserve by the tiles present, not the grid: a sparse 4096 x 4096 map holds few quads.
    size_t filled = 0;
    int32_t maxTile = 0;
    for (size_t i = 0; i < cells; ++i) {
        if (tilemap.tiles[i] >= 0) {
            ++filled;
            maxTile = std::max(maxTile, tilemap.tiles[i]);
        }
    }
    mesh.vertices.reserve(filled * 4);
    mesh.indices.reserve(filled * 6);
    const float du = 1.0f / static_cast<float>(cols);
    // The number of tileset rows is derived from the highest tile in use: with 8 columns and
    // maxTile 20 it is 20 / 8 + 1 = 3, so dv is 1/3.
    const float dv = 1.0f / static_cast<float>(static_cast<uint32_t>(maxTile) / cols + 1);
    const float tw = tilemap.worldTileWidth;
    const float th = tilemap.worldTileHeight;
    for (size_t index = 0; index < cells; ++index) {
        const int32_t tile = tilemap.tiles[index];
        if (tile < 0) {
            continue;
        }
        // Cells are stored row by row: in a map 5 wide, index 13 is column 3, row 2.
        const float x = static_cast<float>(index % tilemap.width) * tw;
        const float y = static_cast<float>(index / tilemap.width) * th;
        // With 8 columns, tile 20 sits in column 4 and row 2, so uStart is 0.5 and vStart is 2 *
        // dv.
        const float uStart = static_cast<float>(static_cast<uint32_t>(tile) % cols) * du;
        const float vStart = static_cast<float>(static_cast<uint32_t>(tile) / cols) * dv;
        const auto base = static_cast<uint32_t>(mesh.vertices.size());
        // The tile's first image row is its top edge (y + th): tiles show upright.
        mesh.vertices.push_back(FlatVertex(x, y, uStart, vStart + dv));
        mesh.vertices.push_back(FlatVertex(x + tw, y, uStart + du, vStart + dv));
        mesh.vertices.push_back(FlatVertex(x + tw, y + th, uStart + du, vStart));
        mesh.vertices.push_back(FlatVertex(x, y + th, uStart, vStart));
        mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return mesh;
}

} // namespace Orvek::Renderer::MeshPrimitives
