#pragma once

#include <cstdint>

#include "ECS/Systems/RayTracingSettings.h"
#include "ECS/Systems/RenderModes.h"
#include "ECS/Systems/SceneLightingSettings.h"
#include "Renderer/Upscaling/UpscalerType.h"

namespace Orvek::ECS {

/// Everything the render system's owner may choose about how it draws, as one value. RenderSystem::ApplySettings
/// takes a whole value and schedules only the rebuilds whose fields changed.
struct RenderSystemSettings {
    // Shadows
    bool shadowsEnabled = true;
    uint32_t shadowResolution = 2048; ///< clamped to the shadow map's 512..4096
    float shadowDistance = 100.0f;    ///< far end of the cascades
    float shadowStrength = 1.0f;
    float shadowSoftness = 0.0f;
    // Cascades
    bool cascadeProgressiveUpdate = false; ///< far cascades update on alternate frames
    uint32_t cascadeFarUpdateInterval = 2; ///< frames between far-cascade updates, clamped to 2..8
    // Pipeline state
    bool wireframe = false;
    bool backfaceCulling = false;
    // Anti-aliasing: Temporal jitters the camera; an MSAA mode changes the main pass's sample count.
    AntiAliasingMode aaMode = AntiAliasingMode::Fxaa;
    // Upscaler: a type that cannot run leaves None.
    Renderer::UpscalerType upscalerType = Renderer::UpscalerType::None;
    uint32_t upscalerQuality = 2; ///< 0..3
    float upscalerSharpness = 0.0f;
    // Ray tracing, as the scene asks for it
    bool rtEnabled = false;
    RayTracingMode rtMode = RayTracingMode::Effects;
    uint32_t rtDenoiserType = 0;
    RayTracingSettings rayTracing;
    // Lighting, fog and style of the main pass
    SceneLightingSettings lighting;

    bool operator==(const RenderSystemSettings&) const = default;
};

} // namespace Orvek::ECS
