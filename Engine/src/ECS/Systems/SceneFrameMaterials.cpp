#include "ECS/Systems/SceneFrameRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "scene_bindings.h"

namespace Orvek::ECS {

using Renderer::MaterialSSBO;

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
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = SCENE_BINDING_MATERIALS;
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
    rs.materialsDirty = true;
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
    // Textures resolve before the records are built (and before the bindless table's update), so a
    // texture that loads now reaches this frame in both texture paths.
    if (rs.materialPool != nullptr) {
        for (const Entity entity : meshes) {
            if (MaterialComponent* material = rs.materialPool->Get(entity)) {
                ResolveMaterialTextures(*material);
            }
        }
    }
    if (rs.bindless) {
        RefreshBaseColorOverrides();
    }
    if (meshes.empty()) {
        const MaterialSSBO record = Renderer::MakeDefaultMaterialRecord();
        if (EnsureMaterialCapacity(frame, 1)) {
            rs.materialBuffers[frame]->UploadData(&record, sizeof(record), 0);
        }
        materialCount = 1;
        rs.materialsDirty = false;
        return;
    }
    const uint32_t n = static_cast<uint32_t>(meshes.size());
    // Each frame in flight has its own buffer and grows on its own frame, also when the records are reused.
    if (!EnsureMaterialCapacity(frame, n)) {
        materialIndexByEntity.clear();
        materialCount = 0;
        return;
    }
    if (!rs.materialsDirty && materialCount != 0 && materialCount == n && lastMeshCount == n) {
        rs.materialBuffers[frame]->UploadData(materialRecords.data(), static_cast<uint64_t>(n) * stride, 0);
        return;
    }
    materialIndexByEntity.clear();
    materialRecords.assign(static_cast<size_t>(n) * stride, 0);
    auto bindlessIndex = [this](Renderer::Texture* texture) { return rs.GetBindlessTextureIndex(texture); };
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
        if (const auto found = baseColorOverrides.find(entity); found != baseColorOverrides.end()) {
            record.matBaseColorTexIdx = bindlessIndex(found->second);
        }
        std::memcpy(materialRecords.data() + static_cast<size_t>(b) * stride, &record, sizeof(record));
        materialIndexByEntity[entity] = b;
        ++b;
    }
    materialCount = b;
    lastMeshCount = n;
    rs.materialBuffers[frame]->UploadData(materialRecords.data(), static_cast<uint64_t>(b) * stride, 0);
    rs.materialsDirty = false;
}

void SceneFrameRenderer::RefreshBaseColorOverrides()
{
    // Text, tileset and sprite textures replace a mesh's base colour texture; with bindless textures the
    // shader finds it through the material record, so the record must name it.
    std::unordered_map<uint64_t, Renderer::Texture*> current;
    auto consider = [&](const std::vector<Entity>& entities) {
        for (const Entity entity : entities) {
            if (current.count(entity) == 0 && rs.meshPool != nullptr && rs.meshPool->Has(entity)) {
                if (Renderer::Texture* texture = BaseColorOverrideFor(entity, false)) {
                    current.emplace(entity, texture);
                }
            }
        }
    };
    consider(rs.world->GetEntitiesWith<TextComponent>());
    consider(rs.world->GetEntitiesWith<TilemapComponent>());
    consider(rs.world->GetEntitiesWith<Sprite2DComponent>());
    if (current != baseColorOverrides) {
        baseColorOverrides = std::move(current);
        rs.materialsDirty = true;
    }
}

uint32_t SceneFrameRenderer::GetMaterialIndex(Entity entity) const
{
    const auto found = materialIndexByEntity.find(entity);
    return found == materialIndexByEntity.end() ? 0u : found->second;
}

} // namespace Orvek::ECS
