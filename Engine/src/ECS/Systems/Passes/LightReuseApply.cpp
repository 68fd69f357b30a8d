/*
 * Writes the light-reuse settings into the ReSTIR, radiance cache and surfel cache objects through
 * their public fields. ApplyLightReuseSettings takes whichever of the three exist and hands each
 * to its own function. Float settings that are not finite leave the field as it was, while a few
 * out-of-range values are replaced with a logged warning.
 */
#include "ECS/Systems/Passes/LightReuseApply.h"

#include <algorithm>
#include <cmath>

#include "Logging/Logger.h"
#include "Renderer/RayTracing/RadianceCache.h"
#include "Renderer/RayTracing/ReSTIR.h"
#include "Renderer/RayTracing/SurfelRadianceCache.h"

namespace Orvek::ECS {

namespace {

// Skipping NaN and infinity keeps the field's previous value, not a default, so one bad setting
// does not disturb the others.
void SetFinite(float& field, float value)
{
    if (std::isfinite(value)) {
        field = value;
    }
}

} // namespace

void ApplyReSTIRSettings(const ReSTIRSettings& settings, Renderer::ReSTIR& restir, float screenDiagonal)
{
    restir.enabled = settings.enabled;
    // The initial pass draws no more candidates than there are lights, so a huge count costs nothing.
    restir.initialCandidates = settings.initialCandidates;
    SetFinite(restir.distanceBias, settings.distanceBias);
    restir.temporalReuse = settings.temporalReuse;
    restir.temporalMaxHistory = settings.temporalMaxHistory;
    SetFinite(restir.temporalDepthThreshold, settings.temporalDepthThreshold);
    SetFinite(restir.temporalNormalThreshold, settings.temporalNormalThreshold);
    restir.spatialReuse = settings.spatialReuse;
    restir.spatialNeighbors = settings.spatialNeighbors;
    // A count equal to the maximum passes without a warning; only a larger one is overwritten.
    if (settings.spatialNeighbors > kMaxSpatialNeighbors) {
        ORVEK_LOG_WARN(RENDER, "ReSTIR: restirSpatialNeighbors %u is more than %u; %u are used",
                       settings.spatialNeighbors, kMaxSpatialNeighbors, kMaxSpatialNeighbors);
        restir.spatialNeighbors = kMaxSpatialNeighbors;
    }
    // The floor of 1 keeps the limit above zero when the target has no size yet: 0 x 0 gives a
    // diagonal of 0, which becomes 1.
    const float diagonal = std::max(screenDiagonal, 1.0f);
    // Only NaN is skipped, unlike in SetFinite: an infinite radius compares greater than the
    // diagonal and so becomes the diagonal.
    if (!std::isnan(settings.spatialRadius)) {
        // A neighbour further than the diagonal is never on screen; an infinite one would not be a pixel at all.
        if (std::fabs(settings.spatialRadius) > diagonal) {
            ORVEK_LOG_WARN(RENDER, "ReSTIR: restirSpatialRadius %g is beyond the screen diagonal; %.0f is used",
                           static_cast<double>(settings.spatialRadius), static_cast<double>(diagonal));
            // The comparison is by magnitude and the result is positive: with a diagonal of 1000,
            // both 5000 and -5000 become 1000, while 30 is stored unchanged below.
            restir.spatialRadius = diagonal;
        } else {
            restir.spatialRadius = settings.spatialRadius;
        }
    }
    SetFinite(restir.spatialDepthThreshold, settings.spatialDepthThreshold);
    SetFinite(restir.spatialNormalThreshold, settings.spatialNormalThreshold);
}

void ApplyRadianceCacheSettings(const RadianceCacheSettings& settings, Renderer::RadianceCache& cache)
{
    cache.enabled = settings.enabled;
    // 0 stays as asked; the pushes count it as 1.
    cache.tileSize = settings.tileSize;
    // No range is applied here: zero and negative values are finite, so they reach the cache as
    // given.
    SetFinite(cache.maxAge, settings.maxAge);
    SetFinite(cache.depthThreshold, settings.depthThreshold);
    SetFinite(cache.normalThreshold, settings.normalThreshold);
    SetFinite(cache.hysteresis, settings.hysteresis);
    cache.excludeDirectional = settings.excludeDirectional;
}

void ApplySurfelCacheSettings(const SurfelCacheSettings& settings, Renderer::SurfelRadianceCache& cache)
{
    cache.enabled = settings.enabled;
    // The buffers keep their start-up size: the passes use at most that many surfels.
    cache.maxSurfels = settings.maxSurfels;
    SetFinite(cache.surfelRadius, settings.radius);
    SetFinite(cache.updateFraction, settings.updateFraction);
    SetFinite(cache.maxAge, settings.maxAge);
    cache.excludeDirectional = settings.excludeDirectional;
    SetFinite(cache.cameraRadius, settings.cameraRadius);
    SetFinite(cache.blendWeight, settings.blendWeight);
    SetFinite(cache.normalThreshold, settings.normalThreshold);
    cache.placementInterval = settings.placementInterval;
    if (settings.placementInterval == 0) {
        ORVEK_LOG_WARN(RENDER, "SurfelRadianceCache: surfelCachePlacementInterval 0 cannot divide the frame count; 1 "
                               "is used");
        // Replaces the 0 stored above; 1 is the smallest interval that can serve as a divisor.
        cache.placementInterval = 1;
    }
    cache.raysPerSurfel = settings.raysPerSurfel;
}

void ApplyLightReuseSettings(const RayTracingSettings& settings, Renderer::ReSTIR* restir,
                             Renderer::RadianceCache* radianceCache, Renderer::SurfelRadianceCache* surfelCache)
{
    // Each pointer may be null on its own; that object's settings are then skipped and the others
    // still apply.
    if (restir != nullptr) {
        // Converting to float before squaring avoids integer overflow. The size is read at this
        // call, so a later resize changes the radius limit only when the settings are applied
        // again; 800 x 600 gives 1000.
        const auto width = static_cast<float>(restir->GetWidth());
        const auto height = static_cast<float>(restir->GetHeight());
        ApplyReSTIRSettings(settings.restir, *restir, std::sqrt(width * width + height * height));
    }
    if (radianceCache != nullptr) {
        ApplyRadianceCacheSettings(settings.radianceCache, *radianceCache);
    }
    if (surfelCache != nullptr) {
        ApplySurfelCacheSettings(settings.surfelCache, *surfelCache);
    }
}

} // namespace Orvek::ECS
