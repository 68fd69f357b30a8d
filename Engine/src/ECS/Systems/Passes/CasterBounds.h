#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Math/Matrix4.h"
#include "Math/Vector3.h"

namespace Orvek::ECS {

struct Vertex;

/// A mesh's local box as uploaded, and what skinning can do to it.
struct MeshExtent {
    Math::Vector3 min{0.0f, 0.0f, 0.0f};
    Math::Vector3 max{0.0f, 0.0f, 0.0f};
    /// Every vertex is unskinned (weights summing to 0) or a blend of its bones with weights >= 0 summing to 1,
    /// so a skinned vertex stays inside the hull of the box moved by each bone.
    bool skinHull = false;
    /// One past the highest bone index a weighted vertex names.
    uint32_t boneLimit = 0;
};

/// The box and skinning facts of vertices; an empty list gives an empty box at the origin.
MeshExtent MeasureMeshExtent(const std::vector<Vertex>& vertices);

/// A world-space box that holds every vertex of a caster drawn with world (and bones, count of them, when
/// skinned: null for an unskinned draw). False when no box can be promised (bones the mesh names are
/// missing, or weights that do not blend).
bool CasterWorldBox(const MeshExtent& extent, const Math::Matrix4& world, const Math::Matrix4* bones, size_t count,
                    Math::Vector3& outMin, Math::Vector3& outMax);

/// The box's corners through a light's view-projection, as clip-space x and y bounds (after the division):
/// outLo and outHi hold x in [0], y in [1]. False when no bounds can be promised (a corner behind a
/// perspective light's eye, or non-finite).
bool BoxLightViewBounds(const Math::Vector3& min, const Math::Vector3& max, const Math::Matrix4& lightViewProj,
                        float (&outLo)[2], float (&outHi)[2]);

/// Whether clip-space x and y bounds from BoxLightViewBounds reach the map's texels.
bool LightViewBoundsReachMap(const float (&lo)[2], const float (&hi)[2]);

/// Whether a box seen through a light's view-projection can reach the map's texels: false only when it lies
/// wholly beside the map (left, right, above or below), where the rasteriser makes no fragments of it.
bool BoxReachesLightView(const Math::Vector3& min, const Math::Vector3& max, const Math::Matrix4& lightViewProj);

} // namespace Orvek::ECS
