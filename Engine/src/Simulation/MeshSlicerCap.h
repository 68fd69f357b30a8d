#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Simulation/MeshSlicerRimSearch.h"

// The caps that close a slicer's cuts: the rim found, ordered about its centre and fanned. Internal to the mesh
// slicer.
namespace Orvek::Simulation::MeshSlicer::Detail {

/// Reused by every cut of one SliceMesh call.
struct CapScratch {
    std::vector<Math::Vector3> candidates;
    std::vector<Math::Vector3> rim;
    std::vector<Math::Vector2> plane;               ///< a rim point's coordinates in the cap's plane
    std::vector<float> keys;                        ///< a rim point's pseudo-angle
    std::vector<std::pair<float, uint32_t>> angles; ///< a rim point's angle and its place among the rim points
    std::vector<uint32_t> order;
    std::vector<std::pair<Math::Vector3, Math::Vector2>> points; ///< the cap's centre, then its rim in angle order
    RimSearch search;
};

/// A cap's vertex: its normal points into the piece.
inline ECS::Vertex CapVertex(const Math::Vector3& position, const Math::Vector3& n, const Math::Vector2& uv)
{
    ECS::Vertex vertex;
    vertex.position = position;
    vertex.normal = n;
    vertex.uv = uv;
    vertex.color = {0.5f, 0.5f, 0.5f, 1.0f};
    vertex.tangent = {0.0f, 0.0f, 0.0f, 1.0f};
    return vertex;
}

/// The cap of the cut from scratch.candidates (the positions, in vertex order, that lie within kRimDistance of the
/// plane) into scratch.points with their uvs; false when there is none.
bool BuildCap(CapScratch& scratch, const Math::Vector3& n);

/// The cap's fan about its centre, whose vertex is centreIndex and whose rim vertices follow it.
void AppendFan(uint32_t centreIndex, uint32_t rimCount, std::vector<uint32_t>& indices);

} // namespace Orvek::Simulation::MeshSlicer::Detail
