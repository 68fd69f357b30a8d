/*
 * Translates a scene's stored render settings into the two forms the engine runs on: the render
 * system's settings and the post-processing block. The first half is written out field by field
 * over a base, so whatever the scene does not name survives. The second half is generated from the
 * post-processing field list, with a small overloaded helper bridging differences in type. The
 * apply function at the end joins both and skips the half whose target is null.
 */
#include "ECS/Systems/SceneRenderSettings.h"

#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Systems/RenderSystem.h"
#include "Scene/RenderSettings.h"

namespace Orvek::ECS {

namespace {

// Stores a scene's bool in a block's 32-bit field as exactly 1 or 0. It is chosen for a uint32_t
// target with a bool source because the template below cannot deduce one T from two types.
void Assign(uint32_t& to, bool from) { to = from ? 1u : 0u; }
// Takes the fields whose type is the same on both sides. For a target other than uint32_t the
// types must match exactly: an int source for a float field finds no overload and fails to compile
// instead of converting silently.
template <typename T>
void Assign(T& to, const T& from)
{
    to = from;
}

} // namespace

// Works on copies and returns the result, so neither the scene nor the caller's settings change. A
// new scene setting needs its own line here, since nothing in this half is generated.
RenderSystemSettings RenderSystemSettingsFrom(const Scene::RenderSettings& scene, RenderSystemSettings base)
{
    // Starting from base is what preserves the fields not assigned below, such as
    // lighting.unlitLighting.
    RenderSystemSettings out = base;
    out.shadowsEnabled = scene.shadowsEnabled;
    out.shadowResolution = scene.shadowResolution;
    out.shadowDistance = scene.shadowDistance;
    out.shadowStrength = scene.shadowStrength;
    out.shadowSoftness = scene.shadowSoftness;
    out.cascadeProgressiveUpdate = scene.cascadeProgressiveUpdate;
    out.cascadeFarUpdateInterval = scene.cascadeFarUpdateInterval;
    out.wireframe = scene.wireframe;
    out.backfaceCulling = scene.backfaceCulling;
    // The cast carries the stored number over unchanged and without a range check, so the
    // enumerators must keep the numbering that scenes use. The same holds for the upscaler type
    // and the ray tracing mode below. CopyPostProcessSettings tests this same aaMode number for
    // FXAA.
    out.aaMode = static_cast<AntiAliasingMode>(scene.aaMode);
    out.upscalerType = static_cast<Renderer::UpscalerType>(scene.upscalerType);
    out.upscalerQuality = scene.upscalerQuality;
    out.upscalerSharpness = scene.upscalerSharpness;
    out.rtEnabled = scene.rtEnabled;
    out.rtMode = static_cast<RayTracingMode>(scene.rtMode);
    out.rtDenoiserType = scene.rtDenoiserType;
    // A reference into out, not a copy: what is written through rt is part of the returned
    // settings.
    RayTracingSettings& rt = out.rayTracing;
    rt.shadowsEnabled = scene.rtShadowsEnabled;
    rt.shadowMaxDistance = scene.rtShadowMaxDistance;
    rt.shadowRadius = scene.rtShadowRadius;
    rt.reflectionsEnabled = scene.rtReflectionsEnabled;
    rt.reflectionMaxDistance = scene.rtReflectionMaxDistance;
    rt.reflectionRoughnessThreshold = scene.rtReflectionRoughnessThreshold;
    rt.reflectionSDFFallback = scene.rtReflectionSDFFallback;
    rt.reflectionSDFMaxDistance = scene.rtReflectionSDFMaxDistance;
    rt.aoEnabled = scene.rtAOEnabled;
    rt.aoRadius = scene.rtAORadius;
    rt.aoPower = scene.rtAOPower;
    rt.giEnabled = scene.rtGIEnabled;
    rt.giMaxDistance = scene.rtGIMaxDistance;
    rt.giIntensity = scene.rtGIIntensity;
    rt.giBounces = scene.rtGIBounces;
    rt.pathTracerMaxBounces = scene.rtPathTracerMaxBounces;
    rt.pathTracerTargetSPP = scene.rtPathTracerTargetSPP;
    rt.pathTracerFireflyClamp = scene.rtPathTracerFireflyClamp;
    rt.pathTracerNEE = scene.rtPathTracerNEE;
    rt.pathTracerMIS = scene.rtPathTracerMIS;
    rt.pathTracerRRMinBounce = scene.rtPathTracerRRMinBounce;
    rt.pathTracerRRMinProb = scene.rtPathTracerRRMinProb;
    CopyLightReuseSettings(scene, rt);
    // The scene's one denoiser type feeds two fields, this one and out.rtDenoiserType above, which
    // must stay in step.
    rt.denoiserType = scene.rtDenoiserType;
    rt.denoiserIterations = static_cast<int32_t>(scene.rtDenoiserIterations);
    rt.denoiserTemporalAlpha = scene.rtDenoiserTemporalAlpha;
    rt.oidnQuality = static_cast<int32_t>(scene.rtOIDNQuality);
    rt.temporalReuseEnabled = scene.rtTemporalReuseEnabled;
    rt.temporalReuseHistoryLength = scene.rtTemporalReuseHistoryLength;
    rt.temporalReuseDisocclusionThreshold = scene.rtTemporalReuseDisocclusionThreshold;
    rt.temporalReuseNormalThreshold = scene.rtTemporalReuseNormalThreshold;
    rt.temporalReuseShadows = scene.rtTemporalReuseShadows;
    rt.temporalReuseReflections = scene.rtTemporalReuseReflections;
    rt.temporalReuseAO = scene.rtTemporalReuseAO;
    rt.temporalReuseGI = scene.rtTemporalReuseGI;
    // The composite strengths come from the scene's rt-prefixed strengths. The scene's plain
    // shadowStrength went to out.shadowStrength above, so the two shadow strengths are set
    // independently.
    rt.compositeShadowStrength = scene.rtShadowStrength;
    rt.compositeReflectionStrength = scene.rtReflectionStrength;
    rt.compositeAOStrength = scene.rtAOStrength;
    rt.compositeGIStrength = scene.rtGIStrength;
    SceneLightingSettings& lighting = out.lighting;
    lighting.ambientIntensity = scene.ambientIntensity;
    lighting.ambientColor = scene.ambientColor;
    lighting.fogDensity = scene.fogDensity;
    lighting.fogStart = scene.fogStart;
    lighting.fogEnd = scene.fogEnd;
    lighting.fogHeightFalloff = scene.fogHeightFalloff;
    lighting.fogColor = scene.fogColor;
    lighting.snowIntensity = scene.snowIntensity;
    lighting.worldCurvature = scene.worldCurvature;
    lighting.rainActive = scene.rainActive;
    lighting.globals.flatShading = scene.globalFlatShading;
    lighting.globals.affineTexturing = scene.globalAffineTexturing;
    lighting.globals.vertexSnapping = scene.globalVertexSnapping;
    lighting.globals.stippleTransparency = scene.globalStippleTransparency;
    lighting.globals.uvQuantize = scene.globalUVQuantize;
    lighting.globals.gouraudOnly = scene.globalGouraudOnly;
    // The target is one byte, so only the low eight bits are kept: 240 passes unchanged, while 256
    // becomes 0 and 300 becomes 44.
    lighting.globals.vertexSnapResolution = static_cast<uint8_t>(scene.globalVertexSnapResolution & 0xFFu);
    lighting.texturePageSize = scene.texturePageSize;
    lighting.depthSortJitter = scene.depthSortJitter;
    lighting.lightRampMode = scene.lightRampMode;
    lighting.normalQuantizeSteps = scene.normalQuantizeSteps;
    lighting.celShadowMode = scene.celShadowMode;
    lighting.halfLambert = scene.halfLambert;
    lighting.shadingModel = scene.shadingModel;
    lighting.fresnelEnabled = scene.fresnelEnabled;
    lighting.energyConservation = scene.energyConservation;
    lighting.geometryTerm = scene.geometryTerm;
    lighting.sphereEnvMapEnabled = scene.sphereEnvMapEnabled;
    lighting.sphereEnvStrength = scene.sphereEnvStrength;
    lighting.posterizeLevels = scene.posterizeLevels;
    lighting.celShadingEnabled = scene.celShadingEnabled;
    lighting.celDiffuseBands = scene.celDiffuseBands;
    lighting.celSpecularCutoff = scene.celSpecularCutoff;
    lighting.geometryOutlinesEnabled = scene.geometryOutlinesEnabled;
    lighting.geometryOutlineWidth = scene.geometryOutlineWidth;
    lighting.geometryOutlineColor = scene.geometryOutlineColor;
    return out;
}

// The list copies only fields with the same name on both sides. FXAA has no such twin and is
// derived from the anti-aliasing mode after the list.
void CopyPostProcessSettings(const Scene::RenderSettings& scene, PostProcessSettings& block)
{
// Turns one row of the field list into one assignment. The fromScene column is pasted onto
// ORVEK_PP_WHEN_ to pick the macro that receives the statement, so that column must be a literal
// token with a matching macro. The trailing dots absorb any further columns of the row.
#define ORVEK_COPY_SETTING(type, name, defaultValue, group, stored, fromScene, ...) \
    ORVEK_PP_WHEN_##fromScene(Assign(block.name, scene.name);)
    // Expands to the assignments for the whole list, so a field added there with the right column
    // is copied without an edit here. The macro is undefined straight after, which leaves its name
    // free.
    ORVEK_POST_PROCESS_FIELDS(ORVEK_COPY_SETTING)
#undef ORVEK_COPY_SETTING
    block.fxaaEnabled = scene.aaMode == 1 ? 1u : 0u;
}

// The two halves are independent, so a caller with only one of the targets can still apply a
// scene.
void ApplySceneRenderSettings(const Scene::RenderSettings& scene, RenderSystem* renderSystem,
                              PostProcessSettings* postProcess)
{
    if (renderSystem != nullptr) {
        // The current settings serve as the base. With a default base instead, applying a scene
        // would reset the fields that scenes do not name.
        renderSystem->ApplySettings(RenderSystemSettingsFrom(scene, renderSystem->GetSettings()));
    }
    if (postProcess != nullptr) {
        CopyPostProcessSettings(scene, *postProcess);
    }
}

} // namespace Orvek::ECS
