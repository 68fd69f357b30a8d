#pragma once

#include <cstdint>

#include "ECS/Components/PostProcessSettings.h"
#include "Math/Vector3.h"

namespace Orvek::ECS {

/// A view into the scene; the World picks the active camera by isActive and priority.
struct CameraComponent {
    int32_t projectionType = 0; ///< 0 perspective, 1 orthographic
    float fieldOfView = 60.0f;  ///< degrees
    float nearPlane = 0.1f;
    float farPlane = 1000.0f;
    float orthoSize = 10.0f;
    int32_t priority = 0; ///< higher wins among active cameras
    bool isActive = true;
    bool clearDepth = true;
    bool clearColor = true;
    Math::Vector3 backgroundColor{0.68f, 0.75f, 0.72f};
    float viewportX = 0.0f; ///< viewport rectangle in fractions of the screen
    float viewportY = 0.0f;
    float viewportWidth = 1.0f;
    float viewportHeight = 1.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool enablePostProcessing = true;
};

/// The kinds of light; the numbers are those LightComponent::type stores.
enum class LightType : int32_t {
    Directional = 0,
    Point = 1,
    Spot = 2,
};

/// A light shining along the entity's forward direction (0, 0, -1) turned by its rotation.
struct LightComponent {
    int32_t type = 1; ///< a LightType: kept a number, as scene records, prefabs and scripts read and write it
    Math::Vector3 color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float range = 10.0f; ///< of point and spot lights
    float constantAttenuation = 1.0f;
    float linearAttenuation = 0.09f;
    float quadraticAttenuation = 0.032f;
    float innerConeAngle = 12.5f; ///< degrees
    float outerConeAngle = 17.5f; ///< degrees
    bool castShadows = true;
};

inline LightType TypeOf(const LightComponent& light) { return static_cast<LightType>(light.type); }

struct ReflectionProbeComponent {
    Math::Vector3 boxMin{-5.0f, -3.0f, -5.0f}; ///< influence box, entity space
    Math::Vector3 boxMax{5.0f, 3.0f, 5.0f};
    int32_t resolution = 256; ///< face size of the baked cube map in pixels
    float intensity = 1.0f;
    int32_t priority = 0;
    bool baked = false;
    int32_t cubemapIndex = -1; ///< set by a successful bake (never negative then); -1 none
    bool isActive = true;
    float blendDistance = 1.0f;
};

struct BillboardComponent {
    bool faceCamera = true;
    bool lockY = true; ///< turn about the vertical axis only
    float rotationOffset = 0.0f;
};

/// A region (box, sphere or the whole scene) whose post-processing settings blend in around the camera.
struct PostProcessVolumeComponent {
    uint32_t shape = 0; ///< 0 box of halfExtents, 1 sphere of radius halfExtents.x
    Math::Vector3 halfExtents{10.0f, 10.0f, 10.0f};
    int32_t priority = 0; ///< volumes blend in ascending priority
    bool isActive = true;
    bool isGlobal = false;    ///< applies everywhere with full weight
    float blendRadius = 2.0f; ///< fade-out distance outside the shape
    float weight = 1.0f;
    uint32_t overrideMask = 0xFFFFFFFFu; ///< which settings the volume overrides
    PostProcessSettings settings;
};

/// The stylised shading of an entity; the parameters of each style carry its prefix.
struct ArtStyleComponent {
    uint8_t style = 0; ///< 0 Standard, 1 PrePBR, 2 HandPainted, 3 Cel, 4 NPR, 5 Retro, 6 Pixel, 7 MatExpr, 8 Analog
    bool propagateToChildren = false;
    bool prePBR_halfLambert = false;
    bool prePBR_flatShading = false;
    bool prePBR_gouraudOnly = false;
    float prePBR_specularStrength = 0.5f;
    float handPainted_lightWrapAmount = 0.5f;
    uint8_t handPainted_lightRampMode = 2;
    float handPainted_saturationBoost = 0.0f;
    float cel_diffuseBands = 4.0f;
    float cel_specularCutoff = 0.5f;
    float cel_outlineWidth = 0.02f;
    Math::Vector3 cel_outlineColor{0.0f, 0.0f, 0.0f};
    float cel_rimStrength = 0.0f;
    uint8_t cel_shadowMode = 1;
    uint8_t cel_lightRampMode = 4;
    bool npr_celOutline = true;
    float npr_outlineThickness = 2.0f;
    float npr_curvatureWeight = 0.5f;
    uint32_t npr_stipplePatternMask = 1;
    float npr_stippleDensity = 0.5f;
    float npr_stippleStrength = 0.8f;
    uint8_t npr_diffuseBands = 2;
    bool retro_vertexSnapping = true;
    uint8_t retro_snapResolution = 160;
    bool retro_affineTexturing = true;
    bool retro_uvQuantize = true;
    bool retro_flatShading = true;
    float retro_texturePageSize = 0.0f;
    float retro_posterizeLevels = 16.0f;
    uint32_t pixel_paletteColors = 16;
    uint32_t pixel_paletteMode = 0;
    bool pixel_pointFiltering = true;
    uint32_t pixel_normalQuantizeSteps = 0;
    float matExpr_surfaceNoiseScale = 5.0f;
    float matExpr_surfaceNoiseStrength = 0.15f;
    float matExpr_sssIntensity = 0.0f;
    float matExpr_sssRadius = 1.0f;
    Math::Vector3 matExpr_sssColor{1.0f, 0.2f, 0.1f};
    bool analog_filmGrain = true;
    float analog_filmGrainIntensity = 0.08f;
    bool analog_chromaticAberration = true;
    float analog_chromaticIntensity = 0.005f;
    bool analog_vhsEnabled = false;
    float analog_vhsTrackingIntensity = 0.3f;
    bool analog_crtEnabled = false;
    float analog_scanlineIntensity = 0.3f;
    bool analog_filmGateWeave = false;
    float analog_gateWeaveIntensity = 0.002f;
    bool analog_lightLeaks = false;
    float analog_lightLeakIntensity = 0.15f;
};

} // namespace Orvek::ECS
