#pragma once

#include <cstdint>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "Math/Vector3.h"

// Voronoi-style cutting of a triangle mesh: sites scattered in the mesh's box, each piece the part of the mesh
// nearer its own site than any other, found by clipping with every bisecting plane and capping each cut. Pure
// functions, no state.
namespace Orvek::Simulation {

/// What SliceMesh is asked for; callers set every field.
struct SliceParams {
    uint32_t pieceCount = 8;   ///< number of sites (at most kMaxSliceSites are used)
    float impactBias = 0.5f;   ///< 0 to 1: how far every site is pulled toward impactPoint
    Math::Vector3 impactPoint; ///< in the mesh's own coordinates
    uint32_t seed = 12345;     ///< start of the site generator
};

/// One cut-out piece: its own triangles (vertices never shared between triangles) with its statistics.
struct SlicedPiece {
    std::vector<ECS::Vertex> vertices;
    std::vector<uint32_t> indices;
    Math::Vector3 centroid; ///< mean of every vertex position
    Math::Vector3 boundsMin;
    Math::Vector3 boundsMax;
    float volume = 0.0f; ///< half the box volume: a rough estimate, not the enclosed volume
};

namespace MeshSlicer {

/// The work grows with sites squared times triangles; scene files may ask for any count, so more are not made.
inline constexpr uint32_t kMaxSliceSites = 64;

/// The pieces in site order; none for an empty mesh, fewer than two sites, a non-finite position or a flat box.
/// Triangles with an index past the vertex list and a trailing partial triangle are left out.
std::vector<SlicedPiece> SliceMesh(const std::vector<ECS::Vertex>& vertices, const std::vector<uint32_t>& indices,
                                   const SliceParams& params);

/// Keeps the side of the plane n · p + offset >= 0. Both outputs are emptied first.
void ClipByPlane(const std::vector<ECS::Vertex>& vertices, const std::vector<uint32_t>& indices,
                 const Math::Vector3& normal, float offset, std::vector<ECS::Vertex>& outVertices,
                 std::vector<uint32_t>& outIndices);

/// Appends a fan closing the cut of the plane: counter-clockwise about normal, which points into the piece.
void CapCut(std::vector<ECS::Vertex>& vertices, const Math::Vector3& normal, float offset,
            std::vector<uint32_t>& indices);

/// a + t (b - a) per attribute; the normal renormalised, tangent w and bone indices taken from the nearer end.
ECS::Vertex InterpolateVertex(const ECS::Vertex& a, const ECS::Vertex& b, float t);

/// Fills the centroid, bounds and volume from the vertices (zeros for none).
void ComputePieceStats(SlicedPiece& piece);

} // namespace MeshSlicer

} // namespace Orvek::Simulation
