#pragma once

#include <cstdint>

#include "ECS/Systems/LightReuseSettings.h"

namespace Orvek::ECS {

/// What the scene asks of the traced passes; applied to the passes that exist (the others keep their defaults).
struct RayTracingSettings {
    bool shadowsEnabled = true;
    float shadowMaxDistance = 100.0f;
    float shadowRadius = 0.01f;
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
