#pragma once

#include "ECS/Systems/LightReuseSettings.h"
#include "ECS/Systems/RayTracingSettings.h"

namespace Orvek::Renderer {
class RadianceCache;
class ReSTIR;
class SurfelRadianceCache;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

/// A scene's values into the objects that exist, kept safe: a non-finite threshold, age, radius, bias or weight
/// keeps the value the object has; a count the passes cannot use is brought into range with a WARN.

/// More than 64 spatial neighbours are 64; a spatial radius beyond the screen diagonal (pixels) is the diagonal.
void ApplyReSTIRSettings(const ReSTIRSettings& settings, Renderer::ReSTIR& restir, float screenDiagonal);
void ApplyRadianceCacheSettings(const RadianceCacheSettings& settings, Renderer::RadianceCache& cache);
/// A placement interval of 0 is 1.
void ApplySurfelCacheSettings(const SurfelCacheSettings& settings, Renderer::SurfelRadianceCache& cache);

/// The three into those that exist (each may be null); ReSTIR's screen is its own size.
void ApplyLightReuseSettings(const RayTracingSettings& settings, Renderer::ReSTIR* restir,
                             Renderer::RadianceCache* radianceCache, Renderer::SurfelRadianceCache* surfelCache);

inline constexpr uint32_t kMaxSpatialNeighbors = 64;

} // namespace Orvek::ECS
