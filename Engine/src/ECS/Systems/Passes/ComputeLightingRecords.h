#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ECS/Entity.h"
#include "Math/Matrix4.h"
#include "Math/Vector3.h"
#include "Renderer/ClusteredLighting.h"

namespace Orvek::ECS {

class SceneGather;
struct GatheredLight;

/// Fills out with one record per light whose type is not directional, in the gathered order (the World's); the
/// list is cut at the clustered system's 1024. A spot light's direction is its rotation applied to (0, 0, -1)
/// ((0, -1, 0) without a transform).
void BuildClusterLights(std::span<const GatheredLight> lights, std::vector<Renderer::ClusterLight>& out);

/// The sun the probe lighting and the fog are lit by: the first directional light (its colour, intensity and
/// forward direction, the default direction without a transform), else the default sun.
struct SunLight {
    Math::Vector3 direction{0.5f, 0.8f, 0.3f};
    Math::Vector3 color{1.0f, 0.95f, 0.9f};
    float intensity = 1.0f;
};
SunLight FindSun(std::span<const GatheredLight> lights);

/// The world-space triangles of the gathered mesh entities with a visible transform, three xyzw corners each,
/// for voxelisation; the first maxTriangles. Triangles with a non-finite corner or an index past the vertex list
/// are skipped. Returns true when triangles were left out for the cap.
bool GatherVoxelTriangles(const SceneGather& gather, const std::function<Math::Matrix4(Entity)>& worldMatrix,
                          std::vector<float>& out, size_t maxTriangles);

} // namespace Orvek::ECS
