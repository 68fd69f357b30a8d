/*
 * Cuts triangles by a plane and keeps the side where normal · p + offset is not negative, in two
 * ways. One copies whole vertices between vertex and index vectors. The other works on indices
 * into a shared point pool, run by run: it appends what it keeps to an index list, adds points
 * where edges cross the plane and gathers the positions near the plane. The last plane turns the
 * kept polygons into real vertices and closes the hole with a cap built from those positions.
 * Between planes, compaction packs the live runs together once abandoned indices pile up.
 */
#include "Simulation/MeshSlicerClipping.h"

#include <limits>

namespace Orvek::Simulation::MeshSlicer {

namespace Detail {

namespace {

using ECS::Vertex;
using Math::Vector3;

/// ClipByPlane that, when rim is given, also lists the kept positions within kRimDistance of the plane in vertex
/// order, as CapCutWith would find them, from the distances the clip computes anyway.
void Clip(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices, const Vector3& normal,
          float offset, std::vector<Vertex>& outVertices, std::vector<uint32_t>& outIndices, std::vector<Vector3>* rim)
{
    // The outputs are emptied before the input is read, so they must not be the input vectors.
    outVertices.clear();
    outIndices.clear();
    if (rim != nullptr) {
        rim->clear();
    }
    const auto keep = [&](const Vertex& vertex, float distance) {
        outVertices.push_back(vertex);
        if (rim != nullptr && std::fabs(distance) < kRimDistance) {
            rim->push_back(vertex.position);
        }
    };
    const std::size_t vertexCount = vertices.size();
    // Leftover indices that form no full triangle are ignored: of 8 indices, 6 are read.
    const std::size_t whole = indices.size() - indices.size() % 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        const uint32_t a = indices[i];
        const uint32_t b = indices[i + 1];
        const uint32_t c = indices[i + 2];
        // One index out of range drops the whole triangle before a vertex is read.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) {
            continue;
        }
        const Vertex* corners[3] = {&vertices[a], &vertices[b], &vertices[c]};
        float distance[3];
        bool inside[3];
        int insideCount = 0;
        for (int k = 0; k < 3; ++k) {
            distance[k] = normal.Dot(corners[k]->position) + offset;
            // A corner exactly on the plane counts as inside. An edge that changes side therefore
            // joins a distance >= 0 to one below 0, and the division for t below cannot be by
            // zero.
            inside[k] = distance[k] >= 0.0f;
            insideCount += inside[k] ? 1 : 0;
        }
        if (insideCount == 0) {
            continue;
        }
        const auto base = static_cast<uint32_t>(outVertices.size());
        if (insideCount == 3) {
            for (int k = 0; k < 3; ++k) {
                keep(*corners[k], distance[k]);
            }
            outIndices.push_back(base);
            outIndices.push_back(base + 1);
            outIndices.push_back(base + 2);
            continue;
        }
        uint32_t count = 0;
        // Walking the edges in order keeps the triangle's winding. With only a inside, it emits a,
        // the cut on ab and the cut on ca; with a and b inside, it emits a, b, the cut on bc and
        // the cut on ca.
        for (int k = 0; k < 3; ++k) {
            const int next = (k + 1) % 3;
            if (inside[k]) {
                keep(*corners[k], distance[k]);
                ++count;
            }
            if (inside[k] != inside[next]) {
                // Distances 3 and -1 give t = 3 / 4 = 0.75; walked the other way, -1 / -4 = 0.25,
                // which is the same point.
                const float t = distance[k] / (distance[k] - distance[next]);
                const Vertex cut = InterpolateVertex(*corners[k], *corners[next], t);
                // The distance is measured again from the rounded position instead of being taken
                // as 0, so cut points pass the same rim test as corners.
                keep(cut, normal.Dot(cut.position) + offset);
                ++count;
            }
        }
        for (uint32_t k = 1; k + 1 < count; ++k) {
            outIndices.push_back(base);
            outIndices.push_back(base + k);
            outIndices.push_back(base + k + 1);
        }
    }
}

} // namespace

std::size_t ClipPool(PiecePool& pool, const IndexList& indices, const std::vector<TriangleRun>& runs,
                     const RunSides& sides, const Vector3& normal, float offset, IndexList& polygons,
                     std::vector<TriangleRun>& outRuns, std::vector<uint8_t>* counts, std::vector<Vector3>& rim)
{
    // outRuns is emptied here while runs is still to be read, so they must be different vectors.
    rim.clear();
    outRuns.clear();
    if (counts != nullptr) {
        counts->clear();
    }
    // A crossed triangle changes side on at most two edges, and AddCut writes without checking for
    // room.
    pool.Reserve(sides.crossedTriangles * 2);
    // Two triangles of three, or one polygon of four, at most per crossed triangle. Taken before any input is read:
    // the room may move the input when it is the same list.
    uint32_t* out = polygons.Room(sides.crossedTriangles * 6 + (counts != nullptr ? sides.wholeTriangles * 3 : 0));
    // polygons.size stays at its old value until the end, so a new run's place is that size plus
    // the distance written from here.
    uint32_t* const first = out;
    std::size_t made = 0;
    constexpr float kFar = std::numeric_limits<float>::max();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const TriangleRun& run = runs[r];
        const BoxSide side = sides.sides[r];
        if (side == BoxSide::Outside) {
            continue;
        }
        // Taken after Room, since growing the storage would leave an earlier pointer dangling when
        // both lists are one.
        const uint32_t* in = indices.begin() + run.first;
        if (side == BoxSide::Inside) {
            made += run.count / 3;
            // The run keeps its place in indices while new runs get places in polygons; the two
            // agree only when both are the same list.
            if (counts == nullptr) {
                outRuns.push_back(run);
                continue;
            }
            const auto runStart = static_cast<std::size_t>(out - first);
            out = std::copy_n(in, run.count, out);
            counts->insert(counts->end(), run.count / 3, uint8_t{3});
            outRuns.push_back({polygons.size + runStart, run.count, run.box});
            continue;
        }
        // What the plane keeps of the run becomes runs of its own, each with its own box.
        std::size_t runFrom = static_cast<std::size_t>(out - first);
        // An inverted box, so the first point added sets both bounds.
        PieceBox box{{kFar, kFar, kFar}, {-kFar, -kFar, -kFar}};
        const auto closeRun = [&]() {
            const auto runTo = static_cast<std::size_t>(out - first);
            // A run with nothing left after the clip is not passed on.
            if (runTo > runFrom) {
                outRuns.push_back({polygons.size + runFrom, runTo - runFrom, box});
            }
            runFrom = runTo;
            box = {{kFar, kFar, kFar}, {-kFar, -kFar, -kFar}};
        };
        const auto keep = [&](uint32_t point, float distance) {
            const Vector3& position = pool.Position(point);
            if (std::fabs(distance) < kRimDistance) {
                rim.push_back(position);
            }
            box.Add(position);
        };
        for (std::size_t i = 0; i < run.count; i += 3, in += 3) {
            // Tested before a triangle is added, so a run closes at 24 indices or a little more:
            // at most 23 are there already and one triangle adds up to 6. With counts, 4-corner
            // polygons mean a run's count need not be a multiple of three.
            if (static_cast<std::size_t>(out - first) - runFrom >= kRunTriangles * 3) {
                closeRun();
            }
            // Unlike in Clip, corners are not range-checked: they must be points already in the
            // pool.
            const uint32_t corners[3] = {in[0], in[1], in[2]};
            const float distance[3] = {normal.Dot(pool.Position(corners[0])) + offset,
                                       normal.Dot(pool.Position(corners[1])) + offset,
                                       normal.Dot(pool.Position(corners[2])) + offset};
            const bool inside[3] = {distance[0] >= 0.0f, distance[1] >= 0.0f, distance[2] >= 0.0f};
            const int insideCount = (inside[0] ? 1 : 0) + (inside[1] ? 1 : 0) + (inside[2] ? 1 : 0);
            if (insideCount == 0) {
                continue;
            }
            // Counts polygons, so a triangle cut to four corners adds one even when it is written
            // as two triangles.
            ++made;
            if (insideCount == 3) {
                for (int k = 0; k < 3; ++k) {
                    keep(corners[k], distance[k]);
                    *out++ = corners[k];
                }
                if (counts != nullptr) {
                    counts->push_back(3);
                }
                continue;
            }
            uint32_t polygon[4];
            uint32_t count = 0;
            for (int k = 0; k < 3; ++k) {
                const int next = (k + 1) % 3;
                if (inside[k]) {
                    keep(corners[k], distance[k]);
                    polygon[count++] = corners[k];
                }
                if (inside[k] != inside[next]) {
                    const float t = distance[k] / (distance[k] - distance[next]);
                    // Cuts are not shared: two triangles meeting at a crossed edge add a point
                    // apiece, so the rim can list the same position more than once.
                    const uint32_t cut = pool.AddCut(corners[k], corners[next], t);
                    keep(cut, normal.Dot(pool.Position(cut)) + offset);
                    polygon[count++] = cut;
                }
            }
            if (counts != nullptr) {
                // The last plane keeps polygons whole: their triangles share the polygon's vertices.
                out = std::copy_n(polygon, count, out);
                counts->push_back(static_cast<uint8_t>(count));
            } else {
                for (uint32_t k = 1; k + 1 < count; ++k) {
                    *out++ = polygon[0];
                    *out++ = polygon[k];
                    *out++ = polygon[k + 1];
                }
            }
        }
        closeRun();
    }
    // Only now do the written indices become part of the list.
    polygons.size += static_cast<std::size_t>(out - first);
    return made;
}

bool ClipLast(PiecePool& pool, const IndexList& indices, const std::vector<TriangleRun>& runs, const Vector3& normal,
              float offset, CapScratch& scratch, RunSides& sides, IndexList& polygons,
              std::vector<TriangleRun>& outRuns, std::vector<uint8_t>& counts, SlicedPiece& piece)
{
    // Writing restarts at the front of polygons, so here it must not be the list passed as
    // indices.
    polygons.size = 0;
    sides.Find(runs, normal, offset);
    // Returns before piece is touched. Otherwise the clip has filled scratch.candidates, which
    // BuildCap reads next.
    if (ClipPool(pool, indices, runs, sides, normal, offset, polygons, outRuns, &counts, scratch.candidates) == 0) {
        return false;
    }
    const bool capped = BuildCap(scratch, normal);
    std::size_t triangles = 0;
    for (const uint8_t count : counts) {
        // A fan has two triangles fewer than corners: 3 give 1, 4 give 2.
        triangles += count - 2u;
    }
    const std::size_t capPoints = capped ? scratch.points.size() : 0;
    // Sized once: the piece is the call's result and keeps its storage.
    piece.vertices.reserve(polygons.size + capPoints);
    // scratch.points holds the centre too, so the cap has one triangle per rim point: 13 points
    // make 12 triangles, or 36 indices.
    piece.indices.reserve((triangles + (capped ? capPoints - 1 : 0)) * 3);
    // Must follow the clip, whose new cut points need places before Made is asked for them.
    pool.PrepareVertices();
    const uint32_t* corner = polygons.begin();
    for (const uint8_t count : counts) {
        const auto base = static_cast<uint32_t>(piece.vertices.size());
        for (uint32_t k = 0; k < count; ++k) {
            piece.vertices.push_back(pool.Made(*corner++));
        }
        for (uint32_t k = 1; k + 1 < count; ++k) {
            piece.indices.push_back(base);
            piece.indices.push_back(base + k);
            piece.indices.push_back(base + k + 1);
        }
    }
    if (capped) {
        // Taken before the cap is appended, as the centre comes first in scratch.points and the
        // rim follows it.
        const auto centreIndex = static_cast<uint32_t>(piece.vertices.size());
        for (const auto& [position, uv] : scratch.points) {
            piece.vertices.push_back(CapVertex(position, normal, uv));
        }
        AppendFan(centreIndex, static_cast<uint32_t>(capPoints - 1), piece.indices);
    }
    return true;
}

void CompactPieceIndices(IndexList& indices, std::size_t meshIndices, std::vector<TriangleRun>& runs, IndexList& spare)
{
    constexpr std::size_t kSlack = std::size_t{1} << 16;
    std::size_t live = 0;
    for (const TriangleRun& run : runs) {
        // Runs below meshIndices still use the mesh's own indices, which stay where they are.
        if (run.first >= meshIndices) {
            live += run.count;
        }
    }
    // With 10,000 live indices, up to 40,000 + 65,536 = 105,536 may lie past the mesh's before
    // packing starts. The constant part spares small pieces the copying. The size must not be
    // below meshIndices, or the unsigned difference wraps.
    if (indices.size - meshIndices <= 4 * live + kSlack) {
        return;
    }
    // Packing goes through a second list because run order need not be storage order: a clipped
    // run sits near the end while a later one kept whole stays further forward, and packing in
    // place could overwrite it unread.
    spare.size = 0;
    uint32_t* const first = spare.Room(live);
    uint32_t* out = first;
    for (TriangleRun& run : runs) {
        if (run.first >= meshIndices) {
            const uint32_t* in = indices.begin() + run.first;
            // Already the run's final place in indices, though its data reaches it only with the
            // copy back below; the old place is read first.
            run.first = meshIndices + static_cast<std::size_t>(out - first);
            out = std::copy_n(in, run.count, out);
        }
    }
    std::copy(first, out, indices.storage.data() + meshIndices);
    indices.size = meshIndices + live;
}

} // namespace Detail

// Leaves the cut open: no rim is listed and no cap is added.
void ClipByPlane(const std::vector<ECS::Vertex>& vertices, const std::vector<uint32_t>& indices,
                 const Math::Vector3& normal, float offset, std::vector<ECS::Vertex>& outVertices,
                 std::vector<uint32_t>& outIndices)
{
    Detail::Clip(vertices, indices, normal, offset, outVertices, outIndices, nullptr);
}

} // namespace Orvek::Simulation::MeshSlicer
