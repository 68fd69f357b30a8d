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
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneDraw/PrimitiveMeshes.h"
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

namespace {
bool EndsWithSvg(const std::string& path)
{
    if (path.size() < 4) {
        return false;
    }
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".svg";
}

Math::Matrix4 LocalMatrix(const TransformComponent& transform)
{
    return Math::Matrix4::Translation(transform.position) * transform.rotation.ToMatrix() *
           Math::Matrix4::Scale(transform.scale);
}
} // namespace

uint32_t RenderSystem::GetBindlessTextureIndex(Renderer::Texture* texture)
{
    if (texture == nullptr || !bindless || !texture->IsValid()) {
        return whiteTextureBindlessIndex;
    }
    if (const auto found = bindlessIndexByTexture.find(texture); found != bindlessIndexByTexture.end()) {
        return found->second;
    }
    const VkDescriptorImageInfo info = texture->GetDescriptorInfo();
    const uint32_t slot = bindless->RegisterTexture(info.imageView, info.sampler);
    if (slot == Renderer::BindlessResourceManager::kInvalidSlot) {
        return whiteTextureBindlessIndex;
    }
    bindlessIndexByTexture.emplace(texture, slot);
    return slot;
}

void RenderSystem::RetireTexture(std::shared_ptr<Renderer::Texture> texture)
{
    if (!texture) {
        return;
    }
    uint32_t slot = Renderer::BindlessResourceManager::kInvalidSlot;
    if (const auto found = bindlessIndexByTexture.find(texture.get()); found != bindlessIndexByTexture.end()) {
        slot = found->second;
        bindlessIndexByTexture.erase(found);
    }
    releaseQueue.Enqueue([this, texture, slot]() mutable {
        if (slot != Renderer::BindlessResourceManager::kInvalidSlot && bindless) {
            bindless->ReleaseTexture(slot);
        }
        texture.reset();
    });
}

void RenderSystem::OnComponentAdded(Entity entity)
{
    SetupEntityBuffers(entity);
    sceneCompositionDirty = true;
    materialsDirty = true;
    shadowCastersDirty = true;
    if (world != nullptr && world->HasComponent<LightComponent>(entity)) {
        lightEntitiesDirty = true;
    }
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
    if (EntityGPUBuffers* record = entityStore->Find(entity); record != nullptr && record->valid) {
        entityStore->Retire(*record);
    }
    if (const auto text = textTextures.find(entity); text != textTextures.end()) {
        RetireTexture(std::move(text->second));
        textTextures.erase(text);
    }
    sceneCompositionDirty = true;
    materialsDirty = true;
    shadowCastersDirty = true;
    if (world != nullptr && world->HasComponent<LightComponent>(entity)) {
        lightEntitiesDirty = true;
    }
    if (entity == playerEntity) {
        playerEntity = kNullEntity;
    }
}

std::shared_ptr<Renderer::Texture> RenderSystem::GetOrLoadTexture(const std::string& path)
{
    if (path.empty()) {
        return nullptr;
    }
    if (const auto found = textureIndexByPath.find(path); found != textureIndexByPath.end()) {
        return textures[found->second];
    }
    if (failedTexturePaths.count(path) != 0 || Context() == nullptr) {
        return nullptr;
    }
    std::shared_ptr<Renderer::Texture> texture;
    if (EndsWithSvg(path)) {
        texture = Renderer::SVGLoader::LoadAsTexture(Context(), path, 1.0f);
    } else {
        texture = std::make_shared<Renderer::Texture>(Context());
        if (!texture->LoadFromFile(path, Renderer::LinearSamplerDesc())) {
            texture.reset();
        }
    }
    if (!texture || !texture->IsValid()) {
        ORVEK_LOG_WARN(RENDER, "RenderSystem: Failed to load texture (will not retry): %s", path.c_str());
        failedTexturePaths.insert(path);
        return nullptr;
    }
    textureIndexByPath[path] = static_cast<uint32_t>(textures.size());
    textures.push_back(texture);
    if (bindless) {
        const VkDescriptorImageInfo info = texture->GetDescriptorInfo();
        bindless->RegisterTexture(info.imageView, info.sampler);
    }
    textureWatcher.Watch(path, [this](const std::string& changed) { OnTextureFileChanged(changed); });
    return texture;
}

void RenderSystem::OnTextureFileChanged(const std::string& path)
{
    ORVEK_LOG_INFO(RENDER, "RenderSystem: Texture changed, reloading: %s", path.c_str());
    const auto found = textureIndexByPath.find(path);
    if (found == textureIndexByPath.end()) {
        return;
    }
    auto reloaded = std::make_shared<Renderer::Texture>(Context());
    if (!reloaded->LoadFromFile(path, Renderer::LinearSamplerDesc())) {
        return; // the old pixels stay
    }
    // Descriptor sets of frames in flight may still name the old image.
    RetireTexture(std::move(textures[found->second]));
    textures[found->second] = std::move(reloaded);
    if (world == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(world->GetMutex());
    for (Entity entity : world->GetEntitiesWith<MaterialComponent>()) {
        MaterialComponent* material = world->GetComponent<MaterialComponent>(entity);
        if (material != nullptr &&
            (material->baseColorTexturePath == path || material->normalTexturePath == path ||
             material->heightTexturePath == path || material->metallicRoughnessTexturePath == path ||
             material->emissiveTexturePath == path)) {
            material->texturesDirty = true;
        }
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
    MeshComponent* mesh = world->AddComponent(defaultMeshEntity, MeshComponent{});
    Renderer::BuildUVSphere(*mesh, 0.5f, 32, 16);
    MaterialComponent material;
    material.baseColor = {0.7f, 0.7f, 0.8f};
    material.metallic = 0.1f;
    material.roughness = 0.4f;
    world->AddComponent(defaultMeshEntity, material);
    SetupEntityBuffers(defaultMeshEntity);
    ORVEK_LOG_INFO(RENDER, "RenderSystem: Created default sphere entity: %llu",
                   static_cast<unsigned long long>(defaultMeshEntity));
}

Math::Matrix4 RenderSystem::ComputeWorldMatrix(Entity entity)
{
    if (world == nullptr) {
        return Math::Matrix4::Identity();
    }
    std::lock_guard<std::recursive_mutex> lock(world->GetMutex());
    TransformComponent* transform = world->GetComponent<TransformComponent>(entity);
    if (transform == nullptr) {
        return Math::Matrix4::Identity();
    }
    if (!transform->matrixDirty) {
        return transform->worldMatrix;
    }
    // Walk up without recursion; a cycle or an absurdly deep chain is cut at the depth limit.
    Math::Matrix4 world_ = LocalMatrix(*transform);
    Entity current = entity;
    for (uint32_t depth = 0;; ++depth) {
        const ParentComponent* parent = world->GetComponent<ParentComponent>(current);
        if (parent == nullptr || parent->parent == kNullEntity) {
            break;
        }
        if (depth >= kMaxHierarchyDepth) {
            if (!loggedHierarchyDepth) {
                ORVEK_LOG_WARN(RENDER,
                               "RenderSystem: parent chain of entity %llu is deeper than %u (a cycle?); "
                               "cut there",
                               static_cast<unsigned long long>(entity), kMaxHierarchyDepth);
                loggedHierarchyDepth = true;
            }
            break;
        }
        current = parent->parent;
        const TransformComponent* parentTransform = world->GetComponent<TransformComponent>(current);
        if (parentTransform == nullptr) {
            break;
        }
        world_ = LocalMatrix(*parentTransform) * world_;
    }
    transform->worldMatrix = world_;
    transform->matrixDirty = false;
    return world_;
}

} // namespace Orvek::ECS

namespace Orvek::ECS {

EntityGPUBuffers* RenderSystem::SetupEntityBuffers(Entity entity) { return entityStore->Setup(entity); }

void RenderSystem::RetireEntityBuffers(EntityGPUBuffers& record) { entityStore->Retire(record); }

bool RenderSystem::IsMergedGeometryCandidate(Entity entity) const
{
    return entityStore->IsMergedGeometryCandidate(entity);
}

} // namespace Orvek::ECS
