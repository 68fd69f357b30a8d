#include "ECS/Systems/SceneFrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Math/Quaternion.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/SceneDraw/DrawSortKey.h"
#include "Renderer/SceneDraw/MaterialRecord.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

using Renderer::LightingUBO;
using Renderer::MaterialSSBO;

namespace {

constexpr uint32_t kTextureSetsPerFrame = 512;
constexpr uint32_t kCopiedBindings = 21; // 0..20; the ray-tracing bindings are not read by the mesh shaders
constexpr uint32_t kTextureBindings[6] = {3, 5, 6, 8, 9, 18};

void Store(float (&to)[3], const Math::Vector3& v)
{
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
}

Math::Vector3 Normalized(const Math::Vector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1.1920929e-7f ? Math::Vector3{v.x / length, v.y / length, v.z / length} : Math::Vector3{};
}

Math::Vector3 ForwardOf(const TransformComponent& transform)
{
    return Normalized(transform.rotation.Rotate(Math::Vector3{0.0f, 0.0f, -1.0f}));
}

float DistanceBetween(const Math::Vector3& a, const Math::Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

SceneFrameRenderer::SceneFrameRenderer(RenderSystem& renderSystem) : rs(renderSystem) {}

SceneFrameRenderer::~SceneFrameRenderer() { Release(); }

void SceneFrameRenderer::Release()
{
    Renderer::VulkanContext* context = rs.vulkanRenderer != nullptr ? rs.vulkanRenderer->context.get() : nullptr;
    for (FrameDescriptorPool& entry : texturePools) {
        if (entry.pool != VK_NULL_HANDLE && context != nullptr) {
            vkDestroyDescriptorPool(context->device, entry.pool, nullptr);
        }
    }
    texturePools.clear();
}

void SceneFrameRenderer::RecordFrame()
{
    if (rs.vulkanRenderer == nullptr || !rs.initialized || rs.world == nullptr) {
        return;
    }
    frameStats = {};
    materialBuiltThisFrame = false;
    // Every cached world matrix is recomputed once this frame.
    if (rs.transformPool != nullptr) {
        for (const Entity entity : rs.transformPool->GetEntities()) {
            rs.transformPool->Get(entity)->matrixDirty = true;
        }
    }
    const size_t meshCount = rs.world->GetEntitiesWith<MeshComponent>().size();
    const size_t spriteCount = rs.world->GetEntitiesWith<Sprite2DComponent>().size();
    sceneMode = meshCount > spriteCount ? 2u : (!rs.world->GetEntitiesWith<LightComponent>().empty() ? 1u : 0u);

    rs.vulkanRenderer->BeginMainRenderPass();
    const VkCommandBuffer commandBuffer = rs.vulkanRenderer->GetCurrentCommandBuffer();
    if (commandBuffer == VK_NULL_HANDLE || !rs.pipeline || rs.activeDescriptorSets == nullptr) {
        return;
    }
    const uint32_t frame = rs.vulkanRenderer->GetCurrentFrame();
    // The renderer waited for this frame slot's fence: its texture sets are free again.
    if (frame < texturePools.size() && texturePools[frame].pool != VK_NULL_HANDLE) {
        vkResetDescriptorPool(rs.vulkanRenderer->context.get()->device, texturePools[frame].pool, 0);
        texturePools[frame].used = 0;
    }

    UpdateUniformBuffers();
    BuildMaterialSSBO();
    if (rs.bindless) {
        rs.bindless->Update();
    }
    BuildDrawList();

    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, rs.pipeline->GetPipeline());
    rs.boundPipelineVariant = -1;
    if (rs.bindless && rs.bindless->GetDescriptorSet() != VK_NULL_HANDLE) {
        VkDescriptorSet bindlessSet = rs.bindless->GetDescriptorSet();
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, rs.pipeline->GetLayout(), 1, 1,
                                &bindlessSet, 0, nullptr);
    }
    const float width = static_cast<float>(rs.vulkanRenderer->GetSwapchainWidth());
    const float height = static_cast<float>(rs.vulkanRenderer->GetSwapchainHeight());
    const VkViewport viewport{0.0f, 0.0f, width, height, 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
    boundTextures = {};
    boundSet = VK_NULL_HANDLE;

    for (const Entity entity : drawList) {
        SelectLevelOfDetail(entity);
        RenderEntity(entity);
    }
}

void SceneFrameRenderer::UpdateUniformBuffers()
{
    Renderer::RenderCamera* camera = rs.camera;
    if (camera == nullptr || rs.activeUniformBuffers == nullptr || rs.activeLightingBuffers == nullptr) {
        return;
    }
    const uint32_t frame = rs.vulkanRenderer->GetCurrentFrame();
    const uint32_t slot = rs.renderingOffscreenViewport ? rs.offscreenViewportIndex + frame * 4 : frame;

    Renderer::UniformBufferObject scene;
    scene.view = camera->GetViewMatrix();
    scene.proj = camera->GetProjectionMatrix();
    scene.prevViewProj = previousViewProj;
    if (slot < rs.activeUniformBuffers->size() && (*rs.activeUniformBuffers)[slot]) {
        (*rs.activeUniformBuffers)[slot]->UploadData(&scene, sizeof(scene), 0);
    }
    previousViewProj = scene.proj * scene.view;

    LightingUBO lighting{};
    const Math::Vector3 cameraPosition = camera->GetPosition();
    Store(lighting.ambientColor, settings.ambientColor);
    lighting.ambientIntensity = settings.ambientIntensity;
    Store(lighting.cameraPos, cameraPosition);
    for (Math::Matrix4& cascade : lighting.cascadeViewProj) {
        cascade = Math::Matrix4::Identity();
    }
    auto fillFog = [&] {
        lighting.fogParams = {settings.fogDensity, settings.fogStart, settings.fogEnd, settings.fogHeightFalloff};
        lighting.fogColorSnow = {settings.fogColor.x, settings.fogColor.y, settings.fogColor.z,
                                 settings.snowIntensity};
    };
    auto upload = [&] {
        if (slot < rs.activeLightingBuffers->size() && (*rs.activeLightingBuffers)[slot]) {
            (*rs.activeLightingBuffers)[slot]->UploadData(&lighting, sizeof(lighting), 0);
        }
        lastLighting = lighting;
    };
    if (sceneMode == 0) {
        fillFog();
        upload();
        return;
    }
    if (settings.unlitLighting) {
        lighting.ambientColor[0] = lighting.ambientColor[1] = lighting.ambientColor[2] = 0.8f;
        lighting.ambientIntensity = 1.0f;
        upload();
        return;
    }

    bool anyLight = false;
    for (const Entity entity : rs.world->GetEntitiesWith<LightComponent>()) {
        const LightComponent* light = rs.world->GetComponent<LightComponent>(entity);
        if (light == nullptr) {
            continue;
        }
        anyLight = true;
        const TransformComponent* transform = rs.world->GetComponent<TransformComponent>(entity);
        const Math::Vector3 position = transform != nullptr ? transform->position : Math::Vector3{};
        if (light->type == 0 && lighting.directionalLightCount < Renderer::kMaxDirectionalLights) {
            Renderer::DirectionalLightData& out = lighting.directionalLights[lighting.directionalLightCount++];
            Store(out.direction, transform != nullptr ? ForwardOf(*transform) : Normalized({-0.5f, -0.8f, -0.3f}));
            Store(out.color, light->color);
            out.intensity = light->intensity;
        } else if (light->type == 1 && lighting.pointLightCount < Renderer::kMaxPointLights) {
            Renderer::PointLightData& out = lighting.pointLights[lighting.pointLightCount++];
            Store(out.position, position);
            out.range = light->range;
            Store(out.color, light->color);
            out.intensity = light->intensity;
            out.constantAtten = light->constantAttenuation;
            out.linearAtten = light->linearAttenuation;
            out.quadraticAtten = light->quadraticAttenuation;
        } else if (light->type == 2 && lighting.spotLightCount < Renderer::kMaxSpotLights) {
            Renderer::SpotLightData& out = lighting.spotLights[lighting.spotLightCount++];
            Store(out.position, position);
            out.range = light->range;
            Store(out.direction, transform != nullptr ? ForwardOf(*transform) : Math::Vector3{0.0f, -1.0f, 0.0f});
            out.intensity = light->intensity;
            Store(out.color, light->color);
            constexpr float kDegrees = 3.14159265358979f / 180.0f;
            out.innerCutoff = std::cos(light->innerConeAngle * kDegrees);
            out.outerCutoff = std::cos(light->outerConeAngle * kDegrees);
            out.constantAtten = light->constantAttenuation;
            out.linearAtten = light->linearAttenuation;
            out.quadraticAtten = light->quadraticAttenuation;
        }
    }
    if (!anyLight) {
        Renderer::DirectionalLightData& sun = lighting.directionalLights[0];
        Store(sun.direction, Normalized({-0.5f, -0.8f, -0.3f}));
        Store(sun.color, {1.0f, 0.95f, 0.9f});
        sun.intensity = 1.2f;
        lighting.directionalLightCount = 1;
    }
    lighting.cascadeSplits = {25.0f, 50.0f, 75.0f, 100.0f};
    lighting.shadowStrength = 1.0f;
    lighting.shadowMaxDistance = 100.0f;
    if (settings.celShadingEnabled) {
        lighting.celDiffuseBands = settings.celDiffuseBands;
        lighting.celSpecularCutoff = settings.celSpecularCutoff;
    }
    lighting.shadingFlags = (settings.shadingModel & 1u) | (settings.fresnelEnabled ? 1u << 1 : 0u) |
                            (settings.energyConservation ? 1u << 2 : 0u) | (settings.geometryTerm ? 1u << 3 : 0u) |
                            (settings.sphereEnvMapEnabled ? 1u << 4 : 0u) | (settings.halfLambert ? 1u << 5 : 0u);
    lighting.sphereEnvStrength = settings.sphereEnvStrength;
    lighting.posterizeLevels = settings.posterizeLevels;
    lighting.texturePageSize = settings.texturePageSize;
    fillFog();
    if (rs.playerEntity != kNullEntity) {
        if (const TransformComponent* player = rs.world->GetComponent<TransformComponent>(rs.playerEntity)) {
            lighting.playerPosition = {player->position.x, player->position.y, player->position.z, 1.5f};
        }
    }
    lighting.worldCurvature = {settings.worldCurvature, 0.0f, 0.0f, 0.0f};
    lighting.skyReflectColor = {0.4f, 0.5f, 0.7f, settings.lightRampMode};
    upload();

    if (rs.shadowsEnabled && rs.shadowDataBuffer) {
        Renderer::ShadowDataSSBO shadows{};
        rs.shadowDataBuffer->UploadData(&shadows, sizeof(shadows), 0);
    }
}

bool SceneFrameRenderer::EnsureMaterialCapacity(uint32_t frame, uint32_t entries)
{
    if (frameMaterialCapacity.size() < rs.materialBuffers.size()) {
        frameMaterialCapacity.resize(rs.materialBuffers.size(), rs.materialCapacity);
    }
    if (frame >= rs.materialBuffers.size()) {
        return false;
    }
    if (frameMaterialCapacity[frame] >= entries && rs.materialBuffers[frame]) {
        return true;
    }
    const uint32_t grown = std::max(256u, entries + entries / 2);
    Renderer::VulkanContext* context = rs.vulkanRenderer->context.get();
    // The old buffer may still be read by the frames in flight, and its descriptor is rewritten below.
    if (context->waitIdleCallback) {
        context->waitIdleCallback();
    } else {
        vkDeviceWaitIdle(context->device);
    }
    auto buffer = std::make_unique<Renderer::VulkanBuffer>(context);
    if (!buffer->Create(static_cast<uint64_t>(grown) * rs.materialStride, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true)) {
        ORVEK_LOG_ERROR(RENDER, "SceneFrameRenderer: Failed to grow material SSBO to %u entries", grown);
        return false;
    }
    rs.materialBuffers[frame] = std::move(buffer);
    frameMaterialCapacity[frame] = grown;
    const VkDescriptorBufferInfo info{rs.materialBuffers[frame]->GetBuffer(), 0, rs.materialStride};
    std::vector<VkDescriptorSet> sets;
    if (frame < rs.descriptorSets.size()) {
        sets.push_back(rs.descriptorSets[frame]);
    }
    for (uint32_t v = 0; v < RenderSystem::kOffscreenViewports; ++v) {
        const uint32_t index = frame * RenderSystem::kOffscreenViewports + v;
        if (index < rs.offscreenDescriptorSets.size()) {
            sets.push_back(rs.offscreenDescriptorSets[index]);
        }
    }
    for (const VkDescriptorSet set : sets) {
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = set;
        write.dstBinding = 2;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
        write.pBufferInfo = &info;
        vkUpdateDescriptorSets(context->device, 1, &write, 0, nullptr);
    }
    return true;
}

void SceneFrameRenderer::ResolveMaterialTextures(MaterialComponent& material)
{
    if (!material.texturesDirty) {
        return;
    }
    struct Slot {
        const std::string* path;
        Renderer::Texture** loaded;
        int32_t* index;
    };
    const Slot slots[] = {
        {&material.baseColorTexturePath, &material.loadedBaseColorTexture, &material.baseColorTexture},
        {&material.heightTexturePath, &material.loadedHeightTexture, &material.heightTexture},
        {&material.normalTexturePath, &material.loadedNormalTexture, &material.normalTexture},
        {&material.metallicRoughnessTexturePath, &material.loadedMetallicRoughnessTexture,
         &material.metallicRoughnessTexture},
        {&material.emissiveTexturePath, &material.loadedEmissiveTexture, &material.emissiveTexture},
        {&material.matcapTexturePath, &material.loadedMatcapTexture, &material.matcapTexture},
    };
    for (const Slot& slot : slots) {
        if (slot.path->empty()) {
            continue;
        }
        const std::shared_ptr<Renderer::Texture> texture = rs.GetOrLoadTexture(*slot.path);
        if (texture && texture->IsValid()) {
            *slot.loaded = texture.get();
            *slot.index = 1;
        }
    }
    material.texturesDirty = false;
    // The material records carry the bindless indices of these textures: rebuild them.
    materialsDirty = true;
}

void SceneFrameRenderer::BuildMaterialSSBO()
{
    if (materialBuiltThisFrame) {
        return;
    }
    materialBuiltThisFrame = true;
    const uint32_t frame = rs.vulkanRenderer->GetCurrentFrame();
    const std::vector<Entity>& meshes = rs.world->GetEntitiesWith<MeshComponent>();
    const uint32_t stride = rs.materialStride;
    if (stride == 0 || frame >= rs.materialBuffers.size()) {
        return;
    }
    // Textures resolve before the records are built, so a texture that loads now reaches this frame.
    if (rs.materialPool != nullptr) {
        for (const Entity entity : meshes) {
            if (MaterialComponent* material = rs.materialPool->Get(entity)) {
                ResolveMaterialTextures(*material);
            }
        }
    }
    if (meshes.empty()) {
        const MaterialSSBO record = Renderer::MakeDefaultMaterialRecord();
        if (EnsureMaterialCapacity(frame, 1)) {
            rs.materialBuffers[frame]->UploadData(&record, sizeof(record), 0);
        }
        materialCount = 1;
        materialsDirty = false;
        return;
    }
    const uint32_t n = static_cast<uint32_t>(meshes.size());
    // Each frame in flight has its own buffer and grows on its own frame, also when the records are reused.
    if (!EnsureMaterialCapacity(frame, n)) {
        materialIndexByEntity.clear();
        materialCount = 0;
        return;
    }
    if (!materialsDirty && materialCount != 0 && materialCount == n && lastMeshCount == n) {
        rs.materialBuffers[frame]->UploadData(materialRecords.data(), static_cast<uint64_t>(n) * stride, 0);
        return;
    }
    materialIndexByEntity.clear();
    materialRecords.assign(static_cast<size_t>(n) * stride, 0);
    auto bindlessIndex = [&](Renderer::Texture* texture) -> uint32_t {
        if (texture == nullptr || !rs.bindless) {
            return rs.whiteTextureBindlessIndex;
        }
        const VkDescriptorImageInfo info = texture->GetDescriptorInfo();
        const uint32_t index = rs.bindless->RegisterTexture(info.imageView, info.sampler);
        return index == Renderer::BindlessResourceManager::kInvalidSlot ? rs.whiteTextureBindlessIndex : index;
    };
    uint32_t b = 0;
    for (const Entity entity : meshes) {
        MaterialSSBO record;
        if (const MaterialComponent* material = rs.materialPool != nullptr ? rs.materialPool->Get(entity) : nullptr) {
            record = Renderer::MakeMaterialRecord(*material);
            record.matBaseColorTexIdx = bindlessIndex(material->loadedBaseColorTexture);
            record.matHeightTexIdx = bindlessIndex(material->loadedHeightTexture);
            record.matNormalTexIdx = bindlessIndex(material->loadedNormalTexture);
            record.matMetallicRoughnessTexIdx = bindlessIndex(material->loadedMetallicRoughnessTexture);
            record.matEmissiveTexIdx = bindlessIndex(material->loadedEmissiveTexture);
            record.matMatcapTexIdx = bindlessIndex(material->loadedMatcapTexture);
        } else {
            record = Renderer::MakeDefaultMaterialRecord();
        }
        std::memcpy(materialRecords.data() + static_cast<size_t>(b) * stride, &record, sizeof(record));
        materialIndexByEntity[entity] = b;
        ++b;
    }
    materialCount = b;
    lastMeshCount = n;
    rs.materialBuffers[frame]->UploadData(materialRecords.data(), static_cast<uint64_t>(b) * stride, 0);
    materialsDirty = false;
}

uint32_t SceneFrameRenderer::GetMaterialIndex(Entity entity) const
{
    const auto found = materialIndexByEntity.find(entity);
    return found == materialIndexByEntity.end() ? 0u : found->second;
}

void SceneFrameRenderer::BuildDrawList()
{
    drawList.clear();
    if (rs.meshPool == nullptr || rs.transformPool == nullptr) {
        return;
    }
    drawList.reserve(rs.meshPool->Size());
    std::vector<std::pair<uint64_t, Entity>> keyed;
    keyed.reserve(rs.meshPool->Size());
    const Math::Vector3 cameraPosition = rs.camera != nullptr ? rs.camera->GetPosition() : Math::Vector3{};
    for (const Entity entity : rs.meshPool->GetEntities()) {
        const TransformComponent* transform = rs.transformPool->Get(entity);
        if (transform == nullptr || !transform->visible ||
            (rs.sprite2DPool != nullptr && rs.sprite2DPool->Has(entity))) {
            continue;
        }
        uint64_t key = 0;
        if (const MaterialComponent* material = rs.materialPool != nullptr ? rs.materialPool->Get(entity) : nullptr) {
            const float distance = rs.camera != nullptr ? DistanceBetween(cameraPosition, transform->position) : 0.0f;
            key = Renderer::ComputeDrawSortKey(*material, distance);
        }
        keyed.emplace_back(key, entity);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : keyed) {
        drawList.push_back(entry.second);
    }
}

void SceneFrameRenderer::SelectLevelOfDetail(Entity entity)
{
    if (rs.camera == nullptr) {
        return;
    }
    LODComponent* lod = rs.world->GetComponent<LODComponent>(entity);
    const TransformComponent* transform = rs.transformPool->Get(entity);
    if (lod == nullptr || !lod->enabled || lod->levelCount <= 1 || transform == nullptr) {
        return;
    }
    const float metric = DistanceBetween(rs.camera->GetPosition(), transform->position);
    const int32_t current = lod->currentLOD;
    const float h = lod->hysteresis;
    int32_t chosen = current;
    for (int32_t j = 0; j + 1 < lod->levelCount && j + 1 < static_cast<int32_t>(kMaxLODLevels); ++j) {
        const float threshold = lod->levels[j].maxDistance;
        if (j < current) {
            if (metric < threshold - threshold * h) {
                chosen = j;
                break;
            }
        } else if (metric > threshold + threshold * h) {
            chosen = j + 1;
        } else {
            break;
        }
    }
    MeshComponent* mesh = rs.meshPool->Get(entity);
    if (chosen == current || chosen >= lod->levelCount || mesh == nullptr) {
        return;
    }
    const LODLevel& level = lod->levels[chosen];
    if (level.mesh.vertices.empty() || level.mesh.indices.empty()) {
        return;
    }
    mesh->vertices = level.mesh.vertices;
    mesh->indices = level.mesh.indices;
    mesh->subMeshes = level.mesh.subMeshes;
    mesh->boundsDirty = true;
    lod->currentLOD = chosen;
    // The entity's buffers are rebuilt from the new geometry by this frame's draw.
    const uint32_t index = EntityIndex(entity);
    if (index < rs.entityBuffers.size()) {
        rs.entityBuffers[index].valid = false;
    }
}

VkDescriptorSet SceneFrameRenderer::ActiveSet() const
{
    const uint32_t frame = rs.vulkanRenderer->GetCurrentFrame();
    const uint32_t index = rs.renderingOffscreenViewport ? rs.offscreenViewportIndex + frame * 4 : frame;
    return index < rs.activeDescriptorSets->size() ? (*rs.activeDescriptorSets)[index] : VK_NULL_HANDLE;
}

VkDescriptorSet SceneFrameRenderer::TextureSetFor(const std::array<Renderer::Texture*, 6>& textures)
{
    // The frame's set may already be bound by earlier draws of this command buffer, so each texture
    // combination gets a set of its own, copied from the frame's set, from a pool reset per frame slot.
    if (boundSet != VK_NULL_HANDLE && textures == boundTextures) {
        ++frameStats[2];
        return boundSet;
    }
    Renderer::VulkanContext* context = rs.vulkanRenderer->context.get();
    const uint32_t frame = rs.vulkanRenderer->GetCurrentFrame();
    if (texturePools.size() < RenderSystem::kFramesInFlight) {
        texturePools.resize(RenderSystem::kFramesInFlight);
    }
    FrameDescriptorPool& entry = texturePools[frame];
    if (entry.pool == VK_NULL_HANDLE) {
        const VkDescriptorPoolSize sizes[] = {
            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2 * kTextureSetsPerFrame},
            {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 14 * kTextureSetsPerFrame},
            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 7 * kTextureSetsPerFrame},
            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC, kTextureSetsPerFrame},
        };
        VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        info.maxSets = kTextureSetsPerFrame;
        info.poolSizeCount = 4;
        info.pPoolSizes = sizes;
        if (vkCreateDescriptorPool(context->device, &info, nullptr, &entry.pool) != VK_SUCCESS) {
            entry.pool = VK_NULL_HANDLE;
            return ActiveSet();
        }
    }
    const VkDescriptorSetLayout layout = rs.pipeline->GetDescriptorSetLayout();
    VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocate.descriptorPool = entry.pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (entry.used >= kTextureSetsPerFrame || vkAllocateDescriptorSets(context->device, &allocate, &set) != VK_SUCCESS) {
        if (!loggedPoolExhausted) {
            ORVEK_LOG_WARN(RENDER, "SceneFrameRenderer: more than %u texture sets in a frame; later draws reuse the last",
                           kTextureSetsPerFrame);
            loggedPoolExhausted = true;
        }
        return boundSet != VK_NULL_HANDLE ? boundSet : ActiveSet();
    }
    ++entry.used;
    const VkDescriptorSet source = ActiveSet();
    VkCopyDescriptorSet copies[kCopiedBindings];
    for (uint32_t binding = 0; binding < kCopiedBindings; ++binding) {
        copies[binding] = {VK_STRUCTURE_TYPE_COPY_DESCRIPTOR_SET};
        copies[binding].srcSet = source;
        copies[binding].srcBinding = binding;
        copies[binding].dstSet = set;
        copies[binding].dstBinding = binding;
        copies[binding].descriptorCount = 1;
    }
    VkDescriptorImageInfo images[6];
    VkWriteDescriptorSet writes[6];
    for (uint32_t i = 0; i < 6; ++i) {
        images[i] = textures[i]->GetDescriptorInfo();
        writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        writes[i].dstSet = set;
        writes[i].dstBinding = kTextureBindings[i];
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &images[i];
    }
    vkUpdateDescriptorSets(context->device, 0, nullptr, kCopiedBindings, copies);
    vkUpdateDescriptorSets(context->device, 6, writes, 0, nullptr);
    ++frameStats[3];
    boundTextures = textures;
    boundSet = set;
    return set;
}

void SceneFrameRenderer::RenderEntity(Entity entity)
{
    if (!rs.pipeline || rs.vulkanRenderer == nullptr) {
        return;
    }
    const TransformComponent* transform = rs.transformPool != nullptr ? rs.transformPool->Get(entity) : nullptr;
    const MeshComponent* mesh = rs.meshPool != nullptr ? rs.meshPool->Get(entity) : nullptr;
    if (transform == nullptr || !transform->visible || mesh == nullptr || mesh->vertices.empty() ||
        mesh->indices.empty()) {
        return;
    }
    const uint32_t index = EntityIndex(entity);
    EntityGPUBuffers* record = index < rs.entityBuffers.size() ? &rs.entityBuffers[index] : nullptr;
    if (record == nullptr || !record->valid) {
        record = rs.SetupEntityBuffers(entity);
        if (record == nullptr) {
            return;
        }
    }
    const VkCommandBuffer commandBuffer = rs.vulkanRenderer->GetCurrentCommandBuffer();
    if (commandBuffer == VK_NULL_HANDLE) {
        return;
    }

    MaterialComponent* material = rs.materialPool != nullptr ? rs.materialPool->Get(entity) : nullptr;
    const ElementalSurfaceComponent* elemental = rs.world->GetComponent<ElementalSurfaceComponent>(entity);
    Renderer::PushConstants push = Renderer::BuildMaterialPushConstants(material, elemental, settings.globals);
    push.model = rs.ComputeWorldMatrix(entity);
    Renderer::Texture* baseColor = nullptr;
    std::array<Renderer::Texture*, 6> textures{};
    if (material != nullptr) {
        ResolveMaterialTextures(*material);
        baseColor = material->loadedBaseColorTexture;
        textures = {material->loadedBaseColorTexture,          material->loadedHeightTexture,
                    material->loadedNormalTexture,             material->loadedMetallicRoughnessTexture,
                    material->loadedEmissiveTexture,           material->loadedMatcapTexture};
    }
    if (rs.sprite2DPool != nullptr) {
        if (const Sprite2DComponent* sprite = rs.sprite2DPool->Get(entity); sprite != nullptr && !sprite->texturePath.empty()) {
            if (const auto texture = rs.GetOrLoadTexture(sprite->texturePath); texture && texture->IsValid()) {
                baseColor = texture.get();
                textures[0] = baseColor;
            }
        }
    }
    if (baseColor != nullptr) {
        push.flags |= Renderer::MaterialFlag::kHasBaseColor;
    }
    if (rs.world->HasComponent<VegetationComponent>(entity)) {
        push.flags |= Renderer::MaterialFlag::kVegetation;
    }

    VkDescriptorSet set = ActiveSet();
    if (!rs.bindless && rs.defaultWhiteTexture && rs.defaultWhiteTexture->IsValid()) {
        for (Renderer::Texture*& texture : textures) {
            if (texture == nullptr || !texture->IsValid()) {
                texture = rs.defaultWhiteTexture.get();
            }
        }
        set = TextureSetFor(textures);
    }
    const uint32_t dynamicOffset = GetMaterialIndex(entity) * rs.materialStride;
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, rs.pipeline->GetLayout(), 0, 1, &set, 1,
                            &dynamicOffset);
    vkCmdPushConstants(commandBuffer, rs.pipeline->GetLayout(), VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                       0, sizeof(push), &push);

    uint32_t indexCount = record->indexCount;
    if (record->mergedRange.valid && rs.mergedGeometry) {
        const VkBuffer vertexBuffer = rs.mergedGeometry->GetVertexBuffer()->GetBuffer();
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &offset);
        vkCmdBindIndexBuffer(commandBuffer, rs.mergedGeometry->GetIndexBuffer()->GetBuffer(), 0, VK_INDEX_TYPE_UINT32);
        indexCount = record->mergedRange.indexCount;
        vkCmdDrawIndexed(commandBuffer, indexCount, 1, record->mergedRange.firstIndex,
                         static_cast<int32_t>(record->mergedRange.vertexOffset), 0);
    } else if (record->vertexBuffer && record->indexBuffer) {
        const VkBuffer vertexBuffer = record->vertexBuffer->GetBuffer();
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &offset);
        vkCmdBindIndexBuffer(commandBuffer, record->indexBuffer->GetBuffer(), 0, VK_INDEX_TYPE_UINT32);
        vkCmdDrawIndexed(commandBuffer, indexCount, 1, 0, 0, 0);
    } else {
        return;
    }
    ++frameStats[0];
    frameStats[1] += indexCount / 3;
}

} // namespace Orvek::ECS
