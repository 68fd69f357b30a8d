/*
 * A plain block of values that lights and styles the main pass. RenderSystemSettingsFrom fills it
 * from a scene as part of the render system's settings, and the initialisers below hold until
 * then.
 */
#pragma once

#include <cstdint>

#include "ECS/Systems/SceneDraw/DrawPushConstants.h"
#include "Math/Vector3.h"

namespace Orvek::ECS {

/// Lighting, fog and style values the scene's render settings give the main pass.
struct SceneLightingSettings {
    Math::Vector3 ambientColor{0.1f, 0.1f, 0.15f};
    float ambientIntensity = 1.0f;
    float fogDensity = 0.0f;
    float fogStart = 20.0f;
    float fogEnd = 100.0f;
    float fogHeightFalloff = 0.1f;
    Math::Vector3 fogColor{0.5f, 0.5f, 0.6f};
    float snowIntensity = 0.0f;
    float worldCurvature = 0.0f;
    bool halfLambert = false;
    // RenderSystemSettingsFrom does not write this field, so it keeps whatever the base settings
    // had.
    bool unlitLighting = false;
    bool rainActive = false;
    uint32_t shadingModel = 0;
    bool fresnelEnabled = false;
    bool energyConservation = false;
    bool geometryTerm = false;
    bool sphereEnvMapEnabled = false;
    float sphereEnvStrength = 0.5f;
    float posterizeLevels = 0.0f;
    float texturePageSize = 0.0f;
    float depthSortJitter = 0.0f;
    float lightRampMode = 0.0f;
    float normalQuantizeSteps = 0.0f;
    float celShadowMode = 0.0f;
    bool celShadingEnabled = false;
    float celDiffuseBands = 0.0f;
    float celSpecularCutoff = 0.0f;
    bool geometryOutlinesEnabled = false;
    float geometryOutlineWidth = 0.02f;
    Math::Vector3 geometryOutlineColor{0.0f, 0.0f, 0.0f};
    Renderer::GlobalDrawFlags globals;

    // Compares every field, globals included, so a field added later takes part by itself. Floats
    // compare exactly, so the smallest change makes two blocks differ, and a NaN makes a block
    // unequal even to itself.
    bool operator==(const SceneLightingSettings&) const = default;
};

} // namespace Orvek::ECS
