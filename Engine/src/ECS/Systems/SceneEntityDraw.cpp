/*
 * Turns gathered scene meshes into draw records: full mesh draws with push constants, textures and
 * bone offsets, and lighter overlay draws for outlines and wireframes. A mesh draw starts from its
 * material and is then overridden in turn by sprite tint, water and replacement textures, so the
 * order of those steps decides the final look. Offscreen targets can split a mesh into one draw
 * per submesh. The code reads bone offsets and material record indices that other methods of the
 * renderer fill, so bones must be uploaded and material records built for the frame before draws
 * are collected.
 */
#include "ECS/Systems/SceneFrameRenderer.h"

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/Systems/BoneArena.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/SceneDraw/MaterialRecord.h"
#include "ECS/Systems/SceneDraw/TextRasterizer.h"
#include "ECS/Systems/SceneGather.h"
#include "ECS/Systems/SceneTextureCache.h"
#include "ECS/Systems/SceneTransforms.h"
#include "Logging/Logger.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/BindlessResources.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

namespace {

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
    // A water volume wins over 3D water when an entity has both.
    if (volume != nullptr) {
        const float f = volume->freezeAmount;
        push.flags |= kWater;
        if (rainActive && f < 0.5f) {
            push.flags |= kWetWater;
        }
        // Shore foam stops at a freeze amount of 0.8, and the three surface parameters then keep
        // what the material gave them. Below that, foam weakens as the water freezes: f = 0.5 with
        // an intensity of 0.8 gives 0.4.
        if (volume->enableShore && f < 0.8f) {
            push.flags |= kShore;
            push.surfaceParam1 = volume->shoreWidth;
            push.surfaceParam2 = (1.0f - f) * volume->foamIntensity;
            push.surfaceParam3 = volume->foamScale;
        }
        if (volume->waterType == 1) {
            push.flags |= kIceWater;
        }
        // A water draw carries its freeze amount in parallaxScale, replacing the material's value;
        // 3D water stores 0 there.
        push.parallaxScale = f;
        // Linear mix from the colour already in push towards the ice colour: f = 0.25 takes a
        // quarter ice and three quarters base. The base colour must therefore be in push before
        // this runs.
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

void SetOverlayBones(OverlayDraw& draw, uint32_t bones)
{
    // An overlay without bones gets the identity offset instead of kNoBones, so the sentinel never
    // ends up in the draw as an offset.
    draw.skinned = bones != BoneArena::kNoBones;
    draw.boneOffset = draw.skinned ? bones : BoneArena::kIdentityOffset;
}

MeshDraw::TextureSet MaterialTextures(const MaterialComponent& material)
{
    // The order matters: callers treat entry 0 as the base colour, both to replace it and to set
    // kHasBaseColor.
    return {material.loadedBaseColorTexture,         material.loadedHeightTexture,   material.loadedNormalTexture,
            material.loadedMetallicRoughnessTexture, material.loadedEmissiveTexture, material.loadedMatcapTexture};
}

} // namespace

// Rasterizes and uploads the entity's text only while it is marked dirty and has both text and a
// font path; otherwise it just looks up the texture stored for the entity. Returns null for an
// entity without a text component.
Renderer::Texture* SceneFrameRenderer::TextTextureFor(const GatheredMesh& mesh)
{
    const Entity entity = mesh.entity;
    TextComponent* text = m_Frame->gather->ExtrasOf(mesh).text;
    if (text == nullptr) {
        return nullptr;
    }
    if (text->dirty && !text->text.empty() && !text->fontPath.empty()) {
        // Made on the first text that needs it and then kept, so its font cache serves later texts
        // too.
        if (!textRasterizer) {
            textRasterizer = std::make_unique<Renderer::TextRasterizer>(m_Frame->textures->GetContentReader());
        }
        const std::vector<uint8_t> pixels = textRasterizer->Rasterize(*text);
        // Must come from the same unchanged component as the pixels, since the upload reads width
        // * height * 4 bytes from them.
        const Renderer::TextRasterizer::Extent extent = Renderer::TextRasterizer::GetTextureExtent(*text);
        if (!pixels.empty()) {
            auto texture = std::make_shared<Renderer::Texture>(m_Frame->renderer->context.get());
            if (texture->CreateFromData(pixels.data(), extent.width, extent.height, 4, VK_FORMAT_R8G8B8A8_SRGB,
                                        Renderer::LinearSamplerDesc())) {
                std::shared_ptr<Renderer::Texture>& slot = m_Frame->textures->TextTextureSlot(entity);
                // Earlier draws of the frames in flight may still sample the old image.
                if (slot) {
                    m_Frame->textures->Retire(std::move(slot));
                }
                slot = std::move(texture);
            } else {
                ORVEK_LOG_ERROR(RENDER, "SceneFrameRenderer: Failed to create the text texture of entity %llu",
                                static_cast<unsigned long long>(entity));
            }
        }
        // Cleared after a failure too, so a text that cannot be made is not retried each frame; an
        // earlier texture stays in its slot until a new one succeeds.
        text->dirty = false;
    }
    return m_Frame->textures->FindTextTexture(entity);
}

// Picks the texture that replaces the material's base colour: text first, then the tileset, then
// the sprite. Offscreen views take only text. A null result leaves the material's own texture in
// place.
Renderer::Texture* SceneFrameRenderer::BaseColorOverrideFor(const GatheredMesh& mesh, bool offscreen)
{
    if (Renderer::Texture* text = TextTextureFor(mesh)) {
        return text;
    }
    if (offscreen) {
        return nullptr;
    }
    // Hands out a raw pointer while the local shared pointer ends with the call, so the texture
    // lives on only through its other owners.
    auto loaded = [this](const std::string& path) -> Renderer::Texture* {
        const auto texture = path.empty() ? nullptr : m_Frame->textures->GetOrLoad(path);
        return texture && texture->IsValid() ? texture.get() : nullptr;
    };
    const GatheredMeshExtras& extras = m_Frame->gather->ExtrasOf(mesh);
    if (const TilemapComponent* tilemap = extras.tilemap) {
        // A tileset that fails to load falls through to the sprite rather than ending the search.
        if (Renderer::Texture* texture = loaded(tilemap->tilesetPath)) {
            return texture;
        }
    }
    if (const Sprite2DComponent* sprite = extras.sprite) {
        return loaded(sprite->texturePath);
    }
    return nullptr;
}

void SceneFrameRenderer::AddMeshDraws(const GatheredMesh& gathered, std::vector<MeshDraw>& out)
{
    const Entity entity = gathered.entity;
    const TransformComponent* transform = gathered.transform;
    const MeshComponent* mesh = gathered.mesh;
    if (transform == nullptr || !transform->visible || mesh == nullptr || mesh->vertices.empty() ||
        mesh->indices.empty()) {
        return;
    }
    EntityGPUBuffers* record = m_Frame->entities->Find(entity);
    if (record == nullptr || !record->valid) {
        // Creates the GPU buffers on demand, so a mesh seen for the first time can be drawn in
        // this same pass.
        record = m_Frame->entities->Setup(entity);
        if (record == nullptr) {
            return;
        }
    }
    const GatheredMeshExtras& extras = m_Frame->gather->ExtrasOf(gathered);
    const bool target = m_View.target;
    MaterialComponent* material = gathered.material;
    const ElementalSurfaceComponent* elemental = extras.elemental;
    MeshDraw draw;
    draw.entity = entity;
    // Entities with byte-equal material records share the index of the first one, which spares
    // rebinding the set between their draws.
    draw.materialIndex = DrawMaterialIndex(entity);
    Renderer::PushConstants& push = draw.push;
    push = Renderer::BuildMaterialPushConstants(material, elemental, settings.globals);
    push.model = m_Frame->transforms->WorldMatrix(entity);
    if (material != nullptr) {
        // Has to run before the texture pointers are copied, because it fills them in for a
        // material whose textures are still dirty.
        ResolveMaterialTextures(*material);
        draw.textures = MaterialTextures(*material);
    }
    // Sprite tint and alpha are for the main view only, matching the override lookup, which skips
    // sprite textures offscreen.
    if (!target) {
        if (const Sprite2DComponent* sprite = extras.sprite; sprite != nullptr && !sprite->texturePath.empty()) {
            StoreColor(push.baseColor, sprite->tint);
            push.opacity = sprite->alpha;
        }
    }
    if (extras.vegetation) {
        push.flags |= Renderer::MaterialFlag::kVegetation;
    }
    if (const uint32_t bones = BoneOffsetOf(entity); bones != BoneArena::kNoBones) {
        draw.boneOffset = bones;
        push.flags |= Renderer::MaterialFlag::kSkinned;
    }
    // Comes after the material and sprite colours because freezing mixes ice into whatever colour
    // and opacity push holds by now.
    ApplyWater(push, extras.waterVolume, extras.water3D, settings.rainActive);
    if (Renderer::Texture* replacement = BaseColorOverrideFor(gathered, target)) {
        draw.textures[0] = replacement;
    }
    // Tested after the replacement, so a text or sprite on a material without a base colour
    // texture still gets the flag.
    if (draw.textures[0] != nullptr) {
        push.flags |= Renderer::MaterialFlag::kHasBaseColor;
    }
    // When the slots take over, the draw built above is dropped and only its push constants are
    // used; otherwise it covers the whole mesh with the entity's one material.
    if (target && AddMaterialSlotDraws(gathered, push, out)) {
        return;
    }
    out.push_back(draw);
}

// Adds one draw per valid submesh, each with its slot's material. True means the entity is dealt
// with, even if every submesh was skipped; false means nothing was added and the caller must add
// its own draw.
bool SceneFrameRenderer::AddMaterialSlotDraws(const GatheredMesh& gathered, const Renderer::PushConstants& entityPush,
                                              std::vector<MeshDraw>& out)
{
    const Entity entity = gathered.entity;
    const MeshComponent* mesh = gathered.mesh;
    const GatheredMeshExtras& extras = m_Frame->gather->ExtrasOf(gathered);
    MaterialSlotsComponent* slots = extras.materialSlots;
    if (mesh == nullptr || mesh->subMeshes.size() <= 1 || slots == nullptr || slots->slots.empty()) {
        return false;
    }
    using namespace Renderer::MaterialFlag;
    // Per-entity bits that a slot's material does not decide.
    constexpr int32_t kEntityBits = kSkinned | kVegetation | kWater | kWetWater | kShore | kIceWater;
    const uint32_t meshIndexCount = static_cast<uint32_t>(mesh->indices.size());
    const uint32_t materialIndex = DrawMaterialIndex(entity);
    const ElementalSurfaceComponent* elemental = extras.elemental;
    for (const SubMesh& subMesh : mesh->subMeshes) {
        // Skips submeshes with a bad slot or a range past the index buffer. The sum is taken in 64
        // bits because in 32 bits an offset of 4294967290 plus 10 would wrap to 4 and pass.
        if (subMesh.indexCount == 0 || subMesh.materialSlot < 0 ||
            static_cast<size_t>(subMesh.materialSlot) >= slots->slots.size() ||
            static_cast<uint64_t>(subMesh.indexOffset) + subMesh.indexCount > meshIndexCount) {
            continue;
        }
        MaterialComponent& slotMaterial = slots->slots[static_cast<size_t>(subMesh.materialSlot)];
        ResolveMaterialTextures(slotMaterial);
        MeshDraw draw;
        draw.entity = entity;
        // All slots share the entity's record index; what differs between them travels in the push
        // constants and textures.
        draw.materialIndex = materialIndex;
        draw.firstIndex = subMesh.indexOffset;
        draw.indexCount = subMesh.indexCount;
        draw.push = Renderer::BuildMaterialPushConstants(&slotMaterial, elemental, settings.globals);
        draw.push.model = entityPush.model;
        // Only the bits in kEntityBits come over; kHasBaseColor is left out because each slot
        // decides it from its own texture below.
        draw.push.flags |= entityPush.flags & kEntityBits;
        // Only the offset is set here, as kSkinned already arrived with the entity bits.
        if (const uint32_t bones = BoneOffsetOf(entity); bones != BoneArena::kNoBones) {
            draw.boneOffset = bones;
        }
        draw.textures = MaterialTextures(slotMaterial);
        if (draw.textures[0] != nullptr) {
            draw.push.flags |= kHasBaseColor;
        }
        out.push_back(draw);
    }
    return true;
}

void SceneFrameRenderer::CollectOutlines(const std::vector<Entity>& entities)
{
    // Cleared before the setting is checked, so switching outlines off leaves no draws from an
    // earlier call.
    m_OutlineDraws.clear();
    if (!settings.geometryOutlinesEnabled) {
        return;
    }
    const SceneGather& gather = *m_Frame->gather;
    for (const Entity entity : entities) {
        const GatheredMesh* gathered = gather.FindMesh(entity);
        if (gathered == nullptr) {
            continue;
        }
        const TransformComponent* transform = gathered->transform;
        const MaterialComponent* material = gathered->material;
        // Only looks the buffers up, unlike AddMeshDraws, so an entity without a valid record gets
        // no outline instead of a new record.
        const EntityGPUBuffers* record = m_Frame->entities->Find(entity);
        if (transform == nullptr || !transform->visible || (material != nullptr && material->excludeFromCelShading) ||
            gathered->Has(GatheredMesh::kSprite) ||
            (material != nullptr && material->alphaMode == AlphaMode::Blended) || record == nullptr || !record->valid) {
            continue;
        }
        OverlayDraw draw;
        draw.record = record;
        // Later sources win: the global setting, then a material width above 0, then an art style
        // of 3 with its own width above 0. With widths 1, 2 and 3 the outline is 3; a width of 0
        // leaves the earlier choice standing.
        draw.color = settings.geometryOutlineColor;
        draw.amount = settings.geometryOutlineWidth;
        if (material != nullptr && material->outlineWidth > 0.0f) {
            draw.color = material->outlineColor;
            draw.amount = material->outlineWidth;
        }
        if (const ArtStyleComponent* style = gather.ExtrasOf(*gathered).artStyle;
            style != nullptr && style->style == 3 && style->cel_outlineWidth > 0.0f) {
            draw.color = style->cel_outlineColor;
            draw.amount = style->cel_outlineWidth;
        }
        draw.model = m_Frame->transforms->WorldMatrix(entity);
        SetOverlayBones(draw, BoneOffsetOf(entity));
        m_OutlineDraws.push_back(draw);
    }
}

void SceneFrameRenderer::CollectWireframes()
{
    m_WireframeDraws.clear();
    const SceneGather& gather = *m_Frame->gather;
    // Spares the walk over the draw list when no gathered entity has a mesh renderer, which the
    // loop requires.
    if (!gather.AnyMeshRenderer()) {
        return;
    }
    for (const Entity entity : drawList) {
        const GatheredMesh* gathered = gather.FindMesh(entity);
        const MeshRendererComponent* meshRenderer =
            gathered != nullptr ? gather.ExtrasOf(*gathered).meshRenderer : nullptr;
        if (meshRenderer == nullptr) {
            continue;
        }
        const TransformComponent* transform = gathered->transform;
        const EntityGPUBuffers* record = m_Frame->entities->Find(entity);
        if (!meshRenderer->wireframe || transform == nullptr || !transform->visible || record == nullptr ||
            !record->valid) {
            continue;
        }
        OverlayDraw draw;
        draw.record = record;
        draw.model = m_Frame->transforms->WorldMatrix(entity);
        draw.color = meshRenderer->wireframeColor;
        // The overlay's amount means opacity here, while outlines store their width in it.
        draw.amount = meshRenderer->wireframeOpacity;
        SetOverlayBones(draw, BoneOffsetOf(entity));
        m_WireframeDraws.push_back(draw);
    }
}

} // namespace Orvek::ECS
