#include "ECS/Systems/SceneDraw/PrimitiveMeshes.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"

namespace Orvek::Renderer {

void BuildUVSphere(ECS::MeshComponent& mesh, float radius, uint32_t segments, uint32_t rings)
{
    constexpr float kPi = 3.14159265f;
    segments = std::max(segments, 3u);
    rings = std::max(rings, 2u);
    mesh.vertices.clear();
    mesh.indices.clear();
    mesh.subMeshes.clear();
    for (uint32_t ring = 0; ring <= rings; ++ring) {
        const float v = static_cast<float>(ring) / static_cast<float>(rings);
        const float phi = v * kPi;
        for (uint32_t segment = 0; segment <= segments; ++segment) {
            const float u = static_cast<float>(segment) / static_cast<float>(segments);
            const float theta = u * 2.0f * kPi;
            ECS::Vertex vertex;
            vertex.normal = {std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            vertex.position = vertex.normal * radius;
            vertex.uv = {u, v};
            vertex.tangent = {-std::sin(theta), 0.0f, std::cos(theta), 1.0f};
            mesh.vertices.push_back(vertex);
        }
    }
    const uint32_t stride = segments + 1;
    for (uint32_t ring = 0; ring < rings; ++ring) {
        for (uint32_t segment = 0; segment < segments; ++segment) {
            const uint32_t a = ring * stride + segment;
            const uint32_t b = a + stride;
            mesh.indices.insert(mesh.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    }
    mesh.boundsMin = {-radius, -radius, -radius};
    mesh.boundsMax = {radius, radius, radius};
    mesh.boundsDirty = false;
}

} // namespace Orvek::Renderer
