#include "ECS/Systems/SceneFrameRenderer.h"

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneDraw/TextRasterizer.h"
#include "ECS/Systems/SceneTextureCache.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "scene_bindings.h"

namespace Orvek::ECS {

namespace {

constexpr uint32_t kTextureSetsPerFrame = 512;
// The ray-tracing bindings are not read by the mesh shaders.
constexpr uint32_t kCopiedBindings = SCENE_BINDING_COUNT_WITHOUT_RT;
constexpr uint32_t kTextureBindings[6] = {SCENE_BINDING_BASE_COLOR_MAP, SCENE_BINDING_HEIGHT_MAP,
                                          SCENE_BINDING_NORMAL_MAP,     SCENE_BINDING_METALLIC_ROUGHNESS_MAP,
                                          SCENE_BINDING_EMISSIVE_MAP,   SCENE_BINDING_MATCAP_MAP};
constexpr VkShaderStageFlags kPushStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

void StoreColor(float (&to)[3], const Math::Vector3& v)
{
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
}

/// The water bits and colours of a draw, from the entity's water volume or 3D water.
void ApplyWater(Renderer::PushConstants& push, const WaterVolumeComponent* volume, const Water3DComponent* water3D,
                bool rainActive)
{
    using namespace Renderer::MaterialFlag;
    if (volume != nullptr) {
        const float f = volume->freezeAmount;
        push.flags |= kWater;
        if (rainActive && f < 0.5f) {
            push.flags |= kWetWater;
        }
        if (volume->enableShore && f < 0.8f) {
            push.flags |= kShore;
            push.surfaceParam1 = volume->shoreWidth;
            push.surfaceParam2 = (1.0f - f) * volume->foamIntensity;
            push.surfaceParam3 = volume->foamScale;
        }
        if (volume->waterType == 1) {
            push.flags |= kIceWater;
        }
        push.parallaxScale = f;
        push.baseColor[0] = f * volume->iceColor.x + (1.0f - f) * push.baseColor[0];
        push.baseColor[1] = f * volume->iceColor.y + (1.0f - f) * push.baseColor[1];
        push.baseColor[2] = f * volume->iceColor.z + (1.0f - f) * push.baseColor[2];
        push.opacity = f * volume->iceOpacity + (1.0f - f) * push.opacity;
    } else if (water3D != nullptr) {
        push.flags |= kWater;
        push.parallaxScale = 0.0f;
        StoreColor(push.baseColor, water3D->shallowColor);
        push.opacity = water3D->opacity;
    }
}

std::array<Renderer::Texture*, 6> MaterialTextures(const MaterialComponent& material)
{
    return {material.loadedBaseColorTexture,         material.loadedHeightTexture,   material.loadedNormalTexture,
            material.loadedMetallicRoughnessTexture, material.loadedEmissiveTexture, material.loadedMatcapTexture};
}

} // namespace

VkDescriptorSet SceneFrameRenderer::DrawSetFor(const TextureSet& requested)
{
    // With bindless textures the shaders read the material record's indices: the active set serves.
    if (rs.bindless || !rs.defaultWhiteTexture || !rs.defaultWhiteTexture->IsValid()) {
        return ActiveSet();
    }
    TextureSet textures = requested;
    for (Renderer::Texture*& texture : textures) {
        if (texture == nullptr || !texture->IsValid()) {
            texture = rs.defaultWhiteTexture.get();
        }
    }
    if (boundSet != VK_NULL_HANDLE && textures == boundTextures) {
        ++frameStats[2];
        return boundSet;
    }
    // The active set may already be bound by earlier draws of this command buffer, so each texture
    // combination gets a set of its own, copied from the active set, from a pool reset per frame slot.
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
        VkDescriptorPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        info.maxSets = kTextureSetsPerFrame;
        info.poolSizeCount = 4;
        info.pPoolSizes = sizes;
        if (vkCreateDescriptorPool(context->device, &info, nullptr, &entry.pool) != VK_SUCCESS) {
            entry.pool = VK_NULL_HANDLE;
            return ActiveSet();
        }
    }
    const VkDescriptorSetLayout layout = rs.pipeline->GetDescriptorSetLayout();
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = entry.pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (entry.used >= kTextureSetsPerFrame ||
        vkAllocateDescriptorSets(context->device, &allocate, &set) != VK_SUCCESS) {
        if (!loggedPoolExhausted) {
            ORVEK_LOG_WARN(RENDER,
                           "SceneFrameRenderer: more than %u texture sets in a frame; later draws reuse the last",
                           kTextureSetsPerFrame);
            loggedPoolExhausted = true;
        }
        return boundSet != VK_NULL_HANDLE ? boundSet : ActiveSet();
    }
    ++entry.used;
    const VkDescriptorSet source = ActiveSet();
    VkCopyDescriptorSet copies[kCopiedBindings];
    for (uint32_t binding = 0; binding < kCopiedBindings; ++binding) {
        copies[binding] = {};
        copies[binding].sType = VK_STRUCTURE_TYPE_COPY_DESCRIPTOR_SET;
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
        writes[i] = {};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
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

Renderer::Texture* SceneFrameRenderer::TextTextureFor(Entity entity)
{
    TextComponent* text = rs.textPool != nullptr ? rs.textPool->Get(entity) : nullptr;
    if (text == nullptr) {
        return nullptr;
    }
    if (text->dirty && !text->text.empty() && !text->fontPath.empty()) {
        if (!textRasterizer) {
            textRasterizer = std::make_unique<Renderer::TextRasterizer>(rs.textureCache->GetContentReader());
        }
        const std::vector<uint8_t> pixels = textRasterizer->Rasterize(*text);
        const Renderer::TextRasterizer::Extent extent = Renderer::TextRasterizer::GetTextureExtent(*text);
        if (!pixels.empty()) {
            auto texture = std::make_shared<Renderer::Texture>(rs.vulkanRenderer->context.get());
            if (texture->CreateFromData(pixels.data(), extent.width, extent.height, 4, VK_FORMAT_R8G8B8A8_SRGB,
                                        Renderer::LinearSamplerDesc())) {
                std::shared_ptr<Renderer::Texture>& slot = rs.textureCache->TextTextureSlot(entity);
                // Earlier draws of the frames in flight may still sample the old image.
                if (slot) {
                    rs.RetireTexture(std::move(slot));
                }
                slot = std::move(texture);
            } else {
                ORVEK_LOG_ERROR(RENDER, "SceneFrameRenderer: Failed to create the text texture of entity %llu",
                                static_cast<unsigned long long>(entity));
            }
        }
        text->dirty = false;
    }
    return rs.textureCache->FindTextTexture(entity);
}

Renderer::Texture* SceneFrameRenderer::BaseColorOverrideFor(Entity entity, bool offscreen)
{
    if (Renderer::Texture* text = TextTextureFor(entity)) {
        return text;
    }
    if (offscreen) {
        return nullptr;
    }
    auto loaded = [this](const std::string& path) -> Renderer::Texture* {
        const auto texture = path.empty() ? nullptr : rs.GetOrLoadTexture(path);
        return texture && texture->IsValid() ? texture.get() : nullptr;
    };
    if (const TilemapComponent* tilemap = rs.world->GetComponent<TilemapComponent>(entity)) {
        if (Renderer::Texture* texture = loaded(tilemap->tilesetPath)) {
            return texture;
        }
    }
    if (const Sprite2DComponent* sprite = rs.sprite2DPool != nullptr ? rs.sprite2DPool->Get(entity) : nullptr) {
        return loaded(sprite->texturePath);
    }
    return nullptr;
}

bool SceneFrameRenderer::BindGeometry(VkCommandBuffer commandBuffer, const EntityGPUBuffers& record,
                                      bool allowMergedCache)
{
    const VkDeviceSize offset = 0;
    const Renderer::MergedGeometryBuffer* mergedGeometry = rs.entityStore->GetMergedGeometry();
    if (record.mergedRange.valid && mergedGeometry != nullptr) {
        if (!mergedBuffersBound || !allowMergedCache) {
            const VkBuffer vertexBuffer = mergedGeometry->GetVertexBuffer()->GetBuffer();
            vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &offset);
            vkCmdBindIndexBuffer(commandBuffer, mergedGeometry->GetIndexBuffer()->GetBuffer(), 0, VK_INDEX_TYPE_UINT32);
            mergedBuffersBound = true;
        }
        return true;
    }
    if (record.vertexBuffer && record.indexBuffer) {
        const VkBuffer vertexBuffer = record.vertexBuffer->GetBuffer();
        vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &offset);
        vkCmdBindIndexBuffer(commandBuffer, record.indexBuffer->GetBuffer(), 0, VK_INDEX_TYPE_UINT32);
        mergedBuffersBound = false;
        return true;
    }
    return false;
}

void SceneFrameRenderer::DrawWholeMesh(VkCommandBuffer commandBuffer, const EntityGPUBuffers& record) const
{
    if (record.mergedRange.valid && rs.entityStore->GetMergedGeometry() != nullptr) {
        vkCmdDrawIndexed(commandBuffer, record.mergedRange.indexCount, 1, record.mergedRange.firstIndex,
                         static_cast<int32_t>(record.mergedRange.vertexOffset), 0);
    } else {
        vkCmdDrawIndexed(commandBuffer, record.indexCount, 1, 0, 0, 0);
    }
}

void SceneFrameRenderer::RenderEntity(Entity entity)
{
    if (rs.pipeline) {
        DrawEntity(entity, DrawOptions{rs.pipeline.get(), false});
    }
}

void SceneFrameRenderer::DrawEntity(Entity entity, const DrawOptions& options)
{
    if (options.pipeline == nullptr || rs.vulkanRenderer == nullptr) {
        return;
    }
    const TransformComponent* transform = rs.transformPool != nullptr ? rs.transformPool->Get(entity) : nullptr;
    const MeshComponent* mesh = rs.meshPool != nullptr ? rs.meshPool->Get(entity) : nullptr;
    if (transform == nullptr || !transform->visible || mesh == nullptr || mesh->vertices.empty() ||
        mesh->indices.empty()) {
        return;
    }
    EntityGPUBuffers* record = rs.entityStore->Find(entity);
    if (record == nullptr || !record->valid) {
        record = rs.SetupEntityBuffers(entity);
        if (record == nullptr) {
            return;
        }
    }
    const VkCommandBuffer commandBuffer = m_View.commandBuffer;
    if (commandBuffer == VK_NULL_HANDLE) {
        return;
    }

    MaterialComponent* material = rs.materialPool != nullptr ? rs.materialPool->Get(entity) : nullptr;
    const ElementalSurfaceComponent* elemental = rs.world->GetComponent<ElementalSurfaceComponent>(entity);
    Renderer::PushConstants push = Renderer::BuildMaterialPushConstants(material, elemental, settings.globals);
    push.model = rs.ComputeWorldMatrix(entity);
    TextureSet textures{};
    if (material != nullptr) {
        ResolveMaterialTextures(*material);
        textures = MaterialTextures(*material);
    }
    if (!options.offscreen) {
        if (const Sprite2DComponent* sprite = rs.sprite2DPool != nullptr ? rs.sprite2DPool->Get(entity) : nullptr;
            sprite != nullptr && !sprite->texturePath.empty()) {
            StoreColor(push.baseColor, sprite->tint);
            push.opacity = sprite->alpha;
        }
    }
    if (rs.world->HasComponent<VegetationComponent>(entity)) {
        push.flags |= Renderer::MaterialFlag::kVegetation;
    }
    ApplyWater(push, rs.waterVolumePool != nullptr ? rs.waterVolumePool->Get(entity) : nullptr,
               rs.water3DPool != nullptr ? rs.water3DPool->Get(entity) : nullptr, settings.rainActive);
    if (Renderer::Texture* replacement = BaseColorOverrideFor(entity, options.offscreen)) {
        textures[0] = replacement;
    }
    if (textures[0] != nullptr) {
        push.flags |= Renderer::MaterialFlag::kHasBaseColor;
    }

    const VkPipelineLayout layout = options.pipeline->GetLayout();
    const VkDescriptorSet set = DrawSetFor(textures);
    const uint32_t dynamicOffset = GetMaterialIndex(entity) * rs.materialStride;
    if (!BindDrawSet(commandBuffer, layout, set, dynamicOffset)) {
        return;
    }

    if (!BindGeometry(commandBuffer, *record, true)) {
        return;
    }
    if (options.offscreen && DrawMaterialSlots(entity, *record, push, options)) {
        return;
    }
    vkCmdPushConstants(commandBuffer, layout, kPushStages, 0, sizeof(push), &push);
    DrawWholeMesh(commandBuffer, *record);
    ++frameStats[0];
    frameStats[1] += record->indexCount / 3;
}

bool SceneFrameRenderer::BindDrawSet(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkDescriptorSet set,
                                     uint32_t dynamicOffset)
{
    if (frameDrawBinds >= kMaxDrawBindsPerFrame) {
        ++frameSkippedDraws;
        return false;
    }
    ++frameDrawBinds;
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 1, &dynamicOffset);
    return true;
}

bool SceneFrameRenderer::DrawMaterialSlots(Entity entity, const EntityGPUBuffers& record,
                                           const Renderer::PushConstants& entityPush, const DrawOptions& options)
{
    const MeshComponent* mesh = rs.meshPool->Get(entity);
    MaterialSlotsComponent* slots = rs.materialSlotsPool != nullptr ? rs.materialSlotsPool->Get(entity) : nullptr;
    if (mesh == nullptr || mesh->subMeshes.size() <= 1 || slots == nullptr || slots->slots.empty()) {
        return false;
    }
    using namespace Renderer::MaterialFlag;
    // Per-entity bits that a slot's material does not decide.
    constexpr int32_t kEntityBits = kSkinned | kVegetation | kWater | kWetWater | kShore | kIceWater;
    const VkCommandBuffer commandBuffer = m_View.commandBuffer;
    const VkPipelineLayout layout = options.pipeline->GetLayout();
    const uint32_t meshIndexCount = static_cast<uint32_t>(mesh->indices.size());
    const bool merged = record.mergedRange.valid && rs.entityStore->GetMergedGeometry() != nullptr;
    const uint32_t dynamicOffset = GetMaterialIndex(entity) * rs.materialStride;
    const ElementalSurfaceComponent* elemental = rs.world->GetComponent<ElementalSurfaceComponent>(entity);
    for (const SubMesh& subMesh : mesh->subMeshes) {
        if (subMesh.indexCount == 0 || subMesh.materialSlot < 0 ||
            static_cast<size_t>(subMesh.materialSlot) >= slots->slots.size() ||
            static_cast<uint64_t>(subMesh.indexOffset) + subMesh.indexCount > meshIndexCount) {
            continue;
        }
        MaterialComponent& slotMaterial = slots->slots[static_cast<size_t>(subMesh.materialSlot)];
        ResolveMaterialTextures(slotMaterial);
        Renderer::PushConstants push = Renderer::BuildMaterialPushConstants(&slotMaterial, elemental, settings.globals);
        push.model = entityPush.model;
        push.flags |= entityPush.flags & kEntityBits;
        const TextureSet textures = MaterialTextures(slotMaterial);
        if (textures[0] != nullptr) {
            push.flags |= kHasBaseColor;
        }
        const VkDescriptorSet set = DrawSetFor(textures);
        if (!BindDrawSet(commandBuffer, layout, set, dynamicOffset)) {
            continue;
        }
        vkCmdPushConstants(commandBuffer, layout, kPushStages, 0, sizeof(push), &push);
        const uint32_t firstIndex = subMesh.indexOffset + (merged ? record.mergedRange.firstIndex : 0u);
        const int32_t vertexOffset = merged ? static_cast<int32_t>(record.mergedRange.vertexOffset) : 0;
        vkCmdDrawIndexed(commandBuffer, subMesh.indexCount, 1, firstIndex, vertexOffset, 0);
        ++frameStats[0];
        frameStats[1] += subMesh.indexCount / 3;
    }
    return true;
}

void SceneFrameRenderer::DrawOverlay(VkCommandBuffer commandBuffer, const Renderer::VulkanPipeline& overlayPipeline,
                                     Entity entity, const EntityGPUBuffers& record, const Math::Vector3& color,
                                     float amount, bool outline)
{
    // The overlay shaders read colour and width (outline) or opacity (wireframe) from the push block alone.
    Renderer::PushConstants push{};
    push.model = rs.ComputeWorldMatrix(entity);
    StoreColor(push.baseColor, color);
    push.metallic = outline ? amount : 0.0f;
    push.roughness = 0.0f;
    push.opacity = outline ? 0.0f : amount;
    push.alphaCutoff = 0.0f;
    push.flags = 0;
    if (!BindGeometry(commandBuffer, record, true)) {
        return;
    }
    vkCmdPushConstants(commandBuffer, overlayPipeline.GetLayout(), kPushStages, 0, sizeof(push), &push);
    DrawWholeMesh(commandBuffer, record);
}

void SceneFrameRenderer::RenderOutlines(const std::vector<Entity>& entities,
                                        const Renderer::VulkanPipeline* outlinePipeline)
{
    const VkCommandBuffer commandBuffer = m_View.commandBuffer;
    if (outlinePipeline == nullptr || !settings.geometryOutlinesEnabled || rs.world == nullptr ||
        commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    bool bound = false;
    for (const Entity entity : entities) {
        const TransformComponent* transform = rs.transformPool != nullptr ? rs.transformPool->Get(entity) : nullptr;
        const MaterialComponent* material = rs.materialPool != nullptr ? rs.materialPool->Get(entity) : nullptr;
        const EntityGPUBuffers* record = rs.entityStore->Find(entity);
        if (transform == nullptr || !transform->visible || (material != nullptr && material->excludeFromCelShading) ||
            (rs.sprite2DPool != nullptr && rs.sprite2DPool->Has(entity)) ||
            (material != nullptr && material->alphaMode == 2) || record == nullptr || !record->valid) {
            continue;
        }
        Math::Vector3 color = settings.geometryOutlineColor;
        float width = settings.geometryOutlineWidth;
        if (material != nullptr && material->outlineWidth > 0.0f) {
            color = material->outlineColor;
            width = material->outlineWidth;
        }
        if (const ArtStyleComponent* style = rs.artStylePool != nullptr ? rs.artStylePool->Get(entity) : nullptr;
            style != nullptr && style->style == 3 && style->cel_outlineWidth > 0.0f) {
            color = style->cel_outlineColor;
            width = style->cel_outlineWidth;
        }
        if (!bound) {
            BindScenePipeline(commandBuffer, *outlinePipeline);
            mergedBuffersBound = false;
            bound = true;
        }
        DrawOverlay(commandBuffer, *outlinePipeline, entity, *record, color, width, true);
    }
}

void SceneFrameRenderer::RenderWireframeOverlay()
{
    const VkCommandBuffer commandBuffer = m_View.commandBuffer;
    const Renderer::VulkanPipeline* overlay = rs.wireframeOverlayPipeline.get();
    auto* renderers = rs.world != nullptr ? rs.world->FindPool<MeshRendererComponent>() : nullptr;
    if (overlay == nullptr || renderers == nullptr || commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    bool bound = false;
    for (const Entity entity : drawList) {
        const MeshRendererComponent* meshRenderer = renderers->Get(entity);
        const TransformComponent* transform = rs.transformPool != nullptr ? rs.transformPool->Get(entity) : nullptr;
        const EntityGPUBuffers* record = rs.entityStore->Find(entity);
        if (meshRenderer == nullptr || !meshRenderer->wireframe || transform == nullptr || !transform->visible ||
            record == nullptr || !record->valid) {
            continue;
        }
        if (!bound) {
            BindScenePipeline(commandBuffer, *overlay);
            mergedBuffersBound = false;
            bound = true;
        }
        DrawOverlay(commandBuffer, *overlay, entity, *record, meshRenderer->wireframeColor,
                    meshRenderer->wireframeOpacity, false);
    }
}

} // namespace Orvek::ECS
