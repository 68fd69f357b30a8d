#include "ECS/Systems/Passes/ComputeLightingRecords.h"

#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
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

void BuildClusterLights(const World& world, std::vector<Renderer::ClusterLight>& out)
{
    out.clear();
    const ComponentPool<LightComponent>* lights = world.FindPool<LightComponent>();
    if (lights == nullptr) {
        return;
    }
    const ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
    const std::vector<Entity>& entities = lights->GetEntities();
    const auto components = lights->GetComponents();
    out.reserve(std::min<size_t>(components.size(), Renderer::kMaxClusterLights));
    for (size_t i = 0; i < components.size() && out.size() < Renderer::kMaxClusterLights; ++i) {
        const LightComponent& light = components[i];
        if (TypeOf(light) == LightType::Directional) {
            continue;
        }
        const TransformComponent* transform = transforms != nullptr ? transforms->Get(entities[i]) : nullptr;
        Renderer::ClusterLight& record = out.emplace_back();
        if (transform != nullptr) {
            record.position[0] = transform->position.x;
            record.position[1] = transform->position.y;
            record.position[2] = transform->position.z;
        }
        record.range = light.range;
        record.color[0] = light.color.x;
        record.color[1] = light.color.y;
        record.color[2] = light.color.z;
        record.intensity = light.intensity;
        if (TypeOf(light) == LightType::Spot) {
            const Math::Vector3 direction =
                transform != nullptr ? Forward(transform->rotation) : Math::Vector3{0.0f, -1.0f, 0.0f};
            record.direction[0] = direction.x;
            record.direction[1] = direction.y;
            record.direction[2] = direction.z;
            record.outerConeAngle = light.outerConeAngle;
        }
    }
}

SunLight FindSun(const World& world)
{
    SunLight sun;
    const ComponentPool<LightComponent>* lights = world.FindPool<LightComponent>();
    if (lights == nullptr) {
        return sun;
    }
    const ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
    const auto components = lights->GetComponents();
    for (size_t i = 0; i < components.size(); ++i) {
        if (TypeOf(components[i]) != LightType::Directional) {
            continue;
        }
        sun.color = components[i].color;
        sun.intensity = components[i].intensity;
        if (const TransformComponent* transform =
                transforms != nullptr ? transforms->Get(lights->GetEntities()[i]) : nullptr) {
            sun.direction = Forward(transform->rotation);
        }
        break;
    }
    return sun;
}

bool GatherVoxelTriangles(const World& world, const std::function<Math::Matrix4(Entity)>& worldMatrix,
                          std::vector<float>& out, size_t maxTriangles)
{
    out.clear();
    const ComponentPool<MeshComponent>* meshes = world.FindPool<MeshComponent>();
    const ComponentPool<TransformComponent>* transforms = world.FindPool<TransformComponent>();
    if (meshes == nullptr || transforms == nullptr) {
        return false;
    }
    const std::vector<Entity>& entities = meshes->GetEntities();
    const auto components = meshes->GetComponents();
    for (size_t m = 0; m < components.size(); ++m) {
        const TransformComponent* transform = transforms->Get(entities[m]);
        if (transform == nullptr || !transform->visible) {
            continue;
        }
        const MeshComponent& mesh = components[m];
        const Math::Matrix4 matrix = worldMatrix(entities[m]);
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
