#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Math/Vector3.h"
#include "Simulation/MeshSlicer.h"
#include "Simulation/MeshSlicerCap.h"
#include "Simulation/MeshSlicerPiecePool.h"
#include "Simulation/MeshSlicerRimSearch.h"

// A slicer's piece clipped plane by plane on the pool, in runs of triangles with boxes around them. Internal to
// the mesh slicer.
namespace Orvek::Simulation::MeshSlicer::Detail {

/// A box around a piece's points.
struct PieceBox {
    Math::Vector3 low;
    Math::Vector3 high;

    void Add(const Math::Vector3& p)
    {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
};

/// Where a box's points lie against the plane n · p + offset >= 0, as far as a clip's own (float) distances can
/// tell: the margin is far above their error and the bound's own.
enum class BoxSide : uint8_t {
    Inside,  ///< every point is kept, none within kRimDistance: the triangles are kept whole and add no rim
    Outside, ///< every point is cut away
    Across,
};

inline BoxSide SideOf(const PieceBox& box, const Math::Vector3& n, float offset)
{
    // In float, as the clips: the bound's own rounding (a few parts in 10^7 of the scale) takes the first half of
    // the margin, so the second still stands above the clip's error as the margin of 1e-5 did in double.
    float nearest = offset;
    float farthest = offset;
    float scale = std::fabs(offset);
    const float normal[3] = {n.x, n.y, n.z};
    const float low[3] = {box.low.x, box.low.y, box.low.z};
    const float high[3] = {box.high.x, box.high.y, box.high.z};
    for (int axis = 0; axis < 3; ++axis) {
        const float atLow = normal[axis] * low[axis];
        const float atHigh = normal[axis] * high[axis];
        nearest += std::min(atLow, atHigh);
        farthest += std::max(atLow, atHigh);
        scale += std::max(std::fabs(atLow), std::fabs(atHigh));
    }
    const float margin = 2e-5f * scale;
    if (nearest > kRimDistance + margin) {
        return BoxSide::Inside;
    }
    return farthest < -margin ? BoxSide::Outside : BoxSide::Across;
}

/// A run of a piece's triangles with a box around their corners: a plane that leaves the box whole keeps the run
/// as it is, one that misses it drops it, so only the runs it crosses are clipped triangle by triangle.
struct TriangleRun {
    std::size_t first = 0; ///< into the piece's indices
    std::size_t count = 0; ///< indices
    PieceBox box;
};

/// The mesh's runs: triangles in mesh order lie near each other, so short runs have small boxes.
inline constexpr std::size_t kRunTriangles = 8;

/// Where a plane leaves each of a piece's runs, and how many triangles lie in the runs it keeps whole and in those
/// it crosses.
struct RunSides {
    std::vector<BoxSide> sides; ///< one per run
    std::size_t wholeTriangles = 0;
    std::size_t crossedTriangles = 0;
    std::size_t droppedRuns = 0;

    void Find(const std::vector<TriangleRun>& runs, const Math::Vector3& normal, float offset)
    {
        sides.resize(runs.size());
        wholeTriangles = 0;
        crossedTriangles = 0;
        droppedRuns = 0;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            sides[r] = SideOf(runs[r].box, normal, offset);
            if (sides[r] == BoxSide::Inside) {
                wholeTriangles += runs[r].count / 3;
            } else if (sides[r] == BoxSide::Across) {
                crossedTriangles += runs[r].count / 3;
            } else {
                ++droppedRuns;
            }
        }
    }

    /// The plane keeps every triangle as it is: it cuts nothing and leaves no rim to cap.
    bool KeepsAll() const { return wholeTriangles != 0 && crossedTriangles == 0 && droppedRuns == 0; }
};

/// One plane of a piece on the pool: keeps the side n · p + offset >= 0, runs as sides found them. Writes each kept
/// triangle's polygon (its three corners, or 3 or 4 corners with cut points added to the pool) after the end of
/// polygons, with its corner count in counts when counts is given, else as its fan's triangles; its runs to
/// outRuns; and lists in rim the kept positions within kRimDistance of the plane in the order the vertex-copying
/// Clip lists them. With counts (the piece's last plane) every kept polygon is written, in order; without, a run
/// the plane keeps whole is passed on as it stands, so polygons may be indices itself. Gives the number of
/// polygons.
std::size_t ClipPool(PiecePool& pool, const IndexList& indices, const std::vector<TriangleRun>& runs,
                     const RunSides& sides, const Math::Vector3& normal, float offset, IndexList& polygons,
                     std::vector<TriangleRun>& outRuns, std::vector<uint8_t>* counts, std::vector<Math::Vector3>& rim);

/// The piece's last plane into piece: each kept polygon gets its own vertices, fanned, as the vertex-copying Clip
/// gives them, then the cap. False when nothing is kept.
bool ClipLast(PiecePool& pool, const IndexList& indices, const std::vector<TriangleRun>& runs,
              const Math::Vector3& normal, float offset, CapScratch& scratch, RunSides& sides, IndexList& polygons,
              std::vector<TriangleRun>& outRuns, std::vector<uint8_t>& counts, SlicedPiece& piece);

/// Closes up the piece's runs that lie past the mesh's own indices once what the planes appended and cut away again
/// outweighs them: where every plane crosses every run (large triangles), each plane would otherwise leave a copy of
/// the whole piece behind. The runs keep their order, so the clips that follow see the same triangles.
void CompactPieceIndices(IndexList& indices, std::size_t meshIndices, std::vector<TriangleRun>& runs, IndexList& spare);

} // namespace Orvek::Simulation::MeshSlicer::Detail
