// Keeps the generated meshes of terrains, sprites, tilemaps, jelly meshes and water in line with their
// components, once a frame before anything is drawn.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneDraw/PrimitiveMeshes.h"
#include "ECS/Systems/SceneDraw/WaterSurfaceMesh.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Renderer/Texture.h"
#include "Simulation/Water3DSurface.h"

namespace Orvek::ECS {

namespace {

/// The entities of T's pool whose mesh-dirty flag is raised; gathered first because rebuilding adds components.
template <typename T, typename Dirty>
std::vector<Entity> DirtyEntities(World& world, Dirty dirty)
{
    std::vector<Entity> found;
    ComponentPool<T>* pool = world.FindPool<T>();
    if (pool == nullptr) {
        return found;
    }
    for (const Entity entity : pool->GetEntities()) {
        if (const T* component = pool->Get(entity); component != nullptr && dirty(*component)) {
            found.push_back(entity);
        }
    }
    return found;
}

bool IsUsableSize(float extent) { return std::isfinite(extent) && extent > 0.0f; }

/// A sheet of at least this size in x and z gets a water mesh.
bool IsWaterSheetSize(float extent) { return std::isfinite(extent) && extent >= 0.01f; }

/// The mesh's local box from its vertices, and its bounds-dirty flag lowered.
void RecomputeBounds(MeshComponent& mesh)
{
    if (mesh.vertices.empty()) {
        return;
    }
    Math::Vector3 lo = mesh.vertices.front().position;
    Math::Vector3 hi = lo;
    for (const Vertex& vertex : mesh.vertices) {
        const Math::Vector3& p = vertex.position;
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    mesh.boundsMin = lo;
    mesh.boundsMax = hi;
    mesh.boundsDirty = false;
}

} // namespace

void RenderSystem::ReplaceEntityMesh(Entity entity, MeshComponent&& mesh)
{
    MeshComponent* existing = world->GetComponent<MeshComponent>(entity);
    if (existing == nullptr) {
        // Adding it reaches OnComponentAdded, which builds the buffers.
        world->AddComponent(entity, mesh);
        return;
    }
    *existing = std::move(mesh);
    // Frames in flight may still draw the old buffers: they go through the release queue, and the next draw
    // uploads the new mesh.
    if (EntityGPUBuffers* record = entityStore->Find(entity); record != nullptr && record->valid) {
        RetireEntityBuffers(*record);
    }
}

void RenderSystem::SynchroniseMeshes()
{
    if (world == nullptr) {
        return;
    }
    World& scene = *world;

    for (const Entity entity : DirtyEntities<TerrainComponent>(scene, [](const auto& c) { return c.dirty; })) {
        if (TerrainComponent* terrain = scene.GetComponent<TerrainComponent>(entity)) {
            ReplaceEntityMesh(entity, Renderer::MeshPrimitives::CreateTerrainMesh(*terrain));
            terrain->dirty = false;
        }
    }
    for (const Entity entity : DirtyEntities<Terrain2DComponent>(scene, [](const auto& c) { return c.dirty; })) {
        if (Terrain2DComponent* terrain = scene.GetComponent<Terrain2DComponent>(entity)) {
            ReplaceEntityMesh(entity, Renderer::MeshPrimitives::CreateTerrain2DMesh(*terrain));
            terrain->dirty = false;
        }
    }
    // A jelly change gets new buffers rather than a write into the one a frame in flight may be reading.
    for (const Entity entity : DirtyEntities<JellyMeshComponent>(scene, [](const auto& c) { return c.meshDirty; })) {
        JellyMeshComponent* jelly = scene.GetComponent<JellyMeshComponent>(entity);
        if (jelly == nullptr) {
            continue;
        }
        jelly->meshDirty = false;
        const EntityGPUBuffers* record = entityStore->Find(entity);
        const MeshComponent* mesh = scene.GetComponent<MeshComponent>(entity);
        if (record != nullptr && record->valid && record->vertexBuffer && mesh != nullptr && !mesh->vertices.empty()) {
            SetupEntityBuffers(entity);
        }
    }
    UploadMovingWaterMeshes();

    for (const Entity entity : DirtyEntities<Sprite2DComponent>(scene, [](const auto& c) { return c.sourceDirty; })) {
        Sprite2DComponent* sprite = scene.GetComponent<Sprite2DComponent>(entity);
        if (sprite == nullptr) {
            continue;
        }
        if (sprite->textureWidth == 0.0f && !sprite->texturePath.empty()) {
            const auto texture = GetOrLoadTexture(sprite->texturePath);
            if (texture && texture->GetImage() != nullptr && texture->GetSampler() != nullptr) {
                sprite->textureWidth = static_cast<float>(texture->GetWidth());
                sprite->textureHeight = static_cast<float>(texture->GetHeight());
            }
        }
        float uMin = 0.0f;
        float vMin = 0.0f;
        float uMax = 1.0f;
        float vMax = 1.0f;
        if (sprite->srcWidth > 0.0f && sprite->srcHeight > 0.0f && sprite->textureWidth > 0.0f &&
            sprite->textureHeight > 0.0f) {
            uMin = sprite->srcX / sprite->textureWidth;
            vMin = sprite->srcY / sprite->textureHeight;
            uMax = (sprite->srcX + sprite->srcWidth) / sprite->textureWidth;
            vMax = (sprite->srcY + sprite->srcHeight) / sprite->textureHeight;
        }
        // A sprite of no (or no numeric) size keeps an empty mesh: no buffer of NaN positions.
        MeshComponent quad;
        if (IsUsableSize(sprite->size.x) && IsUsableSize(sprite->size.y)) {
            quad = Renderer::MeshPrimitives::CreateSpriteQuad(sprite->size.x, sprite->size.y, sprite->pivot.x,
                                                              sprite->pivot.y, uMin, vMin, uMax, vMax, sprite->flipX,
                                                              sprite->flipY);
        }
        sprite->sourceDirty = false;
        ReplaceEntityMesh(entity, std::move(quad));
    }

    for (const Entity entity : DirtyEntities<TilemapComponent>(scene, [](const auto& c) { return c.dirty; })) {
        if (TilemapComponent* tilemap = scene.GetComponent<TilemapComponent>(entity)) {
            tilemap->dirty = false;
            ReplaceEntityMesh(entity, Renderer::MeshPrimitives::CreateTilemapMesh(*tilemap));
        }
    }
}

void RenderSystem::EnsureWaterMeshes()
{
    if (world == nullptr) {
        return;
    }
    const std::vector<Entity>& volumes = world->GetEntitiesWith<WaterVolumeComponent>();
    if (volumes.empty()) {
        return;
    }
    const ComponentPool<WaterVolumeComponent>* pool = world->FindPool<WaterVolumeComponent>();
    // Adding the mesh and material may add pools: the list is walked from a copy only when work is to be done.
    std::vector<Entity> missing;
    for (const Entity entity : volumes) {
        const WaterVolumeComponent* volume =
            pool != nullptr ? pool->Get(entity) : world->GetComponent<WaterVolumeComponent>(entity);
        if (volume == nullptr || (volume->meshCreated && world->HasComponent<MeshComponent>(entity))) {
            continue;
        }
        missing.push_back(entity);
    }
    for (const Entity entity : missing) {
        WaterVolumeComponent* volume = world->GetComponent<WaterVolumeComponent>(entity);
        if (volume == nullptr) {
            continue;
        }
        MeshComponent surface = Renderer::BuildWaterVolumeSurface(*volume);
        if (surface.vertices.empty()) {
            // No surface for a box of no (or no numeric) size; it is looked at again each frame.
            continue;
        }
        const float width = 2.0f * volume->halfExtents.x;
        const float depth = 2.0f * volume->halfExtents.z;
        const MaterialComponent material = Renderer::BuildWaterVolumeMaterial(*volume);
        MeshComponent* existing = world->GetComponent<MeshComponent>(entity);
        const bool replaced = existing != nullptr;
        if (existing != nullptr) {
            *existing = std::move(surface);
        } else {
            world->AddComponent(entity, surface);
        }
        if (MaterialComponent* current = world->GetComponent<MaterialComponent>(entity)) {
            *current = material;
            materialsDirty = true;
        } else {
            world->AddComponent(entity, material);
        }
        // Adding the mesh has built the buffers already when the World notifies this system; a replaced mesh
        // still has the old one's.
        if (const EntityGPUBuffers* record = entityStore->Find(entity);
            replaced || record == nullptr || !record->valid) {
            SetupEntityBuffers(entity);
        }
        // The component may have moved while others were added.
        if (WaterVolumeComponent* built = world->GetComponent<WaterVolumeComponent>(entity)) {
            built->meshCreated = true;
        }
        ORVEK_LOG_INFO(RENDER, "Created water surface mesh for entity %llu (%.0f x %.0f)",
                       static_cast<unsigned long long>(entity), static_cast<double>(width), static_cast<double>(depth));
    }
}

void RenderSystem::EnsureWater3DMeshes()
{
    if (world == nullptr) {
        return;
    }
    const std::vector<Entity>& sheets = world->GetEntitiesWith<Water3DComponent>();
    if (sheets.empty()) {
        return;
    }
    // Building adds meshes and materials, which may add pools: the list is walked from a copy of what is due.
    std::vector<Entity> missing;
    for (const Entity entity : sheets) {
        const Water3DComponent* water = world->GetComponent<Water3DComponent>(entity);
        if (water == nullptr || !world->IsValid(entity) ||
            (water->meshCreated && world->HasComponent<MeshComponent>(entity))) {
            continue;
        }
        // NaN is not below 0.01: a size that is no number gets no mesh either.
        if (!IsWaterSheetSize(water->width) || !IsWaterSheetSize(water->depth) || !std::isfinite(water->tileSize)) {
            continue;
        }
        missing.push_back(entity);
    }
    for (const Entity entity : missing) {
        const Water3DComponent* water = world->GetComponent<Water3DComponent>(entity);
        if (water == nullptr) {
            continue;
        }
        const float width = water->width;
        const float depth = water->depth;
        if (!Simulation::Water3DSurface::CellsOf(width, depth, water->tileSize).valid) {
            if (std::find(m_RefusedWater3D.begin(), m_RefusedWater3D.end(), entity) == m_RefusedWater3D.end()) {
                m_RefusedWater3D.push_back(entity);
                ORVEK_LOG_WARN(RENDER, "Water3D surface of entity %llu refused: more than %u x %u cells (%.0f x %.0f)",
                               static_cast<unsigned long long>(entity), Simulation::Water3DSurface::kMaxCellsPerSide,
                               Simulation::Water3DSurface::kMaxCellsPerSide, static_cast<double>(width),
                               static_cast<double>(depth));
            }
            continue;
        }
        const bool replaced = world->HasComponent<MeshComponent>(entity);
        Simulation::Water3DSurface surface;
        surface.SetParams(*water);
        surface.BuildMesh(world, entity);
        // Adding the mesh has built the buffers already when the World notifies this system; a replaced mesh
        // still has the old one's.
        if (const EntityGPUBuffers* record = entityStore->Find(entity);
            replaced || record == nullptr || !record->valid) {
            SetupEntityBuffers(entity);
        }
        if (MeshComponent* mesh = world->GetComponent<MeshComponent>(entity)) {
            RecomputeBounds(*mesh);
        }
        // The component may have moved while others were added.
        if (Water3DComponent* built = world->GetComponent<Water3DComponent>(entity)) {
            built->meshCreated = true;
        }
        ORVEK_LOG_INFO(RENDER, "Created Water3D surface mesh for entity %llu (%.0f x %.0f)",
                       static_cast<unsigned long long>(entity), static_cast<double>(width), static_cast<double>(depth));
    }
}

void RenderSystem::UploadMovingWaterMeshes()
{
    auto upload = [this](Entity entity) {
        MeshComponent* mesh = world->GetComponent<MeshComponent>(entity);
        if (mesh == nullptr || !mesh->boundsDirty) {
            return;
        }
        // New buffers rather than a write into the ones a frame in flight may be reading; an entity without
        // buffers yet gets them from its first draw.
        const EntityGPUBuffers* record = entityStore->Find(entity);
        if (record != nullptr && record->valid && !mesh->vertices.empty()) {
            SetupEntityBuffers(entity);
        }
        if (MeshComponent* current = world->GetComponent<MeshComponent>(entity)) {
            RecomputeBounds(*current);
        }
    };
    for (const Entity entity : world->GetEntitiesWith<Water3DComponent>()) {
        upload(entity);
    }
    for (const Entity entity : world->GetEntitiesWith<Effects::InteractiveWaterComponent>()) {
        upload(entity);
    }
}

} // namespace Orvek::ECS
