#pragma once

#include <cstdint>

#include "ECS/Systems/RayTracingSettings.h"

namespace Orvek::Renderer {
class PathTracer;
class RTAmbientOcclusion;
class RTCaustics;
class RTGlobalIllumination;
class RTReflections;
class RTShadows;
class RTTranslucency;
struct LightData;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

/// The traced effects after the shadows, each null when it is absent (not started, or failed to start).
struct RTEffectPasses {
    Renderer::RTReflections* reflections = nullptr;
    Renderer::RTAmbientOcclusion* ambientOcclusion = nullptr;
    Renderer::RTGlobalIllumination* globalIllumination = nullptr;
    Renderer::RTTranslucency* translucency = nullptr;
    Renderer::RTCaustics* caustics = nullptr;
};

/// The scene's reflection, AO and GI values into the passes that exist; nothing goes to translucency or
/// caustics. A non-finite value keeps the pass's own, a ray length or radius at or below 0 becomes 0.001 (a
/// trace may not end before it starts), and a power at or below 0 keeps the pass's own with a WARN.
void ApplyEffectSettings(const RayTracingSettings& settings, const RTEffectPasses& passes);

/// The scene's shadow values into shadows: a non-finite value keeps its own, a ray length at or below 0 becomes
/// 0.001 and a negative radius 0.
void ApplyShadowSettings(const RayTracingSettings& settings, Renderer::RTShadows& shadows);
/// The scene's path-tracer values into tracer; its bounces kept at most recursionLimit, a non-finite value keeps
/// its own.
void ApplyPathTracerSettings(const RayTracingSettings& settings, Renderer::PathTracer& tracer, uint32_t recursionLimit);

/// What the shaders read of the shadows and the path tracer into the frame block; an absent one leaves its
/// defaults (shadow length 100, radius 0.01).
void WriteTracerLightData(const Renderer::RTShadows* shadows, const Renderer::PathTracer* tracer,
                          Renderer::LightData& data);
/// What the effect shaders read of their passes into the frame block; an absent pass leaves its defaults.
/// probeCount is the number of reflection probes in the frame's probe list: the SDF values stay 0 without any.
void WriteEffectLightData(const RTEffectPasses& passes, uint32_t probeCount, Renderer::LightData& data);

} // namespace Orvek::ECS
