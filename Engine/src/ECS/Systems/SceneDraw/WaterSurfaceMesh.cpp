/*
 * Builds the drawable parts of a water volume: a flat vertex grid whose colour holds an edge fade,
 * and a material whose metallic and roughness follow the water type. The two builders share no
 * state and read only the component, so either may be called first, and a later change to the
 * component shows only in results built after it.
 */
#include "ECS/Systems/SceneDraw/WaterSurfaceMesh.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/WaterComponents.h"

namespace Orvek::Renderer {

namespace {

// Infinity passes the > 0 test, so the finite check is needed as well; NaN fails both.
bool IsUsableExtent(float extent) { return std::isfinite(extent) && extent > 0.0f; }

struct WaterShading {
    float metallic;
    float roughness;
};

WaterShading ShadingFor(int32_t waterType)
{
    // A type not listed takes the default pair, so an unexpected integer still gives a usable
    // shading.
    switch (waterType) {
    case 1: return {0.4f, 0.05f};
    case 2: return {0.25f, 0.15f};
    case 3: return {0.2f, 0.2f};
    default: return {0.3f, 0.1f};
    }
}

} // namespace

ECS::MeshComponent BuildWaterVolumeSurface(const ECS::WaterVolumeComponent& volume)
{
    ECS::MeshComponent mesh;
    const float hx = volume.halfExtents.x;
    const float hz = volume.halfExtents.z;
    if (!IsUsableExtent(hx) || !IsUsableExtent(hz)) {
        return mesh;
    }
    constexpr uint32_t kSide = kWaterGridSide;
    constexpr float kCells = static_cast<float>(kSide - 1);
    mesh.vertices.reserve(kSide * kSide);
    for (uint32_t n = 0; n < kSide; ++n) {
        const float v = static_cast<float>(n) / kCells;
        for (uint32_t i = 0; i < kSide; ++i) {
            const float u = static_cast<float>(i) / kCells;
            ECS::Vertex vertex;
            // Maps u and v from 0..1 to the full width around the origin: with hx = 5, u = 0.25
            // gives 2.5 - 5 = -2.5.
            vertex.position = {2.0f * u * hx - hx, 0.0f, 2.0f * v * hz - hz};
            vertex.normal = {0.0f, 1.0f, 0.0f};
            vertex.uv = {u, v};
            // Green carries the fade towards the edges; the material's base colour has the real green.
            const float edgeFade = std::min(1.0f, 2.0f * std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v)));
            // The fade is 0 on the border and 1 at the centre; u = 0.25 with v = 0.5 gives 2 *
            // 0.25 = 0.5.
            vertex.color = {volume.waterColor.x, edgeFade, volume.waterColor.z, volume.opacity};
            vertex.tangent = {0.0f, 0.0f, 0.0f, 1.0f};
            mesh.vertices.push_back(vertex);
        }
    }
    mesh.indices.reserve((kSide - 1) * (kSide - 1) * 6);
    for (uint32_t n = 0; n + 1 < kSide; ++n) {
        for (uint32_t i = 0; i + 1 < kSide; ++i) {
            const uint32_t a = n * kSide + i;
            // a + kSide is the same column one row further along z. Both triangles turn from +z to
            // +x, so their faces point to +y like the vertex normals.
            mesh.indices.insert(mesh.indices.end(), {a, a + kSide, a + 1, a + 1, a + kSide, a + kSide + 1});
        }
    }
    return mesh;
}

ECS::MaterialComponent BuildWaterVolumeMaterial(const ECS::WaterVolumeComponent& volume)
{
    ECS::MaterialComponent material;
    material.baseColor = {volume.waterColor.x, volume.waterColor.y, volume.waterColor.z};
    material.opacity = volume.opacity;
    material.doubleSided = true;
    material.castShadows = false;
    material.alphaMode = ECS::AlphaMode::Opaque;
    const WaterShading shading = ShadingFor(volume.waterType);
    material.metallic = shading.metallic;
    material.roughness = shading.roughness;
    return material;
}

} // namespace Orvek::Renderer
