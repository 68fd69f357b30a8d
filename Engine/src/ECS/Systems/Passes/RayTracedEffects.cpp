/*
 * Carries the scene's ray tracing settings to the shaders in two steps. The Apply functions copy
 * settings into the pass objects, replacing values a trace could not use, and the Write functions
 * copy what the passes then hold into the frame's light data. The passes are the shared state
 * between the two, so settings must be applied before the block is written to show up in it.
 * Because a rejected value leaves the pass as it was, the last usable one stays in effect.
 */
#include "ECS/Systems/Passes/RayTracedEffects.h"

#include <algorithm>
#include <cmath>

#include "Logging/Logger.h"
#include "Math/Finite.h"
#include "Renderer/RayTracing/PathTracer.h"
#include "Renderer/RayTracing/RTAmbientOcclusion.h"
#include "Renderer/RayTracing/RTCaustics.h"
#include "Renderer/RayTracing/RTFrameData.h"
#include "Renderer/RayTracing/RTGlobalIllumination.h"
#include "Renderer/RayTracing/RTReflections.h"
#include "Renderer/RayTracing/RTShadows.h"
#include "Renderer/RayTracing/RTTranslucency.h"

namespace Orvek::ECS {

namespace {

// The floor for ray lengths: a setting of -5 or 0 becomes 0.001. EffectRayLength replaces a
// non-finite value before taking the maximum, because std::max with NaN as its first argument
// returns NaN. A NaN setting on a pass holding 50 therefore keeps 50.
constexpr float kRayMinDistance = 0.001f;

/// A trace whose maximum lies below its minimum is invalid.
float EffectRayLength(float value, float current) { return std::max(Math::FiniteOr(value, current), kRayMinDistance); }

} // namespace

void ApplyEffectSettings(const RayTracingSettings& settings, const RTEffectPasses& passes)
{
    if (Renderer::RTReflections* reflections = passes.reflections) {
        reflections->enabled = settings.reflectionsEnabled;
        reflections->maxDistance = EffectRayLength(settings.reflectionMaxDistance, reflections->maxDistance);
        reflections->roughnessThreshold =
            Math::FiniteOr(settings.reflectionRoughnessThreshold, reflections->roughnessThreshold);
        reflections->sdfFallback = settings.reflectionSDFFallback;
        // Unlike maxDistance this has no lower bound, so a setting of 0 stays 0.
        reflections->sdfMaxDistance = Math::FiniteOr(settings.reflectionSDFMaxDistance, reflections->sdfMaxDistance);
    }
    if (Renderer::RTAmbientOcclusion* ao = passes.ambientOcclusion) {
        ao->enabled = settings.aoEnabled;
        ao->radius = EffectRayLength(settings.aoRadius, ao->radius);
        // pow(visibility, p) is undefined at 0 for p <= 0.
        if (std::isfinite(settings.aoPower) && settings.aoPower > 0.0f) {
            // Three cases: a positive finite power is taken, a finite one at or below 0 is refused
            // with a warning, and a non-finite one is passed over silently. With 2 held, a setting
            // of -1 logs and leaves 2.
            ao->power = settings.aoPower;
        } else if (std::isfinite(settings.aoPower)) {
            ORVEK_LOG_WARN(RENDER, "RT AO power %g is not positive; keeping %g", static_cast<double>(settings.aoPower),
                           static_cast<double>(ao->power));
        }
    }
    if (Renderer::RTGlobalIllumination* gi = passes.globalIllumination) {
        gi->enabled = settings.giEnabled;
        gi->maxDistance = EffectRayLength(settings.giMaxDistance, gi->maxDistance);
        gi->intensity = Math::FiniteOr(settings.giIntensity, gi->intensity);
        gi->bounces = settings.giBounces;
    }
}

void ApplyShadowSettings(const RayTracingSettings& settings, Renderer::RTShadows& shadows)
{
    shadows.enabled = settings.shadowsEnabled;
    shadows.maxDistance = EffectRayLength(settings.shadowMaxDistance, shadows.maxDistance);
    // A radius of 0 is allowed, while the ray length above is held at 0.001 or more. The finite
    // check has to come first here too, or a NaN would pass through the maximum.
    shadows.radius = std::max(Math::FiniteOr(settings.shadowRadius, shadows.radius), 0.0f);
}

void ApplyPathTracerSettings(const RayTracingSettings& settings, Renderer::PathTracer& tracer, uint32_t recursionLimit)
{
    // The bounce count goes through the setter because it has to be held against recursionLimit;
    // the other values are stored directly.
    tracer.SetMaxBounces(settings.pathTracerMaxBounces, recursionLimit);
    tracer.targetSPP = settings.pathTracerTargetSPP;
    tracer.fireflyClamp = Math::FiniteOr(settings.pathTracerFireflyClamp, tracer.fireflyClamp);
    tracer.nextEventEstimation = settings.pathTracerNEE;
    tracer.multipleImportanceSampling = settings.pathTracerMIS;
    tracer.rouletteMinBounce = Math::FiniteOr(settings.pathTracerRRMinBounce, tracer.rouletteMinBounce);
    tracer.rouletteMinProbability = Math::FiniteOr(settings.pathTracerRRMinProb, tracer.rouletteMinProbability);
}

void WriteTracerLightData(const Renderer::RTShadows* shadows, const Renderer::PathTracer* tracer,
                          Renderer::LightData& data)
{
    // The shadow ray length travels in the fourth component of the light colour. Without shadows
    // this and the radius are still written, as fixed values, whereas a missing tracer leaves its
    // fields in the block untouched.
    data.lightColor[3] = shadows != nullptr ? shadows->maxDistance : 100.0f;
    data.shadowRadius = shadows != nullptr ? shadows->radius : 0.01f;
    if (tracer != nullptr) {
        data.fireflyClamp = tracer->fireflyClamp;
        data.enableNEE = tracer->nextEventEstimation ? 1 : 0;
        data.enableMIS = tracer->multipleImportanceSampling ? 1 : 0;
        // Converting a float outside the range of int32_t is undefined, so the value is first
        // clamped to one billion either way, which fits. The cast then drops the fraction: 3.7
        // becomes 3, and 5e9 becomes 1000000000.
        data.rrMinBounce = static_cast<int32_t>(std::clamp(tracer->rouletteMinBounce, -1e9f, 1e9f));
        data.rrMinProb = tracer->rouletteMinProbability;
        data.maxBounces = tracer->maxBounces;
        data.accumulatedSamples = tracer->GetSampleCount();
    }
}

// Each pass that exists writes its fields whether or not it is enabled, since the enabled flags
// are not read here. Fields of an absent pass keep what the caller put in the block.
void WriteEffectLightData(const RTEffectPasses& passes, uint32_t probeCount, Renderer::LightData& data)
{
    if (const Renderer::RTReflections* reflections = passes.reflections) {
        data.reflectionMaxDistance = reflections->maxDistance;
        const bool probes = probeCount > 0;
        // The fallback needs both a probe and the pass's switch. With probes but the switch off,
        // the flag is 0 and the distance is still written; without probes both are 0, whatever the
        // pass holds.
        data.sdfFallback = probes && reflections->sdfFallback ? 1.0f : 0.0f;
        data.sdfMaxDistance = probes ? reflections->sdfMaxDistance : 0.0f;
    }
    if (const Renderer::RTAmbientOcclusion* ao = passes.ambientOcclusion) {
        data.aoRadius = ao->radius;
        data.aoPower = ao->power;
    }
    if (const Renderer::RTGlobalIllumination* gi = passes.globalIllumination) {
        data.giMaxDistance = gi->maxDistance;
        data.giIntensity = gi->intensity;
    }
    // ApplyEffectSettings does not touch translucency or caustics, so these two distances are the
    // passes' own and have not been through its checks.
    if (const Renderer::RTTranslucency* translucency = passes.translucency) {
        data.translucencyMaxDistance = translucency->maxDistance;
    }
    if (const Renderer::RTCaustics* caustics = passes.caustics) {
        data.causticsMaxDistance = caustics->maxDistance;
    }
}

} // namespace Orvek::ECS
