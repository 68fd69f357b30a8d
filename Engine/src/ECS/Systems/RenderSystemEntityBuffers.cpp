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
constexpr uint64_t kVertexBytes = sizeof(Vertex);

/// Number of bones of an animator that holds a skeleton; 0 otherwise.
uint32_t AnimatorBoneCount(const AnimatorComponent* animator)
{
    if (animator == nullptr || !animator->player.skeleton) {
        return 0;
    }
    return static_cast<uint32_t>(animator->player.skeleton->bones.size());
}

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

void EntityGPUBuffers::Release()
{
    vertexBuffer.reset();
    indexBuffer.reset();
    boneBuffer.reset();
    morphBuffer.reset();
    indexCount = 0;
    valid = false;
    mergedRange = {};
}

void RenderSystem::RetireEntityBuffers(EntityGPUBuffers& record)
{
    // Frames in flight may still draw from these: they go once the frames recorded so far have finished.
    struct Retired {
        std::unique_ptr<Renderer::VulkanBuffer> buffers[4];
        Renderer::MeshRange range;
    };
    auto retired = std::make_shared<Retired>();
    retired->buffers[0] = std::move(record.vertexBuffer);
    retired->buffers[1] = std::move(record.indexBuffer);
    retired->buffers[2] = std::move(record.boneBuffer);
    retired->buffers[3] = std::move(record.morphBuffer);
    retired->range = record.mergedRange;
    record.Release();
    if (!retired->range.valid && !retired->buffers[0] && !retired->buffers[1] && !retired->buffers[2] &&
        !retired->buffers[3]) {
        return;
    }
    releaseQueue.Enqueue([this, retired] {
        if (retired->range.valid && mergedGeometry) {
            mergedGeometry->Free(retired->range);
        }
        for (auto& buffer : retired->buffers) {
            buffer.reset();
        }
    });
}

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
    const uint32_t index = EntityIndex(entity);
    if (index < entityBuffers.size() && entityBuffers[index].valid) {
        RetireEntityBuffers(entityBuffers[index]);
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

bool RenderSystem::IsMergedGeometryCandidate(Entity entity) const
{
    if (!mergedGeometry || world == nullptr) {
        return false;
    }
    if (world->HasComponent<Sprite2DComponent>(entity) || world->HasComponent<TilemapComponent>(entity) ||
        world->HasComponent<TerrainComponent>(entity) || world->HasComponent<Terrain2DComponent>(entity) ||
        world->HasComponent<JellyMeshComponent>(entity) || world->HasComponent<WaterVolumeComponent>(entity) ||
        world->HasComponent<Water3DComponent>(entity)) {
        return false;
    }
    return !world->HasComponent<AnimatorComponent>(entity);
}

EntityGPUBuffers* RenderSystem::SetupEntityBuffers(Entity entity)
{
    if (world == nullptr || Context() == nullptr || Context()->device == VK_NULL_HANDLE) {
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(world->GetMutex());
    const MeshComponent* mesh = world->GetComponent<MeshComponent>(entity);
    if (mesh == nullptr || mesh->vertices.empty() || mesh->indices.empty()) {
        return nullptr;
    }
    const auto id = static_cast<unsigned long long>(entity);
    const uint32_t index = EntityIndex(entity);
    if (index >= entityBuffers.size()) {
        entityBuffers.resize(static_cast<size_t>(index) + 1);
    }
    EntityGPUBuffers& record = entityBuffers[index];
    RetireEntityBuffers(record);

    // Out-of-range indices would read past the vertex buffer on the GPU.
    std::string reason;
    if (!IsMeshWellFormed(*mesh, &reason)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Mesh of entity %llu refused: %s", id, reason.c_str());
        return nullptr;
    }
    record.valid = true;
    const auto vertexCount = static_cast<uint32_t>(mesh->vertices.size());
    const auto indexCount = static_cast<uint32_t>(mesh->indices.size());

    if (IsMergedGeometryCandidate(entity)) {
        const Renderer::MeshRange range =
            mergedGeometry->Upload(mesh->vertices.data(), vertexCount, mesh->indices.data(), indexCount);
        if (range.valid) {
            record.mergedRange = range;
            record.indexCount = range.indexCount;
            return &record;
        }
    }

    VkBufferUsageFlags extras = 0;
    if (Context()->rtCapabilities.supported) {
        extras = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                 VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    }
    record.vertexBuffer = std::make_unique<Renderer::VulkanBuffer>(Context());
    if (!record.vertexBuffer->Create(kVertexBytes * vertexCount, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | extras, true)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create vertex buffer for entity %llu", id);
        record.Release();
        return nullptr;
    }
    if (!record.vertexBuffer->UploadData(mesh->vertices.data(), kVertexBytes * vertexCount, 0)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to upload vertex data for entity %llu", id);
        record.Release();
        return nullptr;
    }
    record.indexBuffer = std::make_unique<Renderer::VulkanBuffer>(Context());
    if (!record.indexBuffer->Create(4ull * indexCount, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | extras, true)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create index buffer for entity %llu", id);
        record.Release();
        return nullptr;
    }
    if (!record.indexBuffer->UploadData(mesh->indices.data(), 4ull * indexCount, 0)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to upload index data for entity %llu", id);
        record.Release();
        return nullptr;
    }
    record.indexCount = indexCount;

    const AnimatorComponent* animator = world->GetComponent<AnimatorComponent>(entity);
    if (AnimatorBoneCount(animator) == 0) {
        animator = nullptr;
        const bool hasBoneWeights = std::any_of(mesh->vertices.begin(), mesh->vertices.end(),
                                                [](const Vertex& v) { return v.boneWeights.x > 0.0f; });
        ORVEK_LOG_INFO(RENDER, "RenderSystem: BONE CHECK: entity %llu, %zu verts, hasBoneWeights=%d", id,
                       mesh->vertices.size(), hasBoneWeights ? 1 : 0);
        if (!hasBoneWeights) {
            return &record;
        }
        for (Entity other : world->GetEntitiesWith<AnimatorComponent>()) {
            const AnimatorComponent* candidate = world->GetComponent<AnimatorComponent>(other);
            if (AnimatorBoneCount(candidate) > 0) {
                animator = candidate;
                break;
            }
        }
        if (animator == nullptr) {
            return &record;
        }
    }
    const uint32_t boneCount = AnimatorBoneCount(animator);
    if (boneCount == 0) {
        return &record;
    }
    record.boneBuffer = std::make_unique<Renderer::VulkanBuffer>(Context());
    const std::vector<Math::Matrix4> identities(boneCount, Math::Matrix4::Identity());
    if (!record.boneBuffer->Create(sizeof(Math::Matrix4) * boneCount, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true) ||
        !record.boneBuffer->UploadData(identities.data(), sizeof(Math::Matrix4) * boneCount, 0)) {
        ORVEK_LOG_ERROR(RENDER, "RenderSystem: Failed to create bone buffer for entity %llu", id);
        record.boneBuffer.reset();
    }
    return &record;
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
