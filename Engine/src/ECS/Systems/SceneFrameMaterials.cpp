#include "ECS/Systems/SceneFrameRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/Passes/SplitScreenViews.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTextureCache.h"
#include "Logging/Logger.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "scene_bindings.h"

namespace Orvek::ECS {

using Renderer::MaterialSSBO;

namespace {

/// FNV-1a over the record's bytes.
uint64_t HashOf(const MaterialSSBO& record)
{
    uint64_t hash = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = 0; i < sizeof(record); ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

} // namespace

uint32_t SceneFrameRenderer::MaterialStride() const
{
    const Renderer::VulkanContext* context = m_Frame != nullptr ? m_Frame->renderer->context.get() : nullptr;
    return context != nullptr
               ? Renderer::MaterialRecordStride(context->deviceProperties.limits.minStorageBufferOffsetAlignment)
               : Renderer::MaterialRecordStride(0);
}

bool SceneFrameRenderer::EnsureMaterialCapacity(uint32_t frame, uint32_t entries)
{
    RenderFrameContext::BufferList& buffers = *m_Frame->materialBuffers;
    if (frame >= buffers.size()) {
        return false;
    }
    if (frameMaterialCapacity.size() < buffers.size()) {
        frameMaterialCapacity.resize(buffers.size(), 0);
    }
    if (frameMaterialCapacity[frame] == 0 && buffers[frame]) {
        frameMaterialCapacity[frame] = static_cast<uint32_t>(buffers[frame]->GetSize() / MaterialStride());
    }
    // Room for the untextured record after the entities' too; the growth stays that of the entities alone.
    if (frameMaterialCapacity[frame] > entries && buffers[frame]) {
        return true;
    }
    const uint32_t grown = std::max({256u, entries + entries / 2, entries + 1});
    Renderer::VulkanContext* context = m_Frame->renderer->context.get();
    // The old buffer may still be read by the frames in flight, and its descriptor is rewritten below.
    if (context->waitIdleCallback) {
        context->waitIdleCallback();
    } else {
        vkDeviceWaitIdle(context->device);
    }
    auto buffer = std::make_unique<Renderer::VulkanBuffer>(context);
    if (!buffer->Create(static_cast<uint64_t>(grown) * MaterialStride(), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true)) {
        ORVEK_LOG_ERROR(RENDER, "SceneFrameRenderer: Failed to grow material SSBO to %u entries", grown);
        return false;
    }
    buffers[frame] = std::move(buffer);
    frameMaterialCapacity[frame] = grown;
    if (frameMaterialVersion.size() < buffers.size()) {
        frameMaterialVersion.resize(buffers.size(), 0);
    }
    frameMaterialVersion[frame] = 0;
    const VkDescriptorBufferInfo info{(*m_Frame->materialBuffers)[frame]->GetBuffer(), 0, MaterialStride()};
    std::vector<VkDescriptorSet> sets;
    if (m_Frame->frameSets != nullptr && frame < m_Frame->frameSets->size()) {
        sets.push_back((*m_Frame->frameSets)[frame]);
    }
    for (uint32_t v = 0; v < SplitScreenViews::kMaxViews && m_Frame->offscreenSets != nullptr; ++v) {
        const uint32_t index = frame * SplitScreenViews::kMaxViews + v;
        if (index < m_Frame->offscreenSets->size()) {
            sets.push_back((*m_Frame->offscreenSets)[index]);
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
        const std::shared_ptr<Renderer::Texture> texture = m_Frame->textures->GetOrLoad(*slot.path);
        if (texture && texture->IsValid()) {
            *slot.loaded = texture.get();
            *slot.index = 1;
        }
    }
    material.texturesDirty = false;
    // The material records carry the bindless indices of these textures: rebuild them.
    *m_Frame->materialsDirty = true;
}

void SceneFrameRenderer::BuildMaterialSSBO()
{
    if (materialBuiltThisFrame) {
        return;
    }
    materialBuiltThisFrame = true;
    const uint32_t frame = m_Frame->renderer->GetCurrentFrame();
    const std::span<const GatheredMesh> meshes = m_Frame->gather->Meshes();
    const uint32_t stride = MaterialStride();
    if (frame >= (*m_Frame->materialBuffers).size()) {
        return;
    }
    // Textures resolve before the records are built (and before the bindless table's update), so a
    // texture that loads now reaches this frame in both texture paths.
    ApplyMaterialChanges();
    if (m_Frame->bindless != nullptr) {
        RefreshBaseColorOverrides();
    }
    if (meshes.empty()) {
        const MaterialSSBO record = Renderer::MakeDefaultMaterialRecord();
        if (EnsureMaterialCapacity(frame, 1)) {
            (*m_Frame->materialBuffers)[frame]->UploadData(&record, sizeof(record), 0);
        }
        if (frame < frameMaterialVersion.size()) {
            frameMaterialVersion[frame] = 0; // no longer the records' copy
        }
        materialCount = 1;
        untexturedRecord = 0;
        *m_Frame->materialsDirty = false;
        return;
    }
    const uint32_t n = static_cast<uint32_t>(meshes.size());
    // Each frame in flight has its own buffer and grows on its own frame, also when the records are reused.
    if (!EnsureMaterialCapacity(frame, n)) {
        materialIndexByEntity.clear();
        drawRecords.clear();
        materialCount = 0;
        untexturedRecord = 0;
        return;
    }
    if (frameMaterialVersion.size() < (*m_Frame->materialBuffers).size()) {
        frameMaterialVersion.resize((*m_Frame->materialBuffers).size(), 0);
    }
    if (!*m_Frame->materialsDirty && materialCount != 0 && materialCount == n && lastMeshCount == n) {
        // Each frame's buffer is written once per rebuild of the records.
        if (frameMaterialVersion[frame] != materialRecordsVersion &&
            (*m_Frame->materialBuffers)[frame]->UploadData(materialRecords.data(),
                                                           static_cast<uint64_t>(n + 1) * stride, 0)) {
            frameMaterialVersion[frame] = materialRecordsVersion;
        }
        return;
    }
    materialIndexByEntity.clear();
    materialRecords.assign(static_cast<size_t>(n + 1) * stride, 0);
    drawRecords.assign(n + 1, 0);
    firstRecordByHash.clear();
    auto bindlessIndex = [this](Renderer::Texture* texture) { return m_Frame->textures->GetBindlessIndex(texture); };
    uint32_t b = 0;
    for (const GatheredMesh& mesh : meshes) {
        const Entity entity = mesh.entity;
        MaterialSSBO record;
        if (const MaterialComponent* material = mesh.material) {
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
        if (const ArtStyleComponent* style = m_Frame->gather->ExtrasOf(mesh).artStyle) {
            Renderer::ApplyArtStyleSubsurface(*style, record);
        }
        if (const auto found = baseColorOverrides.find(entity); found != baseColorOverrides.end()) {
            record.matBaseColorTexIdx = bindlessIndex(found->second);
        }
        std::memcpy(materialRecords.data() + static_cast<size_t>(b) * stride, &record, sizeof(record));
        materialIndexByEntity[entity] = b;
        drawRecords[b] = b;
        // Equal records bind as one: each change of a draw's dynamic offset binds its set again.
        const uint64_t hash = HashOf(record);
        if (const auto [first, added] = firstRecordByHash.try_emplace(hash, b); !added) {
            if (std::memcmp(materialRecords.data() + static_cast<size_t>(first->second) * stride, &record,
                            sizeof(record)) == 0) {
                drawRecords[b] = first->second;
            }
        }
        ++b;
    }
    const MaterialSSBO untextured = Renderer::MakeDefaultMaterialRecord();
    std::memcpy(materialRecords.data() + static_cast<size_t>(b) * stride, &untextured, sizeof(untextured));
    materialCount = b;
    untexturedRecord = b;
    lastMeshCount = n;
    ++materialRecordsVersion;
    frameMaterialVersion[frame] =
        (*m_Frame->materialBuffers)[frame]->UploadData(materialRecords.data(), static_cast<uint64_t>(b + 1) * stride, 0)
            ? materialRecordsVersion
            : 0;
    *m_Frame->materialsDirty = false;
}

bool SceneFrameRenderer::AnyMeshMaterialChanged() const
{
    // Materials of entities without a mesh are never resolved, so their flags stay raised: only the meshes'
    // count.
    for (const GatheredMesh& mesh : m_Frame->gather->Meshes()) {
        if (mesh.material != nullptr && (mesh.material->texturesDirty || mesh.material->valuesChanged)) {
            return true;
        }
    }
    return false;
}

void SceneFrameRenderer::ApplyMaterialChanges()
{
    const auto apply = [this](MaterialComponent& material) {
        ResolveMaterialTextures(material);
        // A value changed at run time (by a script) reaches the GPU with this frame's records.
        if (material.valuesChanged) {
            material.valuesChanged = false;
            *m_Frame->materialsDirty = true;
        }
    };
    MaterialWriteNotes& written = *m_Frame->materialWrites;
    // A steady frame looks only at the materials handed out for writing; a rebuild of the records reads every
    // one anyway.
    if (written.all || *m_Frame->materialsDirty) {
        if (AnyMeshMaterialChanged()) {
            for (const GatheredMesh& mesh : m_Frame->gather->Meshes()) {
                if (mesh.material != nullptr) {
                    apply(*mesh.material);
                }
            }
        }
    } else {
        for (const Entity entity : written.entities) {
            const GatheredMesh* mesh = m_Frame->gather->FindMesh(entity);
            if (mesh != nullptr && mesh->material != nullptr) {
                apply(*mesh->material);
            }
        }
    }
    written.entities.clear();
    written.all = false;
}

void SceneFrameRenderer::RefreshBaseColorOverrides()
{
    // Text, tileset and sprite textures replace a mesh's base colour texture; with bindless textures the
    // shader finds it through the material record, so the record must name it. An entity in more than one
    // of the lists is taken from the first.
    const SceneGather& gather = *m_Frame->gather;
    overrideScan.clear();
    for (const Entity entity : gather.BaseColorSources()) {
        if (const GatheredMesh* mesh = gather.FindMesh(entity)) {
            if (Renderer::Texture* texture = BaseColorOverrideFor(*mesh, false)) {
                overrideScan.emplace_back(entity, texture);
            }
        }
    }
    // The same overrides in the same order as last frame: the records already name them.
    if (overrideScan == overrideSequence) {
        return;
    }
    overrideSequence.swap(overrideScan);
    std::unordered_map<uint64_t, Renderer::Texture*> current(overrideSequence.begin(), overrideSequence.end());
    if (current != baseColorOverrides) {
        baseColorOverrides = std::move(current);
        *m_Frame->materialsDirty = true;
    }
}

uint32_t SceneFrameRenderer::GetMaterialIndex(Entity entity) const
{
    const auto found = materialIndexByEntity.find(entity);
    return found == materialIndexByEntity.end() ? 0u : found->second;
}

uint32_t SceneFrameRenderer::DrawMaterialIndex(Entity entity) const
{
    const uint32_t index = GetMaterialIndex(entity);
    return index < drawRecords.size() ? drawRecords[index] : index;
}

} // namespace Orvek::ECS
