/*
 * Keeps the render system's per-entity state in step with the World, and passes buffer, texture
 * and transform requests on to the objects that carry them out. A component coming or going first
 * builds or retires the entity's record in entityStore, then raises the dirty flags that have
 * composition, materials, lights and shadow casters gathered again. The same two notifications
 * keep playerEntity pointing at an entity with a controller. CreateDefaultMesh goes the other way:
 * it adds a ready-made entity to the World and asks for its buffers itself.
 */
#include <algorithm>
#include <cctype>
#include <string>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/MeshValidation.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/Passes/LocalShadowPass.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/Passes/SpritePass.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneDraw/PrimitiveMeshes.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTextureCache.h"
#include "ECS/Systems/SceneTransforms.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/SVGLoader.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

void RenderSystem::OnComponentAdded(Entity entity)
{
    SetupEntityBuffers(entity);
    sceneCompositionDirty = true;
    materialsDirty = true;
    shadowCastersDirty = true;
    m_Gather->MarkCastersChanged();
    // The test looks at what the entity holds, not at which component was just added, so giving a
    // lit entity a new material marks the lights as well.
    if (world != nullptr && world->HasComponent<LightComponent>(entity)) {
        lightEntitiesDirty = true;
    }
    // The first entity seen with a controller keeps the role; a second one is passed over until
    // OnComponentRemoved has cleared playerEntity.
    if (playerEntity == kNullEntity && world != nullptr) {
        if (world->HasComponent<ThirdPersonController>(entity) || world->HasComponent<FirstPersonController>(entity) ||
            world->HasComponent<Platformer2DController>(entity) || world->HasComponent<TopDown2DController>(entity) ||
            world->HasComponent<TopDown3DController>(entity)) {
            playerEntity = entity;
        }
    }
}

void RenderSystem::OnComponentRemoved(Entity entity)
{
    // The record is retired rather than destroyed because frames in flight may still draw from its
    // buffers. This happens whichever component was removed.
    if (EntityGPUBuffers* record = entityStore->Find(entity); record != nullptr && record->valid) {
        entityStore->Retire(*record);
    }
    textureCache->RetireTextTexture(entity);
    sceneCompositionDirty = true;
    materialsDirty = true;
    shadowCastersDirty = true;
    m_Gather->MarkCastersChanged();
    if (world != nullptr && world->HasComponent<LightComponent>(entity)) {
        lightEntitiesDirty = true;
    }
    // Losing whichever component is enough to give up the role; it is filled again by the next
    // addition to an entity that has a controller.
    if (entity == playerEntity) {
        playerEntity = kNullEntity;
    }
}

void RenderSystem::CreateDefaultMesh()
{
    if (world == nullptr) {
        return;
    }
    defaultMeshEntity = world->CreateEntity();
    NameComponent name;
    name.name = "Sphere";
    world->AddComponent(defaultMeshEntity, name);
    TransformComponent transform;
    transform.position = {0.0f, 1.0f, 0.0f};
    transform.scale = {1.0f, 1.0f, 1.0f};
    world->AddComponent(defaultMeshEntity, transform);
    // The mesh goes in empty and is filled through the returned pointer. That has to happen before
    // the next AddComponent, which may move components.
    MeshComponent* mesh = world->AddComponent(defaultMeshEntity, MeshComponent{});
    Renderer::BuildUVSphere(*mesh, 0.5f, 32, 16);
    MaterialComponent material;
    material.baseColor = {0.7f, 0.7f, 0.8f};
    material.metallic = 0.1f;
    material.roughness = 0.4f;
    world->AddComponent(defaultMeshEntity, material);
    // An explicit call, since the mesh had no vertices yet at the moment it was added.
    SetupEntityBuffers(defaultMeshEntity);
    ORVEK_LOG_INFO(RENDER, "RenderSystem: Created default sphere entity: %llu",
                   static_cast<unsigned long long>(defaultMeshEntity));
}

Math::Matrix4 RenderSystem::ComputeWorldMatrix(Entity entity) { return m_Transforms->WorldMatrix(entity); }

} // namespace Orvek::ECS

namespace Orvek::ECS {

EntityGPUBuffers* RenderSystem::SetupEntityBuffers(Entity entity) { return entityStore->Setup(entity); }

void RenderSystem::RetireEntityBuffers(EntityGPUBuffers& record) { entityStore->Retire(record); }

void RenderSystem::SetContentReader(const IContentReader* content) { textureCache->SetContentReader(content); }

std::shared_ptr<Renderer::Texture> RenderSystem::GetOrLoadTexture(const std::string& path)
{
    return textureCache->GetOrLoad(path);
}

void RenderSystem::RetireTexture(std::shared_ptr<Renderer::Texture> texture)
{
    textureCache->Retire(std::move(texture));
}

void RenderSystem::OnTextureFileChanged(const std::string& path)
{
    textureCache->OnFileChanged(path);
    // The sprite pass is not given the path, only word that some texture changed, after the cache
    // has dealt with the file.
    FindPass<SpritePass>()->OnTextureFileChanged();
}

} // namespace Orvek::ECS
