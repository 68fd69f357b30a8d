/*
 * Moves the frame's skinning matrices into a shared bone arena and answers where an entity's
 * matrices start. The upload first sizes the arena for the whole frame, then points descriptor
 * sets at it if needed, then copies each skin. Draw collection asks for the offsets afterwards, so
 * the upload must come first.
 */
#include <algorithm>

#include "ECS/Systems/BoneArena.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/Passes/SplitScreenViews.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "ECS/Systems/SceneGather.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::ECS {

void SceneFrameRenderer::UploadBones()
{
    BoneArena* arena = m_Frame->bones;
    if (arena == nullptr) {
        return;
    }
    const std::span<const GatheredSkin> skins = m_Frame->gather->Skins();
    uint64_t needed = 0;
    for (const GatheredSkin& skin : skins) {
        // Each skin counts for at most one window, however many matrices it has.
        needed += std::min<uint64_t>(skin.matrices->size(), BoneArena::kWindowMatrices);
    }
    const uint32_t frame = m_Frame->renderer->GetCurrentFrame();
    // The descriptor sets are rewritten only when BeginFrame returns true.
    if (arena->BeginFrame(frame, needed)) {
        // This frame slot's sets are idle (its fence was waited) and not yet bound this frame.
        if (m_Frame->frameSets != nullptr && frame < m_Frame->frameSets->size()) {
            arena->WriteBinding((*m_Frame->frameSets)[frame], frame);
        }
        if (m_Frame->offscreenSets != nullptr) {
            for (uint32_t view = 0; view < SplitScreenViews::kMaxViews; ++view) {
                // Offscreen sets lie frame by frame, with kMaxViews entries each: view 2 of frame
                // 1 is at kMaxViews + 2.
                const size_t index = view + static_cast<size_t>(frame) * SplitScreenViews::kMaxViews;
                if (index < m_Frame->offscreenSets->size()) {
                    arena->WriteBinding((*m_Frame->offscreenSets)[index], frame);
                }
            }
        }
    }
    for (const GatheredSkin& skin : skins) {
        const Entity entity = skin.entity;
        const std::vector<Math::Matrix4>& matrices = *skin.matrices;
        if (matrices.empty() || !skin.mesh) {
            continue;
        }
        const EntityGPUBuffers* record = m_Frame->entities->Find(entity);
        if (record == nullptr || !record->valid) {
            // The record's boneBuffer decides below whether to upload, so a missing record must be
            // set up first.
            record = m_Frame->entities->Setup(entity);
        }
        // Only a mesh the store found skinned (bone weights, a skeleton) draws with its bones.
        if (record != nullptr && record->boneBuffer) {
            arena->Upload(entity, matrices.data(), matrices.size());
        }
    }
}

uint32_t SceneFrameRenderer::BoneOffsetOf(Entity entity) const
{
    // Without a frame or an arena each entity counts as unskinned, and callers then leave the
    // skinning flag off.
    return m_Frame != nullptr && m_Frame->bones != nullptr ? m_Frame->bones->OffsetOf(entity) : BoneArena::kNoBones;
}

} // namespace Orvek::ECS
