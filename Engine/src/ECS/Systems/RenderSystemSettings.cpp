#include <algorithm>

#include "ECS/Systems/Passes/RayTracingPass.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/Passes/UpscalerPass.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "Renderer/ShadowMap.h"

namespace Orvek::ECS {

void RenderSystem::ApplySettings(const RenderSystemSettings& settings)
{
    const RenderSystemSettings old = m_Settings;
    m_Settings = settings;
    m_Settings.shadowResolution =
        std::clamp(settings.shadowResolution, Renderer::ShadowMap::kMinResolution, Renderer::ShadowMap::kMaxResolution);
    m_Settings.cascadeFarUpdateInterval = std::clamp(settings.cascadeFarUpdateInterval, 2u, 8u);
    if (m_Settings.shadowsEnabled != old.shadowsEnabled) {
        m_ShadowSettingsChanged = true;
    }
    if (m_Settings.wireframe != old.wireframe || m_Settings.backfaceCulling != old.backfaceCulling) {
        RequestRecreation(PendingRecreation::Pipelines);
    }
    // The sample count changes the main render pass, so it waits for the next update.
    if (MsaaSamplesFor(m_Settings.aaMode) != MsaaSamplesFor(old.aaMode)) {
        msaaChangePending = true;
    }
    // The upscaler's fields change only through its pass's two steps, quality first, so the type keeps naming
    // the upscaler that exists.
    UpscalerPass& upscaling = *FindPass<UpscalerPass>();
    upscaling.SetUpscalerQuality(settings.upscalerQuality);
    upscaling.SetUpscalerType(settings.upscalerType);
    m_Settings.upscalerType = upscaling.Type();
    m_Settings.upscalerQuality = upscaling.Quality();
    ApplyShadowMapSettings();
    // One switch: the scene's "rtEnabled". It starts nothing after start-up, it only pauses or resumes.
    rayTracingEnabled = m_Settings.rtEnabled;
    FindPass<RayTracingPass>()->ApplySettings(m_Settings.rayTracing, m_Settings.rtMode, rayTracingEnabled);
    if (frameRenderer && m_Settings.lighting != old.lighting) {
        frameRenderer->settings = m_Settings.lighting;
    }
}

void RenderSystem::ApplyShadowMapSettings()
{
    ShadowPass& shadows = *FindPass<ShadowPass>();
    shadows.SetShadowDistance(m_Settings.shadowDistance);
    Renderer::ShadowMap* map = shadows.GetShadowMap();
    if (map == nullptr) {
        return;
    }
    map->SetStrength(m_Settings.shadowStrength);
    map->SetSoftness(m_Settings.shadowSoftness);
    // The image may be in use by frames in flight: the next Update rebuilds it after the device is idle.
    if (m_Settings.shadowResolution != map->GetResolution()) {
        pendingShadowResolution = m_Settings.shadowResolution;
    }
}

uint32_t RenderSystem::GetDrawCallCount() const { return frameRenderer ? frameRenderer->frameStats.drawCalls : 0; }

} // namespace Orvek::ECS
