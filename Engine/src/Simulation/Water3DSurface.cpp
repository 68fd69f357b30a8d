/*
 * Computes a rectangular sheet of water as a grid of points, raised by summed sine waves for some
 * styles, and writes it to an entity's mesh. BuildMesh creates the whole mesh and Animate later
 * refreshes it in place; both get their points through FillPoints and their normals from NormalAt.
 * They share one copy of the settings, one wave clock and two scroll phases, so SetParams and
 * AdvanceTime must run before the call that should show their effect.
 */
#include "Simulation/Water3DSurface.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"

namespace Orvek::Simulation {

namespace {

constexpr float kMinExtent = 0.01f;
constexpr float kTinyLength = 1.1920929e-7f;

/// Cells along one side: at least one, truncated; 0 past the cap.
uint32_t CellsAlong(float extent, float cell)
{
    // The count stays a double until it has been compared with the cap, because converting a value
    // too large for uint32_t is undefined. An extent of 10 with cells of 3 gives 3.
    const double count = std::max(1.0, std::floor(static_cast<double>(extent) / static_cast<double>(cell)));
    return count > Water3DSurface::kMaxCellsPerSide ? 0u : static_cast<uint32_t>(count);
}

} // namespace

void Water3DSurface::SetParams(const ECS::Water3DComponent& component)
{
    m_Settings = component;
    m_Settings.meshCreated = false; // the entity's flag, not a setting
}

void Water3DSurface::AdvanceTime(float dt)
{
    // The speed is folded into the clock as time passes, so changing it alters the pace from here
    // on without making the waves jump.
    m_WaveTime += dt * m_Settings.waveSpeed;
    m_ScrollU += dt * m_Settings.uvScrollSpeed.x;
    if (m_ScrollU > 1.0f) {
        m_ScrollU -= 1.0f;
    }
    m_ScrollV += dt * m_Settings.uvScrollSpeed.y;
    if (m_ScrollV > 1.0f) {
        m_ScrollV -= 1.0f;
    }
}

float Water3DSurface::WaveHeight(float x, float z) const
{
    const float f = m_Settings.waveFrequency;
    const float t = m_WaveTime;
    const Math::Vector2& d = m_Settings.waveDirection;
    const float sum = std::sin((f * z * 0.7f + t * 1.3f) * d.y) + std::sin((f * x + t) * d.x) +
                      0.5f * std::sin((x + z) * f * 0.5f + t * 0.8f);
    // The three sines reach at most 1 + 1 + 0.5 = 2.5, so the division keeps the displacement
    // within waveHeight, up or down.
    return sum * m_Settings.waveHeight / 2.5f;
}

WaterGridCells Water3DSurface::CellsOf(float width, float depth, float tileSize)
{
    WaterGridCells cells;
    // This has to come before the clamping: std::max returns a NaN passed as its first argument,
    // and the cell count would then be computed from it.
    if (!std::isfinite(width) || !std::isfinite(depth) || !std::isfinite(tileSize)) {
        return cells;
    }
    const float c = std::max(tileSize, kMinExtent);
    cells.rows = CellsAlong(std::max(depth, kMinExtent), c);
    cells.cols = CellsAlong(std::max(width, kMinExtent), c);
    cells.valid = cells.rows != 0 && cells.cols != 0;
    return cells;
}

bool Water3DSurface::FillPoints(std::vector<Math::Vector3>& positions, std::vector<Math::Vector2>& uvs,
                                WaterGridCells& cells) const
{
    positions.clear();
    uvs.clear();
    const ECS::Water3DComponent& s = m_Settings;
    cells = CellsOf(s.width, s.depth, s.tileSize);
    if (!cells.valid) {
        return false;
    }
    const float w = std::max(s.width, kMinExtent);
    const float d = std::max(s.depth, kMinExtent);
    const bool waves = s.style >= 2 && s.style <= 4;
    // A side of n cells needs n + 1 points; at the cap that is 1025 * 1025 = 1050625 points, well
    // within 32-bit indices.
    const size_t count = static_cast<size_t>(cells.rows + 1) * (cells.cols + 1);
    positions.reserve(count);
    uvs.reserve(count);
    for (uint32_t i = 0; i <= cells.rows; ++i) {
        const float v = static_cast<float>(i) / static_cast<float>(cells.rows);
        const float z = s.center.z - d * 0.5f + d * v;
        for (uint32_t j = 0; j <= cells.cols; ++j) {
            // Points are spread over the full extent, so the cells stretch to fit: width 10 with
            // tile size 3 gives 3 columns of about 3.33 each.
            const float u = static_cast<float>(j) / static_cast<float>(cells.cols);
            const float x = s.center.x - w * 0.5f + w * u;
            const float y = waves ? s.center.y + WaveHeight(x, z) : s.center.y;
            positions.push_back({x, y, z});
            uvs.push_back({u + m_ScrollU, v + m_ScrollV});
        }
    }
    return true;
}

void Water3DSurface::BuildGrid(std::vector<Math::Vector3>& positions, std::vector<Math::Vector2>& uvs,
                               std::vector<uint32_t>& indices) const
{
    indices.clear();
    WaterGridCells cells;
    if (!FillPoints(positions, uvs, cells)) {
        return;
    }
    const uint32_t stride = cells.cols + 1;
    indices.reserve(static_cast<size_t>(cells.rows) * cells.cols * 6);
    for (uint32_t r = 0; r < cells.rows; ++r) {
        for (uint32_t k = 0; k < cells.cols; ++k) {
            const uint32_t b = r * stride + k;
            // In a sheet of 2 by 2 cells stride is 3, so the first cell yields the triangles 0, 3,
            // 1 and 1, 3, 4. Both are wound so that their right-hand normal points to +y; swapping
            // two indices would turn a triangle over.
            indices.insert(indices.end(), {b, b + stride, b + 1, b + 1, b + stride, b + stride + 1});
        }
    }
}

Math::Vector3 Water3DSurface::NormalAt(float x, float z) const
{
    // Also the flat styles take their normals from the waves.
    const float s = 0.1f * m_Settings.tileSize;
    // Central differences stand in for the slope. If the height rises by 0.02 in x over the
    // distance 2s = 0.2, n is (-0.02, 0.2, 0), leaning away from the rise; without waves it points
    // straight up.
    const Math::Vector3 n{WaveHeight(x - s, z) - WaveHeight(x + s, z), 2.0f * s,
                          WaveHeight(x, z - s) - WaveHeight(x, z + s)};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A vector too short to normalise, as with a tile size of zero, gives the default vector
    // instead of a division by zero.
    return length > kTinyLength ? n * (1.0f / length) : Math::Vector3{};
}

void Water3DSurface::BuildMesh(ECS::World* world, ECS::Entity entity) const
{
    if (world == nullptr || !world->IsValid(entity)) {
        return;
    }
    std::vector<Math::Vector3> positions;
    std::vector<Math::Vector2> uvs;
    ECS::MeshComponent mesh;
    BuildGrid(positions, uvs, mesh.indices);
    // BuildGrid returns nothing, so empty lists are the sign of a refused grid; leaving here keeps
    // the entity's present mesh.
    if (positions.empty()) {
        return;
    }
    const ECS::Water3DComponent& s = m_Settings;
    const float w = std::max(s.width, kMinExtent);
    const float d = std::max(s.depth, kMinExtent);
    mesh.vertices.resize(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        ECS::Vertex& vertex = mesh.vertices[i];
        const Math::Vector3& p = positions[i];
        vertex.position = p;
        vertex.normal = NormalAt(p.x, p.z);
        vertex.uv = uvs[i];
        // Transparent on the border, opaque from halfway in.
        const float a = (p.x - (s.center.x - s.width * 0.5f)) / w;
        const float b = (p.z - (s.center.z - s.depth * 0.5f)) / d;
        // The nearest border decides: a = 0.25 and b = 0.5 give an edge of 0.25 and an alpha of
        // 0.5.
        const float edge = std::min({a, 1.0f - a, b, 1.0f - b});
        vertex.color = {s.shallowColor.x, s.shallowColor.y, s.shallowColor.z, std::min(1.0f, 2.0f * edge)};
        vertex.tangent = {1.0f, 0.0f, 0.0f, 1.0f};
    }
    if (ECS::MeshComponent* existing = world->GetComponent<ECS::MeshComponent>(entity)) {
        *existing = std::move(mesh);
    } else {
        world->AddComponent(entity, mesh);
    }
    // A material already on the entity is kept, so a rebuild does not carry changed colour or
    // opacity settings into it.
    if (!world->HasComponent<ECS::MaterialComponent>(entity)) {
        ECS::MaterialComponent material;
        material.baseColor = s.shallowColor;
        material.opacity = s.opacity;
        material.metallic = 0.3f;
        material.roughness = 0.1f;
        material.alphaMode = ECS::AlphaMode::Opaque;
        material.doubleSided = true;
        material.castShadows = false;
        world->AddComponent(entity, material);
    }
}

void Water3DSurface::Animate(ECS::World* world, ECS::Entity entity)
{
    if (world == nullptr) {
        return;
    }
    ECS::MeshComponent* mesh = world->GetComponent<ECS::MeshComponent>(entity);
    if (mesh == nullptr || mesh->vertices.empty()) {
        return;
    }
    WaterGridCells cells;
    // A grid of another size than the mesh's means the sheet's size changed since the mesh was built.
    if (!FillPoints(m_Positions, m_Uvs, cells) || m_Positions.size() != mesh->vertices.size()) {
        return;
    }
    // Colours, tangents and indices stay as BuildMesh wrote them; only what the waves and the
    // scroll change is rewritten.
    for (size_t i = 0; i < m_Positions.size(); ++i) {
        ECS::Vertex& vertex = mesh->vertices[i];
        vertex.position = m_Positions[i];
        vertex.uv = m_Uvs[i];
        vertex.normal = NormalAt(m_Positions[i].x, m_Positions[i].z);
    }
    mesh->boundsDirty = true;
}

} // namespace Orvek::Simulation
