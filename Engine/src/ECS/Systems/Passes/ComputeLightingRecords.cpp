#include "ECS/Systems/Passes/ComputeLightingRecords.h"

#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/SceneGather.h"
#include "Math/Finite.h"
#include "Math/Quaternion.h"

namespace Orvek::ECS {

namespace {

/// The rotation's forward axis, normalised; zero for a degenerate rotation.
Math::Vector3 Forward(const Math::Quaternion& rotation)
{
    const Math::Vector3 forward = rotation.Rotate({0.0f, 0.0f, -1.0f});
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    if (!(length > 1.1920929e-7f)) {
        return {};
    }
    return {forward.x / length, forward.y / length, forward.z / length};
}

} // namespace

void BuildClusterLights(std::span<const GatheredLight> lights, std::vector<Renderer::ClusterLight>& out)
{
    out.clear();
    out.reserve(std::min<size_t>(lights.size(), Renderer::kMaxClusterLights));
    for (size_t i = 0; i < lights.size() && out.size() < Renderer::kMaxClusterLights; ++i) {
        const GatheredLight& gathered = lights[i];
        const LightComponent& light = gathered.light;
        if (TypeOf(light) == LightType::Directional) {
            continue;
        }
        Renderer::ClusterLight& record = out.emplace_back();
        if (gathered.placed) {
            record.position[0] = gathered.position.x;
            record.position[1] = gathered.position.y;
            record.position[2] = gathered.position.z;
        }
        record.range = light.range;
        record.color[0] = light.color.x;
        record.color[1] = light.color.y;
        record.color[2] = light.color.z;
        record.intensity = light.intensity;
        if (TypeOf(light) == LightType::Spot) {
            const Math::Vector3 direction =
                gathered.placed ? Forward(gathered.rotation) : Math::Vector3{0.0f, -1.0f, 0.0f};
            record.direction[0] = direction.x;
            record.direction[1] = direction.y;
            record.direction[2] = direction.z;
            record.outerConeAngle = light.outerConeAngle;
        }
    }
}

SunLight FindSun(std::span<const GatheredLight> lights)
{
    SunLight sun;
    for (const GatheredLight& gathered : lights) {
        if (TypeOf(gathered.light) != LightType::Directional) {
            continue;
        }
        sun.color = gathered.light.color;
        sun.intensity = gathered.light.intensity;
        if (gathered.placed) {
            sun.direction = Forward(gathered.rotation);
        }
        break;
    }
    return sun;
}

bool GatherVoxelTriangles(const SceneGather& gather, const std::function<Math::Matrix4(Entity)>& worldMatrix,
                          std::vector<float>& out, size_t maxTriangles)
{
    out.clear();
    for (const GatheredMesh& gathered : gather.Meshes()) {
        if (!gathered.Has(GatheredMesh::kDrawn)) {
            continue;
        }
        const MeshComponent& mesh = *gathered.mesh;
        const Math::Matrix4 matrix = worldMatrix(gathered.entity);
        const size_t vertexCount = mesh.vertices.size();
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            const uint32_t corner[3] = {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]};
            if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) {
                continue;
            }
            Math::Vector3 points[3];
            bool finite = true;
            for (int c = 0; c < 3; ++c) {
                points[c] = matrix.TransformPoint(mesh.vertices[corner[c]].position);
                finite = finite && Math::IsFinite(points[c]);
            }
            if (!finite) {
                continue;
            }
            if (out.size() / 12 >= maxTriangles) {
                return true;
            }
            for (const Math::Vector3& point : points) {
                out.insert(out.end(), {point.x, point.y, point.z, 1.0f});
            }
        }
    }
    return false;
}

} // namespace Orvek::ECS
