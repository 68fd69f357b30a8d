/*
 * Copies the scene's light resampling, tile cache and surfel cache fields into the ray tracing
 * settings, one by one and without clamping or checking them.
 */
#include "ECS/Systems/LightReuseSettings.h"

#include "ECS/Systems/RayTracingSettings.h"
#include "Scene/RenderSettings.h"

namespace Orvek::ECS {

// Values are copied even where enabled is false, so the result depends on the scene alone for
// these three groups. A field added to one of the structs needs a line here too, or it keeps
// whatever settings held before.
void CopyLightReuseSettings(const Scene::RenderSettings& scene, RayTracingSettings& settings)
{
    // A reference, so the writes land in settings directly and its members outside the three
    // groups stay untouched.
    ReSTIRSettings& restir = settings.restir;
    restir.enabled = scene.restirEnabled;
    restir.initialCandidates = scene.restirInitialCandidates;
    restir.distanceBias = scene.restirDistanceBias;
    restir.temporalReuse = scene.restirTemporalReuse;
    restir.temporalMaxHistory = scene.restirTemporalMaxHistory;
    restir.temporalDepthThreshold = scene.restirTemporalDepthThreshold;
    restir.temporalNormalThreshold = scene.restirTemporalNormalThreshold;
    restir.spatialReuse = scene.restirSpatialReuse;
    restir.spatialNeighbors = scene.restirSpatialNeighbors;
    restir.spatialRadius = scene.restirSpatialRadius;
    restir.spatialDepthThreshold = scene.restirSpatialDepthThreshold;
    restir.spatialNormalThreshold = scene.restirSpatialNormalThreshold;

    RadianceCacheSettings& tiles = settings.radianceCache;
    tiles.enabled = scene.radianceCacheEnabled;
    tiles.tileSize = scene.radianceCacheTileSize;
    tiles.maxAge = scene.radianceCacheMaxAge;
    tiles.depthThreshold = scene.radianceCacheDepthThreshold;
    tiles.normalThreshold = scene.radianceCacheNormalThreshold;
    tiles.hysteresis = scene.radianceCacheHysteresis;
    tiles.excludeDirectional = scene.radianceCacheExcludeDirectional;

    // Several names match those of the tile cache but are set apart: maxAge, for one, defaults to
    // 32 here and to 8 there.
    SurfelCacheSettings& surfels = settings.surfelCache;
    surfels.enabled = scene.surfelCacheEnabled;
    surfels.maxSurfels = scene.surfelCacheMaxSurfels;
    surfels.radius = scene.surfelCacheRadius;
    surfels.updateFraction = scene.surfelCacheUpdateFraction;
    surfels.maxAge = scene.surfelCacheMaxAge;
    surfels.excludeDirectional = scene.surfelCacheExcludeDirectional;
    surfels.cameraRadius = scene.surfelCacheCameraRadius;
    surfels.blendWeight = scene.surfelCacheBlendWeight;
    surfels.normalThreshold = scene.surfelCacheNormalThreshold;
    surfels.placementInterval = scene.surfelCachePlacementInterval;
    surfels.raysPerSurfel = scene.surfelCacheRaysPerSurfel;
}

} // namespace Orvek::ECS
