#include "ECS/Systems/Passes/RayTracedEffects.h"

#include <algorithm>
#include <cmath>

#include "Logging/Logger.h"
#include "Math/Finite.h"
#include "Renderer/RayTracing/RTAmbientOcclusion.h"
#include "Renderer/RayTracing/RTCaustics.h"
#include "Renderer/RayTracing/RTFrameData.h"
#include "Renderer/RayTracing/RTGlobalIllumination.h"
#include "Renderer/RayTracing/RTReflections.h"
#include "Renderer/RayTracing/RTTranslucency.h"

namespace Orvek::ECS {

namespace {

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
        reflections->sdfMaxDistance = Math::FiniteOr(settings.reflectionSDFMaxDistance, reflections->sdfMaxDistance);
    }
    if (Renderer::RTAmbientOcclusion* ao = passes.ambientOcclusion) {
        ao->enabled = settings.aoEnabled;
        ao->radius = EffectRayLength(settings.aoRadius, ao->radius);
        // pow(visibility, p) is undefined at 0 for p <= 0.
        if (std::isfinite(settings.aoPower) && settings.aoPower > 0.0f) {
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

void WriteEffectLightData(const RTEffectPasses& passes, uint32_t probeCount, Renderer::LightData& data)
{
    if (const Renderer::RTReflections* reflections = passes.reflections) {
        data.reflectionMaxDistance = reflections->maxDistance;
        const bool probes = probeCount > 0;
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
    if (const Renderer::RTTranslucency* translucency = passes.translucency) {
        data.translucencyMaxDistance = translucency->maxDistance;
    }
    if (const Renderer::RTCaustics* caustics = passes.caustics) {
        data.causticsMaxDistance = caustics->maxDistance;
    }
}

} // namespace Orvek::ECS
