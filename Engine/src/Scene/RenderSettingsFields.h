#pragma once

// The fields of RenderSettings, one X(type, name, default) per field; the field name is also its JSON key.
// Grouped so the reader can visit the groups in its own order.

// Project and style
#define ORVEK_RENDER_SETTINGS_PROJECT_AND_STYLE(X) \
    X(bool, useProjectDefaults, true)              \
    X(uint32_t, artStylePreset, 0u)

// Shadows
#define ORVEK_RENDER_SETTINGS_SHADOWS(X)     \
    X(bool, shadowsEnabled, true)            \
    X(uint32_t, shadowResolution, 2048u)     \
    X(float, shadowDistance, 100.0f)         \
    X(float, shadowStrength, 1.0f)           \
    X(float, shadowSoftness, 0.0f)           \
    X(bool, cascadeProgressiveUpdate, false) \
    X(uint32_t, cascadeFarUpdateInterval, 2u)

// Rasterisation
#define ORVEK_RENDER_SETTINGS_RASTERISATION(X) \
    X(bool, backfaceCulling, false)            \
    X(bool, wireframe, false)

// Ambient light, fog and weather
#define ORVEK_RENDER_SETTINGS_AMBIENT_FOG(X)                         \
    X(float, ambientIntensity, 1.0f)                                 \
    X(Math::Vector3, ambientColor, Math::Vector3(0.1f, 0.1f, 0.15f)) \
    X(float, fogDensity, 0.0f)                                       \
    X(float, fogStart, 20.0f)                                        \
    X(float, fogEnd, 100.0f)                                         \
    X(float, fogHeightFalloff, 0.1f)                                 \
    X(Math::Vector3, fogColor, Math::Vector3(0.5f, 0.5f, 0.6f))      \
    X(float, snowIntensity, 0.0f)                                    \
    X(float, worldCurvature, 0.0f)                                   \
    X(bool, rainActive, false)                                       \
    X(bool, hdrOutput, false)

// Tone mapping and colour grading
#define ORVEK_RENDER_SETTINGS_TONE_MAPPING(X)                      \
    X(uint32_t, toneMappingMode, 3u)                               \
    X(float, exposure, 1.0f)                                       \
    X(float, gamma, 1.0f)                                          \
    X(float, whitePoint, 4.0f)                                     \
    X(bool, bloomEnabled, false)                                   \
    X(float, bloomThreshold, 1.0f)                                 \
    X(float, bloomIntensity, 0.5f)                                 \
    X(float, bloomRadius, 0.005f)                                  \
    X(bool, vignetteEnabled, false)                                \
    X(float, vignetteIntensity, 0.3f)                              \
    X(float, vignetteSmoothness, 0.5f)                             \
    X(bool, chromaticAberrationEnabled, false)                     \
    X(float, chromaticAberrationIntensity, 0.005f)                 \
    X(Math::Vector3, colorFilter, Math::Vector3(1.0f, 1.0f, 1.0f)) \
    X(float, saturation, 1.0f)                                     \
    X(float, contrast, 1.0f)                                       \
    X(float, brightness, 0.0f)                                     \
    X(bool, filmGrainEnabled, false)                               \
    X(float, filmGrainIntensity, 0.05f)

// Anti-aliasing
#define ORVEK_RENDER_SETTINGS_ANTI_ALIASING(X) \
    X(uint32_t, aaMode, 1u)                    \
    X(bool, aaComparisonEnabled, false)        \
    X(uint32_t, aaComparisonModeLeft, 0u)      \
    X(uint32_t, aaComparisonModeRight, 1u)     \
    X(float, aaComparisonDivider, 0.5f)        \
    X(bool, fxaaEnabled, true)                 \
    X(float, fxaaSpanMax, 8.0f)                \
    X(float, fxaaReduceMin, 0.0078125f)        \
    X(float, fxaaReduceMul, 0.125f)            \
    X(float, taaSharpness, 0.1f)               \
    X(float, taaJitterScale, 1.0f)             \
    X(float, taaFeedbackMin, 0.88f)            \
    X(float, taaFeedbackMax, 0.97f)

// Upscaler
#define ORVEK_RENDER_SETTINGS_UPSCALER(X) \
    X(uint32_t, upscalerType, 0u)         \
    X(uint32_t, upscalerQuality, 2u)      \
    X(float, upscalerSharpness, 0.0f)

// Retro output: dither, colour quantisation, internal resolution, CRT, colour look-up table, VHS, palette
#define ORVEK_RENDER_SETTINGS_RETRO_OUTPUT(X) \
    X(bool, ditherEnabled, false)             \
    X(uint32_t, ditherPattern, 0u)            \
    X(float, ditherStrength, 1.0f)            \
    X(bool, colorQuantEnabled, false)         \
    X(uint32_t, colorBitDepth, 8u)            \
    X(bool, resDownscaleEnabled, false)       \
    X(uint32_t, internalWidth, 320u)          \
    X(uint32_t, internalHeight, 240u)         \
    X(bool, usePointFiltering, true)          \
    X(bool, crtEnabled, false)                \
    X(float, scanlineIntensity, 0.3f)         \
    X(float, scanlineWidth, 1.0f)             \
    X(float, crtCurvature, 0.0f)              \
    X(bool, lutEnabled, false)                \
    X(float, lutStrength, 1.0f)               \
    X(uint32_t, lutSize, 32u)                 \
    X(bool, crtPhosphorEnabled, false)        \
    X(uint32_t, crtMaskType, 0u)              \
    X(float, crtMaskPitch, 1.0f)              \
    X(float, crtBloomRadius, 1.5f)            \
    X(float, crtBloomStrength, 0.3f)          \
    X(float, crtBloomSigma, 0.8f)             \
    X(float, crtModelPreset, 0.0f)            \
    X(float, crtTVL, 400.0f)                  \
    X(bool, vhsEnabled, false)                \
    X(float, vhsTrackingIntensity, 0.3f)      \
    X(float, vhsTrackingSpeed, 1.0f)          \
    X(float, vhsWobbleIntensity, 0.002f)      \
    X(float, vhsWobbleSpeed, 2.0f)            \
    X(float, vhsColorBleed, 0.003f)           \
    X(float, vhsNoiseIntensity, 0.05f)        \
    X(float, vhsBlueShift, 0.05f)             \
    X(bool, vhsScreenTear, false)             \
    X(float, vhsTearOffset, 0.0f)             \
    X(bool, vhsInterlacing, false)            \
    X(bool, paletteEnabled, false)            \
    X(uint32_t, paletteColors, 16u)

// Retro geometry and lighting overrides
#define ORVEK_RENDER_SETTINGS_RETRO_GEOMETRY(X)   \
    X(bool, globalFlatShading, false)             \
    X(bool, globalAffineTexturing, false)         \
    X(bool, globalVertexSnapping, false)          \
    X(bool, globalStippleTransparency, false)     \
    X(bool, globalUVQuantize, false)              \
    X(bool, globalGouraudOnly, false)             \
    X(uint32_t, globalVertexSnapResolution, 160u) \
    X(float, texturePageSize, 0.0f)               \
    X(float, depthSortJitter, 0.0f)               \
    X(float, lightRampMode, 0.0f)                 \
    X(float, normalQuantizeSteps, 0.0f)           \
    X(float, celShadowMode, 0.0f)                 \
    X(bool, halfLambert, false)

// Stipple
#define ORVEK_RENDER_SETTINGS_STIPPLE(X)                              \
    X(bool, stippleEnabled, false)                                    \
    X(uint32_t, stipplePatternMask, 1u)                               \
    X(uint32_t, stippleColorMode, 0u)                                 \
    X(float, stippleScale, 1.0f)                                      \
    X(float, stippleDensity, 0.5f)                                    \
    X(float, stippleStrength, 1.0f)                                   \
    X(Math::Vector3, stippleFgColor, Math::Vector3(0.0f, 0.0f, 0.0f)) \
    X(Math::Vector3, stippleBgColor, Math::Vector3(1.0f, 1.0f, 1.0f))

// Depth of field and tilt-shift
#define ORVEK_RENDER_SETTINGS_DEPTH_OF_FIELD(X) \
    X(bool, dofEnabled, false)                  \
    X(float, dofFocalDistance, 10.0f)           \
    X(float, dofFocalRange, 5.0f)               \
    X(float, dofNearBlurStrength, 1.0f)         \
    X(float, dofFarBlurStrength, 1.0f)          \
    X(float, dofBokehSize, 4.0f)                \
    X(uint32_t, dofApertureShape, 0u)           \
    X(bool, dofDebugCoC, false)                 \
    X(bool, tiltShiftEnabled, false)            \
    X(float, tiltShiftFocusY, 0.5f)             \
    X(float, tiltShiftBandWidth, 0.3f)          \
    X(float, tiltShiftBlurAmount, 3.0f)

// Shading model, cel shading and outlines
#define ORVEK_RENDER_SETTINGS_SHADING(X)                               \
    X(uint32_t, shadingModel, 0u)                                      \
    X(bool, fresnelEnabled, false)                                     \
    X(bool, energyConservation, false)                                 \
    X(bool, geometryTerm, false)                                       \
    X(bool, sphereEnvMapEnabled, false)                                \
    X(float, sphereEnvStrength, 0.5f)                                  \
    X(float, posterizeLevels, 0.0f)                                    \
    X(bool, celShadingEnabled, false)                                  \
    X(float, celDiffuseBands, 3.0f)                                    \
    X(float, celSpecularCutoff, 0.5f)                                  \
    X(bool, celOutlineEnabled, false)                                  \
    X(float, celOutlineThickness, 1.0f)                                \
    X(float, celOutlineThreshold, 0.1f)                                \
    X(float, celOutlineCurvatureWeight, 0.0f)                          \
    X(Math::Vector3, celOutlineColor, Math::Vector3(0.0f, 0.0f, 0.0f)) \
    X(bool, geometryOutlinesEnabled, false)                            \
    X(float, geometryOutlineWidth, 0.02f)                              \
    X(Math::Vector3, geometryOutlineColor, Math::Vector3(0.0f, 0.0f, 0.0f))

// Screen-space effects: god rays, ambient occlusion, contact shadows, caustics, fog shafts
#define ORVEK_RENDER_SETTINGS_SCREEN_SPACE(X) \
    X(bool, godRaysEnabled, false)            \
    X(float, godRaysIntensity, 0.5f)          \
    X(float, godRaysDecay, 0.97f)             \
    X(float, godRaysDensity, 1.0f)            \
    X(uint32_t, godRaysSamples, 64u)          \
    X(float, godRaysWeight, 0.01f)            \
    X(bool, ssaoEnabled, false)               \
    X(float, ssaoRadius, 0.5f)                \
    X(float, ssaoIntensity, 1.5f)             \
    X(float, ssaoBias, 0.025f)                \
    X(uint32_t, ssaoSamples, 16u)             \
    X(bool, contactShadowsEnabled, false)     \
    X(float, contactShadowsLength, 0.1f)      \
    X(uint32_t, contactShadowsSteps, 16u)     \
    X(float, contactShadowsIntensity, 1.0f)   \
    X(bool, causticsEnabled, false)           \
    X(float, causticsIntensity, 0.3f)         \
    X(float, causticsScale, 1.0f)             \
    X(float, causticsSpeed, 1.0f)             \
    X(float, causticsWaterY, 0.0f)            \
    X(bool, fogShaftsEnabled, false)          \
    X(float, fogShaftsIntensity, 0.3f)        \
    X(float, fogShaftsDensity, 0.05f)         \
    X(float, fogShaftsDecay, 0.95f)           \
    X(uint32_t, fogShaftsSamples, 16u)        \
    X(float, fogShaftsMaxDistance, 50.0f)

// Ray tracing
#define ORVEK_RENDER_SETTINGS_RAY_TRACING(X)       \
    X(bool, rtEnabled, false)                      \
    X(uint32_t, rtMode, 0u)                        \
    X(bool, rtShadowsEnabled, true)                \
    X(float, rtShadowMaxDistance, 100.0f)          \
    X(float, rtShadowRadius, 0.01f)                \
    X(bool, rtReflectionsEnabled, true)            \
    X(float, rtReflectionMaxDistance, 50.0f)       \
    X(float, rtReflectionRoughnessThreshold, 0.5f) \
    X(bool, rtReflectionSDFFallback, true)         \
    X(float, rtReflectionSDFMaxDistance, 500.0f)   \
    X(bool, rtAOEnabled, true)                     \
    X(float, rtAORadius, 2.0f)                     \
    X(float, rtAOPower, 1.5f)                      \
    X(bool, rtGIEnabled, false)                    \
    X(float, rtGIMaxDistance, 50.0f)               \
    X(float, rtGIIntensity, 1.0f)                  \
    X(uint32_t, rtGIBounces, 1u)

// Radiance cache
#define ORVEK_RENDER_SETTINGS_RADIANCE_CACHE(X)   \
    X(bool, radianceCacheEnabled, false)          \
    X(uint32_t, radianceCacheTileSize, 32u)       \
    X(float, radianceCacheMaxAge, 8.0f)           \
    X(float, radianceCacheDepthThreshold, 0.1f)   \
    X(float, radianceCacheNormalThreshold, 0.85f) \
    X(float, radianceCacheHysteresis, 0.9f)       \
    X(bool, radianceCacheExcludeDirectional, true)

// Path tracer
#define ORVEK_RENDER_SETTINGS_PATH_TRACER(X)  \
    X(uint32_t, rtPathTracerMaxBounces, 4u)   \
    X(uint32_t, rtPathTracerTargetSPP, 1024u) \
    X(float, rtPathTracerFireflyClamp, 10.0f) \
    X(bool, rtPathTracerNEE, true)            \
    X(bool, rtPathTracerMIS, true)            \
    X(float, rtPathTracerRRMinBounce, 3.0f)   \
    X(float, rtPathTracerRRMinProb, 0.05f)    \
    X(bool, rtSimplifiedMaterials, true)      \
    X(uint32_t, rtSimplifyAfterBounce, 1u)

// Denoiser
#define ORVEK_RENDER_SETTINGS_DENOISER(X)    \
    X(bool, rtDenoiserEnabled, true)         \
    X(uint32_t, rtDenoiserType, 0u)          \
    X(uint32_t, rtDenoiserIterations, 5u)    \
    X(float, rtDenoiserTemporalAlpha, 0.05f) \
    X(uint32_t, rtOIDNQuality, 1u)

// ReSTIR
#define ORVEK_RENDER_SETTINGS_RESTIR(X)           \
    X(bool, restirEnabled, false)                 \
    X(uint32_t, restirInitialCandidates, 8u)      \
    X(float, restirDistanceBias, 0.1f)            \
    X(bool, restirTemporalReuse, false)           \
    X(uint32_t, restirTemporalMaxHistory, 20u)    \
    X(float, restirTemporalDepthThreshold, 0.1f)  \
    X(float, restirTemporalNormalThreshold, 0.9f) \
    X(bool, restirSpatialReuse, false)            \
    X(uint32_t, restirSpatialNeighbors, 5u)       \
    X(float, restirSpatialRadius, 30.0f)          \
    X(float, restirSpatialDepthThreshold, 0.1f)   \
    X(float, restirSpatialNormalThreshold, 0.9f)

// Temporal reuse of ray-traced results
#define ORVEK_RENDER_SETTINGS_RT_TEMPORAL_REUSE(X)       \
    X(bool, rtTemporalReuseEnabled, false)               \
    X(float, rtTemporalReuseHistoryLength, 0.9f)         \
    X(float, rtTemporalReuseDisocclusionThreshold, 0.1f) \
    X(float, rtTemporalReuseNormalThreshold, 0.9f)       \
    X(bool, rtTemporalReuseShadows, true)                \
    X(bool, rtTemporalReuseReflections, true)            \
    X(bool, rtTemporalReuseAO, true)                     \
    X(bool, rtTemporalReuseGI, true)

// Surfel radiance cache
#define ORVEK_RENDER_SETTINGS_SURFEL_RADIANCE_CACHE(X) \
    X(bool, surfelCacheEnabled, false)                 \
    X(uint32_t, surfelCacheMaxSurfels, 65536u)         \
    X(float, surfelCacheRadius, 0.5f)                  \
    X(float, surfelCacheUpdateFraction, 0.125f)        \
    X(float, surfelCacheMaxAge, 32.0f)                 \
    X(bool, surfelCacheExcludeDirectional, true)       \
    X(float, surfelCacheCameraRadius, 50.0f)           \
    X(float, surfelCacheBlendWeight, 0.5f)             \
    X(float, surfelCacheNormalThreshold, 0.7f)         \
    X(uint32_t, surfelCachePlacementInterval, 4u)      \
    X(uint32_t, surfelCacheRaysPerSurfel, 2u)

// Strengths of the ray-traced results
#define ORVEK_RENDER_SETTINGS_RT_STRENGTHS(X) \
    X(float, rtShadowStrength, 1.0f)          \
    X(float, rtReflectionStrength, 0.5f)      \
    X(float, rtAOStrength, 1.0f)              \
    X(float, rtGIStrength, 0.5f)

// Every field, in declaration order.
#define ORVEK_RENDER_SETTINGS_FIELDS(X)            \
    ORVEK_RENDER_SETTINGS_PROJECT_AND_STYLE(X)     \
    ORVEK_RENDER_SETTINGS_SHADOWS(X)               \
    ORVEK_RENDER_SETTINGS_RASTERISATION(X)         \
    ORVEK_RENDER_SETTINGS_AMBIENT_FOG(X)           \
    ORVEK_RENDER_SETTINGS_TONE_MAPPING(X)          \
    ORVEK_RENDER_SETTINGS_ANTI_ALIASING(X)         \
    ORVEK_RENDER_SETTINGS_UPSCALER(X)              \
    ORVEK_RENDER_SETTINGS_RETRO_OUTPUT(X)          \
    ORVEK_RENDER_SETTINGS_RETRO_GEOMETRY(X)        \
    ORVEK_RENDER_SETTINGS_STIPPLE(X)               \
    ORVEK_RENDER_SETTINGS_DEPTH_OF_FIELD(X)        \
    ORVEK_RENDER_SETTINGS_SHADING(X)               \
    ORVEK_RENDER_SETTINGS_SCREEN_SPACE(X)          \
    ORVEK_RENDER_SETTINGS_RAY_TRACING(X)           \
    ORVEK_RENDER_SETTINGS_RADIANCE_CACHE(X)        \
    ORVEK_RENDER_SETTINGS_PATH_TRACER(X)           \
    ORVEK_RENDER_SETTINGS_DENOISER(X)              \
    ORVEK_RENDER_SETTINGS_RESTIR(X)                \
    ORVEK_RENDER_SETTINGS_RT_TEMPORAL_REUSE(X)     \
    ORVEK_RENDER_SETTINGS_SURFEL_RADIANCE_CACHE(X) \
    ORVEK_RENDER_SETTINGS_RT_STRENGTHS(X)
