/*
 * Checks how a mesh is cut into pieces along the planes midway between scattered sites, with a cap
 * closing each cut. The helpers build small meshes, and CubeSites repeats the slicer's site
 * sequence, so a test can work out the expected planes by itself. Whole slices go through
 * SliceMesh, while ClipByPlane, CapCut, ComputePieceStats and InterpolateVertex are also called on
 * their own. CapCut reads the vertices that ClipByPlane wrote, so the clip comes first and both
 * take the same plane. Slices on one thread share buffers, so two tests compare repeated runs with
 * runs on fresh threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "Simulation/MeshSlicer.h"

using namespace Orvek;
using ECS::Vertex;
using Math::Vector3;
using Simulation::SlicedPiece;
using Simulation::SliceParams;
namespace MeshSlicer = Simulation::MeshSlicer;

namespace {

// Three indices in a row form one triangle. Some tests break that on purpose, with a leftover
// index or one past the last vertex.
struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

/// The cube [-0.5, 0.5]^3 as eight shared corners and twelve outward triangles.
Mesh UnitCube()
{
    Mesh mesh;
    const Vector3 corners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    for (const Vector3& corner : corners) {
        Vertex vertex;
        vertex.position = corner;
        // The normals point along the cube's diagonals, about 0.577 in size per component, because
        // the faces share their corners. Fields not set here keep the Vertex defaults.
        vertex.normal = corner.Normalized();
        mesh.vertices.push_back(vertex);
    }
    // For the first triangle 0, 2, 1 the edges (1, 1, 0) and (1, 0, 0) have the cross product (0,
    // 0, -1), which points out of the face at z = -0.5.
    mesh.indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 7, 3, 0, 4, 7,
                    1, 6, 5, 1, 2, 6, 3, 6, 2, 3, 7, 6, 0, 1, 5, 0, 5, 4};
    return mesh;
}

// Fields other than these three keep the SliceParams defaults. A test that compares pieces with
// CubeSites has to use the same seed in both and a bias of 0.
SliceParams Params(uint32_t pieces, float bias, uint32_t seed = 12345)
{
    SliceParams params;
    params.pieceCount = pieces;
    params.impactBias = bias;
    params.seed = seed;
    return params;
}

/// The sites the slicer scatters in the box [-0.5, 0.5]^3 for this seed, without a pull toward the impact.
std::vector<Vector3> CubeSites(uint32_t count, uint32_t seed)
{
    std::vector<Vector3> sites(count);
    for (Vector3& site : sites) {
        for (int axis = 0; axis < 3; ++axis) {
            // This must follow the slicer's generator step for step: one draw per axis, x before y
            // before z, site after site. The unsigned product wraps modulo 2^32. Another constant
            // or order would give other planes, and the tests that check the sides of a bisector
            // would fail.
            seed = seed * 1664525u + 1013904223u;
            // The low 16 bits divided by 65536 lie in [0, 1), so a coordinate lies in [-0.5, 0.5).
            // Low bits of 0x8000 give 0.5 - 0.5 = 0, the middle of the box.
            site[axis] = -0.5f + static_cast<float>(seed & 0xFFFFu) / 65536.0f;
        }
    }
    return sites;
}

// Tells a cap vertex from the original surface by its normal, which may be at most about 1e-5 away
// from n, and by the colour that caps carry. The colour is compared exactly, so a merely similar
// one does not count.
bool IsCapVertex(const Vertex& vertex, const Vector3& n)
{
    return (vertex.normal - n).LengthSquared() < 1e-10f && vertex.color.x == 0.5f && vertex.color.w == 1.0f;
}

TEST(MeshSlicer, TwoSitesCutTheCubeIntoCappedHalvesAtTheirBisector)
{
    const Mesh cube = UnitCube();
    const uint32_t seed = 7;
    const std::vector<SlicedPiece> pieces = MeshSlicer::SliceMesh(cube.vertices, cube.indices, Params(2, 0.0f, seed));
    ASSERT_EQ(pieces.size(), 2u);
    // Piece j is compared with site j, so the pieces have to come in the order of the sites. The
    // size check above makes sure that none was dropped.
    const std::vector<Vector3> sites = CubeSites(2, seed);
    // Both start beyond the opposite side of the cube, so the first piece replaces all their
    // components.
    Vector3 low{1, 1, 1};
    Vector3 high{-1, -1, -1};
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const Vector3 own = sites[j];
        const Vector3 other = sites[1 - j];
        const Vector3 n = (own - other).Normalized();
        // Puts the plane through the midpoint of the two sites. With own = (0.2, 0, 0) and other =
        // (-0.4, 0, 0), n is (1, 0, 0) and the offset 0.1, so own lies at +0.3 and other at -0.3.
        const float offset = -n.Dot((own + other) * 0.5f);
        const SlicedPiece& piece = pieces[j];
        int capVertices = 0;
        for (const Vertex& vertex : piece.vertices) {
            // Points on the cut itself give about 0, and rounding may put them slightly on the far
            // side.
            EXPECT_GE(n.Dot(vertex.position) + offset, -1e-5f) << "on its own site's side";
            capVertices += IsCapVertex(vertex, n) ? 1 : 0;
        }
        EXPECT_GE(capVertices, 4) << "a centre and at least three rim points, normals pointing inward";
        EXPECT_GT(piece.volume, 0.0f);
        EXPECT_LT(piece.volume, 0.5f);
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], piece.boundsMin[axis]);
            high[axis] = std::max(high[axis], piece.boundsMax[axis]);
        }
    }
    // Compared exactly, since the extremes are the cube's own corner coordinates and not computed
    // cut points.
    EXPECT_EQ(low, (Vector3{-0.5f, -0.5f, -0.5f})) << "the halves cover the cube";
    EXPECT_EQ(high, (Vector3{0.5f, 0.5f, 0.5f}));
}

TEST(MeshSlicer, ACutIsCappedCounterClockwiseAboutTheInwardNormal)
{
    const Mesh cube = UnitCube();
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    // The plane x = 0 splits the cube in the middle, and the normal points into the half that is
    // kept, x >= 0.
    const Vector3 n{1.0f, 0.0f, 0.0f};
    MeshSlicer::ClipByPlane(cube.vertices, cube.indices, n, 0.0f, vertices, indices);
    // The cap's triangles are appended after those of the clip, so this count marks where the cap
    // starts.
    const std::size_t clipped = indices.size();
    MeshSlicer::CapCut(vertices, n, 0.0f, indices);
    ASSERT_GT(indices.size(), clipped);
    for (std::size_t i = clipped; i < indices.size(); i += 3) {
        const Vector3 a = vertices[indices[i]].position;
        const Vector3 b = vertices[indices[i + 1]].position;
        const Vector3 c = vertices[indices[i + 2]].position;
        // A triangle that runs counter-clockwise about n has its cross product along n. Zero is
        // accepted, so a cap triangle without area passes.
        EXPECT_GE((b - a).Cross(c - a).Dot(n), 0.0f) << "cap triangle " << (i - clipped) / 3;
        EXPECT_EQ(vertices[indices[i]].normal, n);
    }
    SlicedPiece piece;
    piece.vertices = vertices;
    piece.indices = indices;
    MeshSlicer::ComputePieceStats(piece);
    EXPECT_EQ(piece.boundsMin, (Vector3{0.0f, -0.5f, -0.5f}));
    EXPECT_EQ(piece.boundsMax, (Vector3{0.5f, 0.5f, 0.5f}));
    // The bounds span 0.5 x 1 x 1, so the expected 0.25 is half of the bounding box and not the
    // 0.5 that the half cube encloses.
    EXPECT_FLOAT_EQ(piece.volume, 0.25f);
}

TEST(MeshSlicer, FullImpactBiasGivesFullCopies)
{
    const Mesh cube = UnitCube();
    const std::vector<SlicedPiece> pieces = MeshSlicer::SliceMesh(cube.vertices, cube.indices, Params(4, 1.0f));
    ASSERT_EQ(pieces.size(), 4u);
    for (const SlicedPiece& piece : pieces) {
        // Eight vertices show that the corners stay shared and no cap was added. A clip that keeps
        // the whole cube writes 36 vertices, one per index.
        EXPECT_EQ(piece.vertices.size(), 8u);
        EXPECT_EQ(piece.indices, cube.indices);
    }
}

TEST(MeshSlicer, MeshesThatCannotBeCutGiveNothing)
{
    const Mesh cube = UnitCube();
    Mesh flat = cube;
    for (Vertex& vertex : flat.vertices) {
        // With each y at 0 the mesh still has area but no thickness, so there is no volume to
        // divide.
        vertex.position.y = 0.0f;
    }
    Mesh notANumber = cube;
    // One bad coordinate in one corner is enough to refuse the whole mesh.
    notANumber.vertices[3].position.x = std::numeric_limits<float>::quiet_NaN();
    Mesh badIndicesOnly = cube;
    // Index 99 is past the eight vertices, so the only triangle is unusable although neither list
    // is empty.
    badIndicesOnly.indices = {0, 1, 99};
    struct Case {
        const char* name;
        // A reference, so the meshes have to outlive the table.
        const Mesh& mesh;
        uint32_t pieces;
    };
    const Mesh empty;
    const Mesh noIndices{cube.vertices, {}};
    const Case cases[] = {
        {"no vertices", empty, 8},
        {"no indices", noIndices, 8},
        {"one piece", cube, 1},
        {"no piece", cube, 0},
        {"flat", flat, 8},
        {"NaN position", notANumber, 8},
        {"no usable triangle", badIndicesOnly, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(MeshSlicer::SliceMesh(c.mesh.vertices, c.mesh.indices, Params(c.pieces, 0.5f)).empty());
    }
}

TEST(MeshSlicer, TrailingAndOutOfRangeIndicesAreLeftOut)
{
    const Mesh cube = UnitCube();
    Mesh broken = cube;
    // Placed after the first triangle, the bad triple keeps the later ones aligned in threes. With
    // the extra index at the end there are 36 + 3 + 1 = 40 indices, of which 12 triangles are
    // usable.
    broken.indices.insert(broken.indices.begin() + 3, {0, 1, 1000});
    broken.indices.push_back(2);
    // A plane that keeps everything: the clip copies each usable triangle.
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    // The signed distance x + 10 is at least 9.5 on the cube, so nothing is cut off.
    MeshSlicer::ClipByPlane(broken.vertices, broken.indices, {1.0f, 0.0f, 0.0f}, 10.0f, vertices, indices);
    EXPECT_EQ(indices.size(), cube.indices.size());
    EXPECT_EQ(vertices.size(), cube.indices.size());

    const std::vector<SlicedPiece> copies = MeshSlicer::SliceMesh(broken.vertices, broken.indices, Params(2, 1.0f));
    ASSERT_EQ(copies.size(), 2u);
    // The copies leave out the bad indices as well, and the good ones keep their order.
    EXPECT_EQ(copies[0].indices, cube.indices);
    EXPECT_FALSE(MeshSlicer::SliceMesh(broken.vertices, broken.indices, Params(8, 0.5f)).empty());
}

TEST(MeshSlicer, AHugePieceCountIsCappedAndReturnsAtOnce)
{
    const Mesh cube = UnitCube();
    // The time limit at the end covers both calls. A steady clock does not jump when the system
    // time is changed.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<SlicedPiece> copies =
        MeshSlicer::SliceMesh(cube.vertices, cube.indices, Params(std::numeric_limits<uint32_t>::max(), 1.0f));
    // Full copies are not dropped, so their count is exactly the cap. The real cut below may
    // return fewer, as a site can end up without a piece.
    EXPECT_EQ(copies.size(), MeshSlicer::kMaxSliceSites);
    const std::vector<SlicedPiece> cut =
        MeshSlicer::SliceMesh(cube.vertices, cube.indices, Params(std::numeric_limits<uint32_t>::max(), 0.0f));
    EXPECT_LE(cut.size(), MeshSlicer::kMaxSliceSites);
    EXPECT_FALSE(cut.empty());
    // Generous: uncapped, the sites alone would take gigabytes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

bool SamePieces(const std::vector<SlicedPiece>& a, const std::vector<SlicedPiece>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The sizes are compared first and || stops there, so memcmp reads no further than either
        // array reaches. It compares bytes and not values: 0.0 and -0.0 count as different, and so
        // would differing padding in Vertex.
        if (a[i].indices != b[i].indices || a[i].vertices.size() != b[i].vertices.size() ||
            std::memcmp(a[i].vertices.data(), b[i].vertices.data(), a[i].vertices.size() * sizeof(Vertex)) != 0 ||
            a[i].volume != b[i].volume) {
            return false;
        }
    }
    return true;
}

// Slices on one thread share their buffers; none may carry anything into the next: a large cut, then small ones,
// pieces dropped part-way, and a cap-less copy.
TEST(MeshSlicer, SlicesInARowEqualFreshOnes)
{
    const Mesh cube = UnitCube();
    const std::vector<SliceParams> runs{Params(64, 0.0f, 7), Params(2, 0.0f, 3), Params(8, 0.3f, 99), Params(3, 1.0f),
                                        Params(5, 0.0f, 1)};
    // Sized before the threads start, so each lambda writes to an element that already exists.
    std::vector<std::vector<SlicedPiece>> fresh(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // A new thread starts with empty buffers.
        std::thread alone([&] { fresh[i] = MeshSlicer::SliceMesh(cube.vertices, cube.indices, runs[i]); });
        // Joined at once, because the lambda refers to the loop's i and its result is read on the
        // next line.
        alone.join();
        ASSERT_FALSE(fresh[i].empty());
    }
    // The second round puts the 64-piece cut right after the 5-piece one, so a large slice after a
    // small one is covered too.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(SamePieces(MeshSlicer::SliceMesh(cube.vertices, cube.indices, runs[i]), fresh[i]));
        }
    }
}

/// A unit sphere of 12 slices and 8 stacks with a colour per vertex, so interpolated attributes differ.
Mesh Sphere()
{
    constexpr uint32_t kSlices = 12;
    constexpr uint32_t kStacks = 8;
    Mesh mesh;
    // The last stack is included, which gives 9 rings of 12 vertices, 108 in all. At a pole the
    // vertices of a ring practically coincide, so triangles with an edge along that ring have next
    // to no area.
    for (uint32_t stack = 0; stack <= kStacks; ++stack) {
        const float phi = 3.14159265f * static_cast<float>(stack) / kStacks;
        for (uint32_t slice = 0; slice < kSlices; ++slice) {
            const float theta = 6.2831853f * static_cast<float>(slice) / kSlices;
            Vertex vertex;
            vertex.position = {std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            vertex.normal = vertex.position;
            vertex.color = {static_cast<float>(slice) / kSlices, static_cast<float>(stack) / kStacks, 0.5f, 1.0f};
            mesh.vertices.push_back(vertex);
        }
    }
    // The remainder joins the last slice to the first: slice 12 becomes 0, so the seam shares its
    // vertices and the sphere is closed.
    const auto at = [](uint32_t stack, uint32_t slice) { return stack * kSlices + slice % kSlices; };
    for (uint32_t stack = 0; stack < kStacks; ++stack) {
        for (uint32_t slice = 0; slice < kSlices; ++slice) {
            mesh.indices.insert(mesh.indices.end(), {at(stack, slice), at(stack + 1, slice), at(stack, slice + 1)});
            mesh.indices.insert(mesh.indices.end(),
                                {at(stack, slice + 1), at(stack + 1, slice), at(stack + 1, slice + 1)});
        }
    }
    return mesh;
}

// The buffers follow the mesh too: a larger mesh, then a smaller one and back, each as on a fresh thread.
TEST(MeshSlicer, SlicesOfOtherMeshesInARowEqualFreshOnes)
{
    const Mesh sphere = Sphere();
    const Mesh cube = UnitCube();
    // The runs hold pointers, so both meshes must stay alive until the last loop ends. Sphere and
    // cube alternate, 108 vertices against 8, so data left over from one mesh would show in the
    // next.
    const std::vector<std::pair<const Mesh*, SliceParams>> runs{{&sphere, Params(24, 0.0f, 5)},
                                                                {&cube, Params(6, 0.0f, 11)},
                                                                {&sphere, Params(9, 0.4f, 2)},
                                                                {&cube, Params(2, 0.0f, 7)}};
    std::vector<std::vector<SlicedPiece>> fresh(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::thread alone(
            [&] { fresh[i] = MeshSlicer::SliceMesh(runs[i].first->vertices, runs[i].first->indices, runs[i].second); });
        alone.join();
        ASSERT_FALSE(fresh[i].empty());
    }
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(SamePieces(
                MeshSlicer::SliceMesh(runs[i].first->vertices, runs[i].first->indices, runs[i].second), fresh[i]));
        }
    }
}

TEST(MeshSlicer, InterpolationRenormalisesAndTakesTheNearerEndsBones)
{
    Vertex a;
    a.normal = {1.0f, 0.0f, 0.0f};
    a.tangent = {1.0f, 0.0f, 0.0f, -1.0f};
    a.boneIndices[0] = 3;
    a.uv = {0.0f, 0.0f};
    Vertex b;
    b.normal = {0.0f, 1.0f, 0.0f};
    b.tangent = {0.0f, 1.0f, 0.0f, 1.0f};
    b.boneIndices[0] = 9;
    b.position = {2.0f, 0.0f, 0.0f};
    b.uv = {1.0f, 2.0f};
    // At 0.25 the normals blend to (0.75, 0.25, 0), whose length is about 0.79, so the unit length
    // expected below needs a renormalisation.
    const Vertex below = MeshSlicer::InterpolateVertex(a, b, 0.25f);
    EXPECT_FLOAT_EQ(below.position.x, 0.5f);
    EXPECT_FLOAT_EQ(below.uv.y, 0.5f);
    EXPECT_NEAR(below.normal.Length(), 1.0f, 1e-6f);
    // The w of a tangent is a sign and comes from one end. A blend would give -1 + 2 * 0.25 =
    // -0.5.
    EXPECT_EQ(below.tangent.w, -1.0f);
    EXPECT_EQ(below.boneIndices[0], 3u);
    // Exactly halfway counts as b's side. Bone indices cannot be blended: 3 and 9 at 0.25 would
    // give 4.5, which names no bone.
    EXPECT_EQ(MeshSlicer::InterpolateVertex(a, b, 0.5f).boneIndices[0], 9u);
}

TEST(MeshSlicer, FewerThanThreeRimPointsAddNoCap)
{
    // Both points lie on the plane x = 0, but two points span no area to fill.
    std::vector<Vertex> vertices(2);
    vertices[1].position = {0.0f, 1.0f, 0.0f};
    std::vector<uint32_t> indices;
    MeshSlicer::CapCut(vertices, {1.0f, 0.0f, 0.0f}, 0.0f, indices);
    EXPECT_EQ(vertices.size(), 2u);
    EXPECT_TRUE(indices.empty());
    // Points closer than the merge distance count once.
    vertices.push_back(Vertex{});
    // Only 0.005 away from the second point, so three vertices still make two rim points. The
    // index list is empty, so the rim is found from the vertices alone.
    vertices.back().position = {0.0f, 1.005f, 0.0f};
    MeshSlicer::CapCut(vertices, {1.0f, 0.0f, 0.0f}, 0.0f, indices);
    EXPECT_TRUE(indices.empty());
}

/// An open tube of radius 1 about the y axis from y = -1 to 1, in quads of two triangles, turned a quarter segment
/// so that no corner lies on the x axis.
Mesh Tube(uint32_t segments)
{
    Mesh mesh;
    for (uint32_t k = 0; k < segments; ++k) {
        // With 12 segments the corners stand at 7.5, 37.5 and 67.5 degrees and so on.
        const float angle = 6.2831853f * (static_cast<float>(k) + 0.25f) / static_cast<float>(segments);
        for (const float y : {-1.0f, 1.0f}) {
            Vertex vertex;
            vertex.position = {std::cos(angle), y, std::sin(angle)};
            vertex.normal = {std::cos(angle), 0.0f, std::sin(angle)};
            mesh.vertices.push_back(vertex);
        }
    }
    for (uint32_t k = 0; k < segments; ++k) {
        const uint32_t low = 2 * k;
        // Lower corners have even indices, and each upper one follows its lower one. The remainder
        // closes the ring, so the last quad shares the first upright.
        const uint32_t nextLow = 2 * ((k + 1) % segments);
        mesh.indices.insert(mesh.indices.end(), {low, low + 1, nextLow, nextLow, low + 1, nextLow + 1});
    }
    return mesh;
}

// The plane cuts each quad's upright edge and its diagonal, and each edge is met by its two triangles, the first
// upright's far apart: every point of the rim counts once, however long the rim, and the fan goes round it in order.
TEST(MeshSlicer, ACapHasEachRimPointOnceInOrder)
{
    // More segments bring the rim points closer together: about 0.26 apart with 12, but about
    // 0.016 with 200, which must still not be merged.
    for (const uint32_t segments : {12u, 100u, 200u}) {
        SCOPED_TRACE(segments);
        const Mesh tube = Tube(segments);
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        const Vector3 up{0.0f, 1.0f, 0.0f};
        MeshSlicer::ClipByPlane(tube.vertices, tube.indices, up, 0.0f, vertices, indices);
        // Counted between the clip and the cap, so the differences below hold only what the cap
        // adds.
        const std::size_t before = vertices.size();
        const std::size_t clipped = indices.size();
        MeshSlicer::CapCut(vertices, up, 0.0f, indices);
        // One upright and one diagonal per segment give 2 * segments rim points. For 12 segments
        // that is 24 points and the centre, and a fan of 24 triangles or 72 indices. A point taken
        // once per adjoining triangle would raise both numbers.
        ASSERT_EQ(vertices.size() - before, 2 * segments + 1u) << "the centre and one point per cut edge";
        ASSERT_EQ(indices.size() - clipped, 2 * segments * 3u);
        for (std::size_t i = clipped; i < indices.size(); i += 3) {
            const Vector3 a = vertices[indices[i]].position;
            const Vector3 b = vertices[indices[i + 1]].position;
            const Vector3 c = vertices[indices[i + 2]].position;
            EXPECT_GT((b - a).Cross(c - a).Dot(up), 0.0f) << "cap triangle " << (i - clipped) / 3;
        }
    }
}

/// The unit cube with triangles from one side of it to the other through the middle: every bisector crosses them.
Mesh CubeCrossedByLongTriangles(int count)
{
    Mesh mesh = UnitCube();
    uint32_t seed = 5;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the result stays within [-0.5, 0.5). The added
        // corners thus never leave the cube, its bounds stay the same and CubeSites still applies.
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    for (int t = 0; t < count; ++t) {
        // Braces evaluate their elements from left to right, so the draws have a fixed order and
        // the mesh is the same with each compiler.
        const Vector3 a{next(), next(), next()};
        for (const Vector3& corner : {a, a * -1.0f, Vector3{next(), next(), next()}}) {
            Vertex vertex;
            vertex.position = corner;
            vertex.normal = {0.0f, 0.0f, 1.0f};
            // Taken before the push, the size is the index of the vertex about to be added.
            mesh.indices.push_back(static_cast<uint32_t>(mesh.vertices.size()));
            mesh.vertices.push_back(vertex);
        }
    }
    return mesh;
}

// Each piece lies on its own site's side of every bisector, also when every plane cuts most of the triangles and
// the piece's index lists are closed up between planes.
TEST(MeshSlicer, EachPieceLiesInItsOwnSitesCell)
{
    const uint32_t seed = 21;
    for (const int longTriangles : {0, 2000}) {
        SCOPED_TRACE(longTriangles);
        const Mesh mesh = CubeCrossedByLongTriangles(longTriangles);
        const uint32_t siteCount = 12;
        const std::vector<SlicedPiece> pieces =
            MeshSlicer::SliceMesh(mesh.vertices, mesh.indices, Params(siteCount, 0.0f, seed));
        ASSERT_EQ(pieces.size(), siteCount);
        const std::vector<Vector3> sites = CubeSites(siteCount, seed);
        for (uint32_t j = 0; j < siteCount; ++j) {
            SCOPED_TRACE(j);
            // An empty piece would pass the checks below without testing anything.
            ASSERT_FALSE(pieces[j].indices.empty());
            for (uint32_t i = 0; i < siteCount; ++i) {
                if (i == j) {
                    continue;
                }
                const Vector3 n = (sites[j] - sites[i]).Normalized();
                const float offset = -n.Dot((sites[j] + sites[i]) * 0.5f);
                // Starts at 0, so only vertices beyond the plane lower it, and one check per plane
                // reports the worst of them.
                float lowest = 0.0f;
                for (const Vertex& vertex : pieces[j].vertices) {
                    lowest = std::min(lowest, n.Dot(vertex.position) + offset);
                }
                EXPECT_GE(lowest, -1e-4f) << "past the bisector with site " << i;
            }
        }
    }
}

} // namespace
