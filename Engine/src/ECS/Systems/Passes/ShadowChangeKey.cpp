#include <algorithm>
#include <cmath>
#include <cstring>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Systems/BoneArena.h"
#include "ECS/Systems/EntityGPUBufferStore.h"
#include "ECS/Systems/EntityGPUBuffers.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/RenderFrameContext.h"
#include "ECS/Systems/SceneComponentPools.h"
#include "ECS/World.h"
#include "Renderer/ShadowMap.h"
#include "Renderer/Vulkan/VulkanPipeline.h"

// What a cascade's depth is made from, and which of its texels a change reaches.

namespace Orvek::ECS {

namespace {
void AppendWords(std::vector<uint32_t>& key, const void* data, size_t bytes)
{
    const size_t at = key.size();
    key.resize(at + (bytes + 3) / 4, 0u);
    std::memcpy(key.data() + at, data, bytes);
}

template <typename T>
void AppendValue(std::vector<uint32_t>& key, const T& value)
{
    AppendWords(key, &value, sizeof(value));
}
} // namespace

void ShadowPass::BuildSceneKey(const RenderFrameContext& view)
{
    m_SceneKey.clear();
    AppendValue(m_SceneKey, view.scene->entities->GetGeometryGeneration());
    AppendValue(m_SceneKey, m_Pipeline->GetPipeline());
    AppendValue(m_SceneKey, m_Map->GetResolution());
    AppendValue(m_SceneKey, m_Merged);
    m_DrawKeys.clear();
    m_DrawKeyEnds.clear();
    m_DrawExtents.clear();
    auto* animators = view.scene->world->FindPool<AnimatorComponent>();
    for (const CasterDraw& draw : m_Draws) {
        AppendValue(m_DrawKeys, draw.record);
        AppendWords(m_DrawKeys, draw.world.Data(), sizeof(float) * 16);
        const std::vector<Math::Matrix4>* bones = nullptr;
        size_t count = 0;
        if (draw.boneOffset != kNoBones) {
            // A skinned caster's depth follows its pose: the matrices its bones offset holds this frame.
            const AnimatorComponent* animator = animators != nullptr ? animators->Get(draw.entity) : nullptr;
            bones = animator != nullptr ? &animator->player.pose.skinMatrices : nullptr;
            count = bones != nullptr ? std::min<size_t>(bones->size(), BoneArena::kWindowMatrices) : 0;
        }
        AppendValue(m_DrawKeys, static_cast<uint32_t>(draw.boneOffset == kNoBones ? 0 : count + 1));
        if (count > 0) {
            AppendWords(m_DrawKeys, bones->data(), sizeof(Math::Matrix4) * count);
        }
        m_DrawKeyEnds.push_back(m_DrawKeys.size());
        DrawExtent& extent = m_DrawExtents.emplace_back();
        // A skinned draw whose matrices are missing reads what the arena holds there: no box for it.
        extent.bounded =
            (draw.boneOffset == kNoBones || bones != nullptr) &&
            CasterWorldBox(draw.record->extent, draw.world, draw.boneOffset == kNoBones ? nullptr : bones->data(),
                           count, extent.min, extent.max);
    }
}

bool ShadowPass::CascadeIsCurrent(uint32_t cascade, std::vector<uint32_t>& key,
                                  std::vector<CascadeCaster>& casters) const
{
    key.clear();
    casters.clear();
    const Math::Matrix4 light = m_Map->GetLightSpaceMatrix(cascade);
    AppendWords(key, light.Data(), sizeof(float) * 16);
    key.insert(key.end(), m_SceneKey.begin(), m_SceneKey.end());
    // A caster wholly beside the cascade's map makes none of its depth: its changes leave the cascade as it is.
    size_t begin = 0;
    for (size_t i = 0; i < m_DrawExtents.size(); ++i) {
        const DrawExtent& extent = m_DrawExtents[i];
        CascadeCaster caster;
        caster.bounded = extent.bounded && BoxLightViewBounds(extent.min, extent.max, light, caster.lo, caster.hi);
        if (!caster.bounded || LightViewBoundsReachMap(caster.lo, caster.hi)) {
            caster.entity = m_Draws[i].entity;
            caster.wordsBegin = key.size();
            key.insert(key.end(), m_DrawKeys.begin() + static_cast<std::ptrdiff_t>(begin),
                       m_DrawKeys.begin() + static_cast<std::ptrdiff_t>(m_DrawKeyEnds[i]));
            caster.wordsEnd = key.size();
            casters.push_back(caster);
        }
        begin = m_DrawKeyEnds[i];
    }
    return cascade < m_CascadeKeys.size() && key == m_CascadeKeys[cascade];
}

ShadowPass::CascadeDraw ShadowPass::ChangedArea(uint32_t cascade, const std::vector<uint32_t>& key,
                                                const std::vector<CascadeCaster>& casters, VkRect2D& area,
                                                std::vector<VkRect2D>& rects) const
{
    rects.clear();
    const std::vector<uint32_t>& oldKey = m_CascadeKeys[cascade];
    const std::vector<CascadeCaster>& oldCasters = m_CascadeCasters[cascade];
    // Light matrix and scene key come first in both keys; an empty old key means the depth is not known.
    const size_t prefix = 16 + m_SceneKey.size();
    if (oldKey.size() < prefix || key.size() < prefix) {
        return CascadeDraw::Whole;
    }
    // When they differ, every caster may land elsewhere; still, only the texels under the casters as they were
    // drawn hold depth, the rest is the cleared far plane: their old boxes and their new ones are drawn.
    const bool moved = !std::equal(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(prefix), oldKey.begin());
    // Clip space to texels (the viewport is the whole map, y down as x), two texels wider on every side for the
    // rounding of the corners; the fragments of a triangle lie inside its corners' box.
    const int32_t resolution = static_cast<int32_t>(m_Map->GetResolution());
    auto texel = [&](float clip, int32_t offset) {
        const float at = std::floor((std::clamp(clip, -2.0f, 2.0f) * 0.5f + 0.5f) * static_cast<float>(resolution));
        return std::clamp(static_cast<int32_t>(at) + offset, 0, resolution);
    };
    struct Box {
        int32_t x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    bool unbounded = false;
    // One box per changed caster, over where it was and where it is.
    auto add = [&](const CascadeCaster* before, const CascadeCaster* now) {
        float lo[2] = {1e30f, 1e30f};
        float hi[2] = {-1e30f, -1e30f};
        for (const CascadeCaster* caster : {before, now}) {
            if (caster == nullptr) {
                continue;
            }
            unbounded = unbounded || !caster->bounded;
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], caster->lo[k]);
                hi[k] = std::max(hi[k], caster->hi[k]);
            }
        }
        const Box box{texel(lo[0], -2), texel(lo[1], -2), texel(hi[0], 3), texel(hi[1], 3)};
        if (box.x1 > box.x0 && box.y1 > box.y0) {
            boxes.push_back(box);
        }
    };
    // The same entity has one draw in each list.
    std::vector<bool> matched(oldCasters.size(), false);
    for (const CascadeCaster& caster : casters) {
        auto old = moved ? oldCasters.end()
                         : std::find_if(oldCasters.begin(), oldCasters.end(),
                                        [&](const CascadeCaster& o) { return o.entity == caster.entity; });
        if (old == oldCasters.end()) {
            add(nullptr, &caster);
            continue;
        }
        matched[static_cast<size_t>(old - oldCasters.begin())] = true;
        if (!std::equal(key.begin() + static_cast<std::ptrdiff_t>(caster.wordsBegin),
                        key.begin() + static_cast<std::ptrdiff_t>(caster.wordsEnd),
                        oldKey.begin() + static_cast<std::ptrdiff_t>(old->wordsBegin),
                        oldKey.begin() + static_cast<std::ptrdiff_t>(old->wordsEnd))) {
            add(&*old, &caster);
        }
    }
    for (size_t i = 0; i < oldCasters.size(); ++i) {
        if (!matched[i]) {
            add(&oldCasters[i], nullptr);
        }
    }
    if (unbounded) {
        return CascadeDraw::Whole;
    }
    if (boxes.empty()) {
        // The same casters in another order: depth keeps the nearest, whatever the order.
        return CascadeDraw::None;
    }
    // Overlapping boxes become their box, so no texel is drawn twice; too many become one.
    auto overlap = [](const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; };
    auto join = [](Box& into, const Box& b) {
        into = {std::min(into.x0, b.x0), std::min(into.y0, b.y0), std::max(into.x1, b.x1), std::max(into.y1, b.y1)};
    };
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                if (overlap(boxes[i], boxes[j]) || boxes.size() > kMaxCascadeRects) {
                    join(boxes[i], boxes[j]);
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    Box bounds = boxes.front();
    for (const Box& box : boxes) {
        join(bounds, box);
        rects.push_back(
            {{box.x0, box.y0}, {static_cast<uint32_t>(box.x1 - box.x0), static_cast<uint32_t>(box.y1 - box.y0)}});
    }
    area = {{bounds.x0, bounds.y0},
            {static_cast<uint32_t>(bounds.x1 - bounds.x0), static_cast<uint32_t>(bounds.y1 - bounds.y0)}};
    if (boxes.size() == 1 && bounds.x1 - bounds.x0 == resolution && bounds.y1 - bounds.y0 == resolution) {
        return CascadeDraw::Whole;
    }
    return CascadeDraw::Area;
}

} // namespace Orvek::ECS
