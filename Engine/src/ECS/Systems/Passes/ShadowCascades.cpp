#include <algorithm>

#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/SceneDraw/SceneUniforms.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/ShadowMap.h"

// Which cascades are drawn in a frame and what the main pass reads of them.

namespace Orvek::ECS {

bool CascadeDueThisFrame(uint32_t index, uint32_t frameCounter, uint32_t interval, bool progressive, bool moved)
{
    if (!progressive || moved || index < 2) {
        return true;
    }
    const uint32_t every = std::max(interval, 1u);
    return (frameCounter + index - 1) % every == 0;
}

void FillCascadeShadows(const ShadowPass& pass, const Renderer::RenderCamera* camera, Renderer::LightingUBO& lighting)
{
    const Renderer::ShadowMap* map = pass.GetShadowMap();
    if (map == nullptr || !map->IsInitialized()) {
        return;
    }
    float distance = map->GetShadowDistance();
    if (camera != nullptr && camera->GetFarPlane() > 0.0f) {
        distance = std::min(distance, camera->GetFarPlane());
    }
    if (pass.GetShadowedLightSlot() < 0) {
        return;
    }
    // Which directional light of the record the cascades belong to, plus one.
    lighting.shadowEnabled = pass.GetShadowedLightSlot() + 1;
    lighting.shadowStrength = map->GetStrength();
    lighting.shadowSoftness = map->GetSoftness();
    lighting.shadowMaxDistance = distance;
    float* splits[4] = {&lighting.cascadeSplits.x, &lighting.cascadeSplits.y, &lighting.cascadeSplits.z,
                        &lighting.cascadeSplits.w};
    for (uint32_t i = 0; i < Renderer::ShadowMap::kMaxCascades; ++i) {
        // A cascade past the count never matches: its split is 0.
        *splits[i] = i < map->GetCascadeCount() ? map->GetCascadeSplit(i) : 0.0f;
        lighting.cascadeViewProj[i] = map->GetRenderedLightSpaceMatrix(i);
    }
}

} // namespace Orvek::ECS
