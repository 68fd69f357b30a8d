#pragma once

#include <cstdint>

namespace Orvek::Scene {
struct RenderSettings;
}

namespace Orvek::ECS {

/// What the scene asks of the per-pixel light resampling.
struct ReSTIRSettings {
    bool enabled = false;
    uint32_t initialCandidates = 8;
    float distanceBias = 0.1f;
    bool temporalReuse = false;
    uint32_t temporalMaxHistory = 20;
    float temporalDepthThreshold = 0.1f;
    float temporalNormalThreshold = 0.9f;
    bool spatialReuse = false;
    uint32_t spatialNeighbors = 5;
    float spatialRadius = 30.0f; ///< pixels
    float spatialDepthThreshold = 0.1f;
    float spatialNormalThreshold = 0.9f;

    bool operator==(const ReSTIRSettings&) const = default;
};

/// What the scene asks of the tile radiance cache.
struct RadianceCacheSettings {
    bool enabled = false;
    uint32_t tileSize = 32;
    float maxAge = 8.0f;
    float depthThreshold = 0.1f;
    float normalThreshold = 0.85f;
    float hysteresis = 0.9f;
    bool excludeDirectional = true;

    bool operator==(const RadianceCacheSettings&) const = default;
};

/// What the scene asks of the surfel radiance cache.
struct SurfelCacheSettings {
    bool enabled = false;
    uint32_t maxSurfels = 65536;
    float radius = 0.5f;
    float updateFraction = 0.125f;
    float maxAge = 32.0f;
    bool excludeDirectional = true;
    float cameraRadius = 50.0f;
    float blendWeight = 0.5f;
    float normalThreshold = 0.7f;
    uint32_t placementInterval = 4; ///< frames
    uint32_t raysPerSurfel = 2;

    bool operator==(const SurfelCacheSettings&) const = default;
};

struct RayTracingSettings;
/// The resampling and cache fields of scene into settings.
void CopyLightReuseSettings(const Scene::RenderSettings& scene, RayTracingSettings& settings);

} // namespace Orvek::ECS
