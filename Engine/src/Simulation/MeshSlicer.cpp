/*
 * Cuts a triangle mesh into pieces by scattering sites in its bounding box and clipping the mesh,
 * once per site, with the planes halfway to the other sites. The pieces share one vertex pool and
 * one index list whose front holds the mesh's own triangles; triangles travel in runs, each with a
 * box that a plane can be tested against. Planes before the last append to the pool and the list,
 * and the last one writes the piece's own vertices. The buffers outlive the call on each thread,
 * so they are refilled before the first site and cut back to the mesh before each piece. The
 * statistics come last and decide whether the piece is kept.
 */
#include "Simulation/MeshSlicer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "Math/Finite.h"
#include "Simulation/MeshSlicerCap.h"
#include "Simulation/MeshSlicerClipping.h"
#include "Simulation/MeshSlicerPiecePool.h"

// The slice itself: sites, their bisecting planes and each piece's cuts in turn. The rim search, the caps, the
// piece pool and the clipping are in the MeshSlicer*.h files beside this one.
namespace Orvek::Simulation::MeshSlicer {

namespace {

using ECS::Vertex;
using Math::Vector3;

/// The complete triangles whose corners all name a vertex; the rest cannot be cut.
std::vector<uint32_t> UsableTriangles(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices)
{
    std::vector<uint32_t> kept;
    kept.reserve(indices.size());
    // Rounded down to whole triangles, so 8 indices give 6 and the reads at i + 1 and i + 2 stay
    // inside the list.
    const std::size_t whole = indices.size() - indices.size() % 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        if (indices[i] < vertices.size() && indices[i + 1] < vertices.size() && indices[i + 2] < vertices.size()) {
            kept.insert(kept.end(), indices.begin() + static_cast<std::ptrdiff_t>(i),
                        indices.begin() + static_cast<std::ptrdiff_t>(i + 3));
        }
    }
    return kept;
}

} // namespace

std::vector<SlicedPiece> SliceMesh(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                                   const SliceParams& params)
{
    if (vertices.empty() || indices.empty() || params.pieceCount < 2) {
        return {};
    }
    Vector3 boxMin = vertices.front().position;
    Vector3 boxMax = boxMin;
    for (const Vertex& vertex : vertices) {
        // Tested before the box grows: std::min and std::max keep their first argument when the
        // second is NaN, so the box would not show the bad vertex.
        if (!Math::IsFinite(vertex.position)) {
            return {};
        }
        for (int axis = 0; axis < 3; ++axis) {
            boxMin[axis] = std::min(boxMin[axis], vertex.position[axis]);
            boxMax[axis] = std::max(boxMax[axis], vertex.position[axis]);
        }
    }
    // No piece can be larger than the box, so a flat box keeps none of them.
    const Vector3 extent = boxMax - boxMin;
    // Written as a negated comparison so that a NaN product is refused too. A cube of side 0.01
    // gives 0.0000005 and is turned away, by the same measure each piece meets below.
    if (!(0.5f * extent.x * extent.y * extent.z > 1e-6f)) {
        return {};
    }

    const uint32_t siteCount = std::min(params.pieceCount, kMaxSliceSites);
    std::vector<Vector3> sites(siteCount);
    uint32_t s = params.seed;
    for (Vector3& site : sites) {
        for (int axis = 0; axis < 3; ++axis) {
            // Unsigned arithmetic wraps, so one seed gives the same sites on every run.
            s = s * 1664525u + 1013904223u;
            // The low 16 bits scaled by 1/65536 give a fraction from 0 to just under 1: 32768
            // lands halfway along the axis.
            site[axis] = boxMin[axis] + (static_cast<float>(s & 0xFFFFu) * 1.52587890625e-5f) * extent[axis];
        }
        if (params.impactBias > 0.0f) {
            site = params.impactPoint * params.impactBias + site * (1.0f - params.impactBias);
            for (int axis = 0; axis < 3; ++axis) {
                // An impact point outside the box, or a bias above 1, would otherwise carry the
                // site out of the box.
                site[axis] = std::clamp(site[axis], boxMin[axis], boxMax[axis]);
            }
        }
    }

    const std::vector<uint32_t> startIndices = UsableTriangles(vertices, indices);
    if (startIndices.empty()) {
        return {};
    }
    // Kept across calls: fresh buffers of this size cost more in page faults than the clipping itself.
    thread_local Detail::PiecePool pool;
    // The mesh's triangles, then each plane's kept parts of the runs it crosses and its cap, appended: a run a plane
    // keeps whole stays where it is.
    thread_local Detail::IndexList pieceIndices;
    // The last plane's polygons; before it, the room the piece's indices are closed up through.
    thread_local Detail::IndexList lastPolygons;
    // List 2 holds the mesh's runs, filled once per call and only read by the site loop. Lists 0
    // and 1 take turns as a plane's input and output.
    thread_local std::vector<Detail::TriangleRun> pieceRuns[3];
    thread_local Detail::RunSides sides;
    thread_local std::vector<uint8_t> lastCounts;
    thread_local Detail::CapScratch scratch;
    thread_local std::vector<std::pair<Vector3, float>> planes;
    // The pool starts as the mesh, so the usable triangles index it as they stand.
    pool.Reset(vertices);
    std::vector<Detail::TriangleRun>& startRuns = pieceRuns[2];
    pieceIndices.size = 0;
    std::copy(startIndices.begin(), startIndices.end(), pieceIndices.Room(startIndices.size()));
    pieceIndices.size = startIndices.size();
    startRuns.clear();
    for (std::size_t i = 0; i < startIndices.size(); i += Detail::kRunTriangles * 3) {
        Detail::TriangleRun run;
        run.first = i;
        // Counted in indices, not triangles; the last run takes what is left over.
        run.count = std::min(Detail::kRunTriangles * 3, startIndices.size() - i);
        run.box = {pool.Position(startIndices[i]), pool.Position(startIndices[i])};
        for (std::size_t k = i; k < i + run.count; ++k) {
            run.box.Add(pool.Position(startIndices[k]));
        }
        startRuns.push_back(run);
    }
    std::vector<SlicedPiece> pieces;
    for (uint32_t j = 0; j < siteCount; ++j) {
        planes.clear();
        for (uint32_t i = 0; i < siteCount; ++i) {
            if (i == j) {
                continue;
            }
            const Vector3 diff = sites[j] - sites[i];
            const float length = diff.Length();
            // Sites this close have no dependable direction between them, and dividing by the
            // length could give a non-finite normal.
            if (length < 1e-8f) {
                continue;
            }
            const Vector3 n = diff / length;
            // The normal points toward site j and the plane passes through the midpoint, so
            // positive distances are nearer j. With j at x = 4 and i at x = 0, the offset is -2
            // and a point at x = 3 scores 1.
            planes.emplace_back(n, -n.Dot((sites[j] + sites[i]) * 0.5f));
        }
        SlicedPiece piece;
        if (planes.empty()) {
            piece.vertices = vertices;
            piece.indices = startIndices;
        } else {
            // Every plane but the last keeps indices into the pool; the last gives the piece its own vertices.
            pool.Truncate();
            // Drops what the previous piece appended; the mesh's indices in front of it serve
            // every piece.
            pieceIndices.size = startIndices.size();
            int current = 2;
            int next = 0;
            bool dropped = false;
            for (std::size_t p = 0; p + 1 < planes.size(); ++p) {
                const auto& [n, offset] = planes[p];
                sides.Find(pieceRuns[current], n, offset);
                // The input list stays current here, since nothing was written to the other one.
                if (sides.KeepsAll()) {
                    continue;
                }
                std::vector<Detail::TriangleRun>& outRuns = pieceRuns[next];
                if (Detail::ClipPool(pool, pieceIndices, pieceRuns[current], sides, n, offset, pieceIndices, outRuns,
                                     nullptr, scratch.candidates) == 0) {
                    // Nothing is left on the kept side, so the remaining planes cannot bring the
                    // piece back.
                    dropped = true;
                    break;
                }
                // With fewer than three distinct rim points there is no cap, and the clipped runs
                // go on alone.
                if (Detail::BuildCap(scratch, n)) {
                    const uint32_t centre = pool.AddCap(scratch, n);
                    const auto rimCount = static_cast<uint32_t>(scratch.points.size() - 1);
                    uint32_t* fan = pieceIndices.Room(std::size_t{rimCount} * 3);
                    const Vector3& centrePosition = scratch.points[0].first;
                    for (uint32_t k = 0; k < rimCount; ++k) {
                        // Wraps to close the fan: with 4 rim points, k = 3 is joined to point 0.
                        const uint32_t following = (k + 1) % rimCount;
                        *fan++ = centre;
                        *fan++ = centre + 1 + k;
                        *fan++ = centre + 1 + following;
                        // The fan in runs of its own, so a plane through the cap clips only the wedges it crosses.
                        if (k % Detail::kRunTriangles == 0) {
                            outRuns.push_back(
                                {pieceIndices.size + std::size_t{k} * 3, 0, {centrePosition, centrePosition}});
                        }
                        // A run was pushed at k = 0, so this is a fan run and not one written by
                        // the clipping.
                        Detail::TriangleRun& run = outRuns.back();
                        run.count += 3;
                        run.box.Add(scratch.points[k + 1].first);
                        run.box.Add(scratch.points[following + 1].first);
                    }
                    // Raised only after the loop, because the runs' first offsets are counted from
                    // the old end.
                    pieceIndices.size += std::size_t{rimCount} * 3;
                }
                Detail::CompactPieceIndices(pieceIndices, startIndices.size(), outRuns, lastPolygons);
                current = next;
                next = next == 0 ? 1 : 0;
            }
            const auto& [n, offset] = planes.back();
            // A dropped piece must not reach ClipLast, as current still names the runs from before
            // the plane that emptied it.
            if (dropped || !Detail::ClipLast(pool, pieceIndices, pieceRuns[current], n, offset, scratch, sides,
                                             lastPolygons, pieceRuns[next], lastCounts, piece)) {
                continue;
            }
        }
        ComputePieceStats(piece);
        // Slivers are left out, so there can be fewer pieces than sites and a piece's place in the
        // result is not its site's number.
        if (piece.volume > 1e-6f) {
            pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

// Expects t from 0 to 1 and does not clamp it. The tangent's direction is blended without
// renormalising, and its w is copied from a whatever t is.
Vertex InterpolateVertex(const Vertex& a, const Vertex& b, float t)
{
    const auto lerp = [t](float x, float y) { return x + t * (y - x); };
    Vertex v;
    v.position = a.position + (b.position - a.position) * t;
    v.normal = a.normal + (b.normal - a.normal) * t;
    // Opposite normals cancel halfway; the near-zero result is left as it is, not divided by its
    // length.
    if (const float length = v.normal.Length(); length > 1e-6f) {
        v.normal /= length;
    }
    v.uv = {lerp(a.uv.x, b.uv.x), lerp(a.uv.y, b.uv.y)};
    v.color = {lerp(a.color.x, b.color.x), lerp(a.color.y, b.color.y), lerp(a.color.z, b.color.z),
               lerp(a.color.w, b.color.w)};
    v.tangent = {lerp(a.tangent.x, b.tangent.x), lerp(a.tangent.y, b.tangent.y), lerp(a.tangent.z, b.tangent.z),
                 a.tangent.w};
    v.boneWeights = {lerp(a.boneWeights.x, b.boneWeights.x), lerp(a.boneWeights.y, b.boneWeights.y),
                     lerp(a.boneWeights.z, b.boneWeights.z), lerp(a.boneWeights.w, b.boneWeights.w)};
    // Indices are names, not amounts: halfway between bones 2 and 8 is not bone 5. At exactly 0.5
    // b is taken.
    const Vertex& nearer = t < 0.5f ? a : b;
    std::copy(std::begin(nearer.boneIndices), std::end(nearer.boneIndices), std::begin(v.boneIndices));
    return v;
}

void ComputePieceStats(SlicedPiece& piece)
{
    // Returns before front() and the division by the vertex count, neither of which is valid for
    // an empty list.
    if (piece.vertices.empty()) {
        piece.centroid = {};
        piece.boundsMin = {};
        piece.boundsMax = {};
        piece.volume = 0.0f;
        return;
    }
    Vector3 sum;
    Vector3 low = piece.vertices.front().position;
    Vector3 high = low;
    for (const Vertex& vertex : piece.vertices) {
        sum += vertex.position;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], vertex.position[axis]);
            high[axis] = std::max(high[axis], vertex.position[axis]);
        }
    }
    // A corner repeated in several triangles counts once per copy, so densely cut areas pull the
    // mean toward them.
    piece.centroid = sum / static_cast<float>(piece.vertices.size());
    piece.boundsMin = low;
    piece.boundsMax = high;
    // A box of 2 by 1 by 1 gives 1. A piece flat along any axis gives 0, which SliceMesh discards.
    piece.volume = 0.5f * (high.x - low.x) * (high.y - low.y) * (high.z - low.z);
}

} // namespace Orvek::Simulation::MeshSlicer
