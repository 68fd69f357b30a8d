#pragma once

#include <cstdint>

#include "ECS/Systems/LightReuseSettings.h"

namespace Orvek::ECS {

/// What the scene asks of the traced passes; applied to the passes that exist (the others keep their defaults).
struct RayTracingSettings {
    bool shadowsEnabled = true;
    float shadowMaxDistance = 100.0f;
    float shadowRadius = 0.01f;
    bool reflectionsEnabled = true;
    float reflectionMaxDistance = 50.0f;
    float reflectionRoughnessThreshold = 0.5f;
    bool reflectionSDFFallback = true;
    float reflectionSDFMaxDistance = 500.0f;
    bool aoEnabled = true;
    float aoRadius = 2.0f;
    float aoPower = 1.5f;
    bool giEnabled = false;
    float giMaxDistance = 50.0f;
    float giIntensity = 1.0f;
    uint32_t giBounces = 1;
    uint32_t pathTracerMaxBounces = 4;
    uint32_t pathTracerTargetSPP = 1024;
    float pathTracerFireflyClamp = 10.0f;
    bool pathTracerNEE = true;
    bool pathTracerMIS = true;
    float pathTracerRRMinBounce = 3.0f;
    float pathTracerRRMinProb = 0.05f;
    ReSTIRSettings restir;
    RadianceCacheSettings radianceCache;
    SurfelCacheSettings surfelCache;
    // Denoising, temporal reuse and compositing of the effects' outputs
    uint32_t denoiserType = 0; ///< 1 OIDN, 2 OptiX, other SVGF; a denoiser that does not exist gives SVGF
    int32_t denoiserIterations = 5;
    float denoiserTemporalAlpha = 0.05f;
    int32_t oidnQuality = 1;
    bool temporalReuseEnabled = false;
    float temporalReuseHistoryLength = 0.9f;
    float temporalReuseDisocclusionThreshold = 0.1f;
    float temporalReuseNormalThreshold = 0.9f;
    bool temporalReuseShadows = true;
    bool temporalReuseReflections = true;
    bool temporalReuseAO = true;
    bool temporalReuseGI = true;
    float compositeShadowStrength = 1.0f;
    float compositeReflectionStrength = 0.5f;
    float compositeAOStrength = 1.0f;
    float compositeGIStrength = 0.5f;

    bool operator==(const RayTracingSettings&) const = default;
};

} // namespace Orvek::ECS
