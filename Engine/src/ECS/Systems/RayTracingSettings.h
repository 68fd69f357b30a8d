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

    bool operator==(const RayTracingSettings&) const = default;
};

} // namespace Orvek::ECS
