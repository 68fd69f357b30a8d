#include <algorithm>

#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "Logging/Logger.h"
#include "Renderer/ShadowMap.h"
#include "Scene/RenderSettings.h"

namespace Orvek::ECS {

void RenderSystem::SetBackfaceCulling(bool enabled)
{
    if (enabled != backfaceCulling) {
        backfaceCulling = enabled;
        m_PendingRecreation = PendingRecreation::Pipelines;
    }
}

void RenderSystem::SetWireframe(bool enabled)
{
    if (enabled != wireframe) {
        wireframe = enabled;
        m_PendingRecreation = PendingRecreation::Pipelines;
    }
}

void RenderSystem::SetShadowDistance(float distance)
{
    shadowDistance = distance;
    if (Renderer::ShadowMap* map = m_ShadowPass->GetShadowMap()) {
        map->SetShadowDistance(distance);
    }
}

void RenderSystem::SetShadowResolution(uint32_t resolution)
{
    const Renderer::ShadowMap* map = m_ShadowPass->GetShadowMap();
    const uint32_t clamped =
        std::clamp(resolution, Renderer::ShadowMap::kMinResolution, Renderer::ShadowMap::kMaxResolution);
    // The image may be in use by frames in flight: the next Update rebuilds it after the device is idle.
    if (map != nullptr && clamped != map->GetResolution()) {
        pendingShadowResolution = clamped;
    }
}

void RenderSystem::SetShadowSoftness(float softness)
{
    if (Renderer::ShadowMap* map = m_ShadowPass->GetShadowMap()) {
        map->SetSoftness(softness);
    }
}

void RenderSystem::SetShadowsEnabled(bool enabled)
{
    if (enabled != shadowsEnabled) {
        shadowsEnabled = enabled;
        m_ShadowSettingsChanged = true;
    }
}

uint32_t RenderSystem::GetDrawCallCount() const { return frameRenderer ? frameRenderer->frameStats.drawCalls : 0; }

void RenderSystem::SetShadowStrength(float strength)
{
    if (Renderer::ShadowMap* map = m_ShadowPass->GetShadowMap()) {
        map->SetStrength(strength);
    }
}

void RenderSystem::SetUpscalerQuality(uint32_t quality)
{
    if (quality == upscalerQuality) {
        return;
    }
    upscalerQuality = quality;
}

void RenderSystem::SetUpscalerType(uint32_t type)
{
    if (type == upscalerType) {
        return;
    }
    upscalerType = type;
    if (type == 0) {
        ORVEK_LOG_INFO(RENDER, "Temporal upscaler disabled");
        return;
    }
    static const char* const kNames[] = {"", "FSR 2", "DLSS", "XeSS"};
    if (type <= 3) {
        // No upscaler SDK is part of this build.
        ORVEK_LOG_WARN(RENDER, "%s upscaler SDK not compiled in", kNames[type]);
    }
    upscalerType = 0;
}

} // namespace Orvek::ECS

namespace Orvek::Scene {

namespace {

void Assign(uint32_t& to, bool from) { to = from ? 1u : 0u; }
template <typename T>
void Assign(T& to, const T& from)
{
    to = from;
}

} // namespace

// Post-processing fields that bear the names of their render settings.
#define ORVEK_POST_PROCESS_FROM_SETTINGS(X)                                                                           \
    X(toneMappingMode)                                                                                                \
    X(exposure)                                                                                                       \
    X(gamma)                                                                                                          \
    X(whitePoint)                                                                                                     \
    X(bloomEnabled)                                                                                                   \
    X(bloomThreshold)                                                                                                 \
    X(bloomIntensity)                                                                                                 \
    X(bloomRadius) X(vignetteEnabled) X(vignetteIntensity) X(vignetteSmoothness) X(chromaticAberrationEnabled) X(     \
        chromaticAberrationIntensity) X(colorFilter) X(saturation) X(contrast) X(brightness) X(filmGrainEnabled)      \
        X(filmGrainIntensity) X(aaMode) X(aaComparisonEnabled) X(aaComparisonModeLeft) X(aaComparisonModeRight) X(    \
            aaComparisonDivider) X(fxaaSpanMax) X(fxaaReduceMin) X(fxaaReduceMul) X(taaSharpness) X(taaJitterScale)   \
            X(taaFeedbackMin) X(taaFeedbackMax) X(upscalerType) X(upscalerQuality) X(upscalerSharpness) X(            \
                ditherEnabled) X(ditherPattern) X(ditherStrength) X(colorQuantEnabled) X(colorBitDepth)               \
                X(resDownscaleEnabled) X(internalWidth) X(internalHeight) X(usePointFiltering) X(crtEnabled) X(       \
                    scanlineIntensity) X(scanlineWidth) X(crtCurvature) X(lutEnabled) X(lutStrength) X(lutSize)       \
                    X(crtPhosphorEnabled) X(crtMaskType) X(crtMaskPitch) X(crtBloomRadius) X(crtBloomStrength) X(     \
                        crtBloomSigma) X(crtModelPreset) X(crtTVL) X(vhsEnabled) X(vhsTrackingIntensity)              \
                        X(vhsTrackingSpeed) X(vhsWobbleIntensity) X(vhsWobbleSpeed) X(vhsColorBleed) X(               \
                            vhsNoiseIntensity) X(vhsBlueShift) X(vhsScreenTear) X(vhsTearOffset) X(vhsInterlacing)    \
                            X(paletteEnabled) X(paletteColors) X(dofEnabled) X(dofFocalDistance) X(dofFocalRange)     \
                                X(dofNearBlurStrength) X(dofFarBlurStrength) X(dofBokehSize) X(dofApertureShape) X(   \
                                    dofDebugCoC) X(tiltShiftEnabled) X(tiltShiftFocusY) X(tiltShiftBandWidth)         \
                                    X(tiltShiftBlurAmount) X(celOutlineEnabled) X(celOutlineThickness) X(             \
                                        celOutlineThreshold) X(celOutlineCurvatureWeight) X(celOutlineColor)          \
                                        X(stippleEnabled) X(                                                          \
                                            stipplePatternMask) X(stippleColorMode) X(stippleScale) X(stippleDensity) \
                                            X(stippleStrength) X(stippleFgColor) X(stippleBgColor) X(                 \
                                                godRaysEnabled) X(godRaysIntensity) X(godRaysDecay) X(godRaysDensity) \
                                                X(godRaysSamples) X(godRaysWeight) X(ssaoEnabled) X(ssaoRadius)       \
                                                    X(ssaoIntensity) X(ssaoBias) X(ssaoSamples)                       \
                                                        X(contactShadowsEnabled) X(contactShadowsLength)              \
                                                            X(contactShadowsSteps) X(contactShadowsIntensity)         \
                                                                X(causticsEnabled) X(causticsIntensity)               \
                                                                    X(causticsScale) X(causticsSpeed)                 \
                                                                        X(causticsWaterY) X(fogShaftsEnabled)         \
                                                                            X(fogShaftsIntensity) X(fogShaftsDensity) \
                                                                                X(fogShaftsDecay) X(fogShaftsSamples) \
                                                                                    X(fogShaftsMaxDistance)

void RenderSettings::ApplyTo(ECS::RenderSystem* renderSystem, ECS::PostProcessSettings* postProcess) const
{
    if (renderSystem != nullptr) {
        ECS::RenderSystem& rs = *renderSystem;
        rs.shadowsEnabled = shadowsEnabled;
        rs.SetShadowResolution(shadowResolution);
        rs.SetShadowDistance(shadowDistance);
        rs.SetShadowStrength(shadowStrength);
        rs.SetShadowSoftness(shadowSoftness);
        rs.cascadeProgressiveUpdate = cascadeProgressiveUpdate;
        rs.cascadeFarUpdateInterval = std::clamp(cascadeFarUpdateInterval, 2u, 8u);
        rs.SetWireframe(wireframe);
        rs.SetBackfaceCulling(backfaceCulling);
        if (rs.frameRenderer) {
            ECS::SceneLightingSettings& out = rs.frameRenderer->settings;
            out.ambientIntensity = ambientIntensity;
            out.ambientColor = ambientColor;
            out.fogDensity = fogDensity;
            out.fogStart = fogStart;
            out.fogEnd = fogEnd;
            out.fogHeightFalloff = fogHeightFalloff;
            out.fogColor = fogColor;
            out.snowIntensity = snowIntensity;
            out.worldCurvature = worldCurvature;
            out.rainActive = rainActive;
            out.globals.flatShading = globalFlatShading;
            out.globals.affineTexturing = globalAffineTexturing;
            out.globals.vertexSnapping = globalVertexSnapping;
            out.globals.stippleTransparency = globalStippleTransparency;
            out.globals.uvQuantize = globalUVQuantize;
            out.globals.gouraudOnly = globalGouraudOnly;
            out.globals.vertexSnapResolution = static_cast<uint8_t>(globalVertexSnapResolution & 0xFFu);
            out.texturePageSize = texturePageSize;
            out.depthSortJitter = depthSortJitter;
            out.lightRampMode = lightRampMode;
            out.normalQuantizeSteps = normalQuantizeSteps;
            out.celShadowMode = celShadowMode;
            out.halfLambert = halfLambert;
            out.shadingModel = shadingModel;
            out.fresnelEnabled = fresnelEnabled;
            out.energyConservation = energyConservation;
            out.geometryTerm = geometryTerm;
            out.sphereEnvMapEnabled = sphereEnvMapEnabled;
            out.sphereEnvStrength = sphereEnvStrength;
            out.posterizeLevels = posterizeLevels;
            out.celShadingEnabled = celShadingEnabled;
            out.celDiffuseBands = celDiffuseBands;
            out.celSpecularCutoff = celSpecularCutoff;
            out.geometryOutlinesEnabled = geometryOutlinesEnabled;
            out.geometryOutlineWidth = geometryOutlineWidth;
            out.geometryOutlineColor = geometryOutlineColor;
        }
        rs.upscalerSharpness = upscalerSharpness;
        rs.SetUpscalerQuality(upscalerQuality);
        rs.SetUpscalerType(upscalerType);
        rs.rtEnabled = rtEnabled;
        rs.rtMode = rtMode;
        rs.rtDenoiserType = rtDenoiserType;
        rs.SetAntiAliasingMode(static_cast<ECS::AntiAliasingMode>(aaMode));
    }
    if (postProcess != nullptr) {
#define ORVEK_COPY_SETTING(name) Assign(postProcess->name, name);
        ORVEK_POST_PROCESS_FROM_SETTINGS(ORVEK_COPY_SETTING)
#undef ORVEK_COPY_SETTING
        postProcess->fxaaEnabled = aaMode == 1 ? 1u : 0u;
    }
}

} // namespace Orvek::Scene
