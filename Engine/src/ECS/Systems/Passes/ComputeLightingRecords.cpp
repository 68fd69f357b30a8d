/*
 * Converts the gathered lights and meshes into the flat records that compute lighting reads. The
 * two light functions split the same list by type: one makes records of the lights that are not
 * directional, the other takes the first directional one, and both turn a rotation into an axis
 * the same way. The triangle function walks the gathered meshes instead and brings them into world
 * space. Nothing is kept between calls; the output vectors belong to the caller, who can pass the
 * same ones again to reuse their storage.
 */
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
/// Inlined into the record loop, whose spot lights would otherwise hold the loop's state across one call more.
[[gnu::always_inline]] inline Math::Vector3 Forward(const Math::Quaternion& rotation)
{
    const Math::Vector3 forward = rotation.Rotate({0.0f, 0.0f, -1.0f});
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    // Written as a negated comparison so that a NaN length also ends in the zero vector instead of
    // being divided by.
    if (!(length > 1.1920929e-7f)) {
        return {};
    }
    return {forward.x / length, forward.y / length, forward.z / length};
}

} // namespace

void BuildClusterLights(std::span<const GatheredLight> lights, std::vector<Renderer::ClusterLight>& out)
{
    // Room for every light, cut to the records made: a list kept from frame to frame is not built again, and
    // each record is written once, through a pointer the loop holds itself.
    out.resize(std::min<size_t>(lights.size(), Renderer::kMaxClusterLights));
    Renderer::ClusterLight* next = out.data();
    Renderer::ClusterLight* const end = next + out.size();
    // Directional lights use up no room: of 1030 lights with 10 directional, out starts at 1024
    // slots, 1020 are written and the last resize cuts the list to 1020.
    for (size_t i = 0; i < lights.size() && next != end; ++i) {
        const GatheredLight& gathered = lights[i];
        const LightComponent& light = gathered.light;
        const LightType type = TypeOf(light);
        if (type == LightType::Directional) {
            continue;
        }
        // The spot's axis first, so that no part of the record waits in registers across the rotation.
        Math::Vector3 direction{0.0f, 0.0f, 0.0f};
        float cone = 0.0f;
        if (type == LightType::Spot) {
            direction = gathered.placed ? Forward(gathered.rotation) : Math::Vector3{0.0f, -1.0f, 0.0f};
            cone = light.outerConeAngle;
        }
        const Math::Vector3 position = gathered.placed ? gathered.position : Math::Vector3{0.0f, 0.0f, 0.0f};
        // The slot may still hold an earlier call's values, so a field left unassigned here would
        // carry them over.
        Renderer::ClusterLight& record = *next++;
        record.position[0] = position.x;
        record.position[1] = position.y;
        record.position[2] = position.z;
        record.range = light.range;
        record.color[0] = light.color.x;
        record.color[1] = light.color.y;
        record.color[2] = light.color.z;
        record.intensity = light.intensity;
        record.direction[0] = direction.x;
        record.direction[1] = direction.y;
        record.direction[2] = direction.z;
        record.outerConeAngle = cone;
    }
    out.resize(static_cast<size_t>(next - out.data()));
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
        // An unplaced sun still gives its colour and intensity; only its direction stays at the
        // default.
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
        // Adding to i, not subtracting from the size, keeps lists shorter than three indices from
        // wrapping around. Of 7 indices, 0 to 5 make two triangles and the last is ignored.
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            const uint32_t corner[3] = {mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]};
            if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) {
                continue;
            }
            Math::Vector3 points[3];
            bool finite = true;
            for (int c = 0; c < 3; ++c) {
                // Tested after the transform, so a non-finite matrix drops the triangle just as a
                // bad vertex does.
                points[c] = matrix.TransformPoint(mesh.vertices[corner[c]].position);
                finite = finite && Math::IsFinite(points[c]);
            }
            if (!finite) {
                continue;
            }
            // A triangle is 12 floats. The cap is tested only once a usable triangle is in hand:
            // with a cap of 2, exactly two usable triangles return false, and a third finds 24 /
            // 12 = 2 and returns true.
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
