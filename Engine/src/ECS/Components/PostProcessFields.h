/*
 * Keeps the post-processing settings in one macro table, so that code needing a declaration, a
 * default, a load or a script binding per field can expand the same rows. A user defines a
 * seven-parameter X, passes it to the list and gets one expansion per row, in row order; the
 * commas inside a vector default or a SCRIPT_ entry are shielded by their parentheses. Row order
 * fixes offsets: sixteen 4-byte rows precede colorFilter, which puts it at byte 64, so removing
 * _pad1 would shift it and what follows. The two helper macros at the end turn a 0/1 column into
 * present or absent code.
 */
#pragma once

// The post-processing settings, one row per member of the block in block order:
//   X(type, name, default, group, stored, fromScene, script)
// - group: the volume blend group (bit of a volume's override mask) the field belongs to, -1 for none.
//   32-bit words blend as switches (flags, modes, counts), floats and colours move linearly.
// - stored: 1 when a stored block (a volume's "settings" object) has the field under its name as key.
// - fromScene: 1 when the scene's render setting of the same name is copied into the field.
// - script: NO_SCRIPT, or the script functions' name and the value their getter answers without a block:
//   SCRIPT_FLOAT(Name, default), SCRIPT_SWITCH(Name, default) (PostProcess_Set<Name>Enabled /
//   PostProcess_Is<Name>Enabled), SCRIPT_INT(Name, default, min, max) (the setter clamps),
//   SCRIPT_COLOR(Name, r, g, b).
// Pads and per-frame inputs are rows too: the block is uploaded as it lies in memory, so a new field goes
// where the shader's block has it.
// clang-format off
#define ORVEK_POST_PROCESS_FIELDS(X) \
    X(uint32_t,       toneMappingMode,               3u,                                     0,   1,  1,  SCRIPT_INT(ToneMapping, 0, INT_MIN, INT_MAX)) /* any mode is stored */   \
    X(float,          exposure,                      1.0f,                                   0,   1,  1,  SCRIPT_FLOAT(Exposure, 1.0f))                                            \
    X(float,          gamma,                         1.0f,                                   0,   1,  1,  SCRIPT_FLOAT(Gamma, 1.0f))                                               \
    X(float,          whitePoint,                    4.0f,                                   0,   1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       bloomEnabled,                  1u,                                     1,   1,  1,  SCRIPT_SWITCH(Bloom, false))                                             \
    X(float,          bloomThreshold,                1.0f,                                   1,   1,  1,  SCRIPT_FLOAT(BloomThreshold, 1.0f))                                      \
    X(float,          bloomIntensity,                0.5f,                                   1,   1,  1,  SCRIPT_FLOAT(BloomIntensity, 0.5f))                                      \
    X(float,          bloomRadius,                   0.005f,                                 1,   1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       vignetteEnabled,               0u,                                     2,   1,  1,  SCRIPT_SWITCH(Vignette, false))                                          \
    X(float,          vignetteIntensity,             0.3f,                                   2,   1,  1,  SCRIPT_FLOAT(VignetteIntensity, 0.3f))                                   \
    X(float,          vignetteSmoothness,            0.5f,                                   2,   1,  1,  SCRIPT_FLOAT(VignetteSmoothness, 0.5f))                                  \
    X(uint32_t,       hdrOutputMode,                 0u,                                     -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       chromaticAberrationEnabled,    0u,                                     3,   1,  1,  SCRIPT_SWITCH(ChromaticAberration, false))                               \
    X(float,          chromaticAberrationIntensity,  0.005f,                                 3,   1,  1,  SCRIPT_FLOAT(ChromaticAberrationIntensity, 0.005f))                      \
    X(float,          _pad1,                         0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _pad2,                         0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(Math::Vector3,  colorFilter,                   Math::Vector3(1.0f, 1.0f, 1.0f),        4,   1,  1,  SCRIPT_COLOR(ColorFilter, 1.0f, 1.0f, 1.0f))                             \
    X(float,          saturation,                    1.0f,                                   4,   1,  1,  SCRIPT_FLOAT(Saturation, 1.0f))                                          \
    X(float,          contrast,                      1.0f,                                   4,   1,  1,  SCRIPT_FLOAT(Contrast, 1.0f))                                            \
    X(float,          brightness,                    0.0f,                                   4,   1,  1,  SCRIPT_FLOAT(Brightness, 0.0f))                                          \
    X(uint32_t,       colorblindMode,                0u,                                     4,   1,  0,  NO_SCRIPT)                                                               \
    X(float,          colorblindStrength,            1.0f,                                   4,   1,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       filmGrainEnabled,              0u,                                     5,   1,  1,  SCRIPT_SWITCH(FilmGrain, false))                                         \
    X(float,          filmGrainIntensity,            0.05f,                                  5,   1,  1,  SCRIPT_FLOAT(FilmGrainIntensity, 0.05f))                                 \
    X(float,          time,                          0.0f,                                   -1,  0,  0,  NO_SCRIPT) /* seconds, set every frame */                                \
    X(float,          _pad5,                         0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       fxaaEnabled,                   1u,                                     6,   1,  0,  SCRIPT_SWITCH(FXAA, true))                                               \
    X(float,          fxaaSpanMax,                   8.0f,                                   6,   1,  1,  NO_SCRIPT)                                                               \
    X(float,          fxaaReduceMin,                 0.0078125f,                             6,   1,  1,  NO_SCRIPT)                                                               \
    X(float,          fxaaReduceMul,                 0.125f,                                 6,   1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       screenWidth,                   1920u,                                  -1,  0,  0,  NO_SCRIPT) /* replaced by the real size when the pass starts */          \
    X(uint32_t,       screenHeight,                  1080u,                                  -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       aaMode,                        1u,                                     -1,  0,  1,  NO_SCRIPT)                                                               \
    X(float,          _pad7,                         0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       ditherEnabled,                 0u,                                     7,   1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       ditherPattern,                 0u,                                     7,   1,  1,  NO_SCRIPT)                                                               \
    X(float,          ditherStrength,                1.0f,                                   7,   1,  1,  NO_SCRIPT)                                                               \
    X(float,          _retroPad0,                    0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       colorQuantEnabled,             0u,                                     8,   1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       colorBitDepth,                 8u,                                     8,   1,  1,  NO_SCRIPT)                                                               \
    X(float,          _retroPad1,                    0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _retroPad2,                    0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       resDownscaleEnabled,           0u,                                     9,   1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       internalWidth,                 320u,                                   9,   1,  1,  NO_SCRIPT) /* used only while downscaling is on */                       \
    X(uint32_t,       internalHeight,                240u,                                   9,   1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       usePointFiltering,             1u,                                     9,   1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       crtEnabled,                    0u,                                     10,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          scanlineIntensity,             0.3f,                                   10,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          scanlineWidth,                 1.0f,                                   10,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          crtCurvature,                  0.0f,                                   10,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       lutEnabled,                    0u,                                     11,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          lutStrength,                   1.0f,                                   11,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       lutSize,                       32u,                                    11,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          _lutPad0,                      0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       crtPhosphorEnabled,            0u,                                     18,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       crtMaskType,                   0u,                                     18,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          crtMaskPitch,                  1.0f,                                   18,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          crtBloomRadius,                1.5f,                                   18,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          crtBloomStrength,              0.3f,                                   18,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          crtBloomSigma,                 0.8f,                                   18,  0,  1,  NO_SCRIPT)                                                               \
    X(float,          crtModelPreset,                0.0f,                                   18,  0,  1,  NO_SCRIPT)                                                               \
    X(float,          crtTVL,                        400.0f,                                 18,  0,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       vhsEnabled,                    0u,                                     12,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          vhsTrackingIntensity,          0.3f,                                   12,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          vhsTrackingSpeed,              1.0f,                                   12,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          vhsWobbleIntensity,            0.002f,                                 12,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          vhsWobbleSpeed,                2.0f,                                   12,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          vhsColorBleed,                 0.003f,                                 12,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          vhsNoiseIntensity,             0.05f,                                  12,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          vhsBlueShift,                  0.05f,                                  12,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       vhsScreenTear,                 0u,                                     12,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          vhsTearOffset,                 0.0f,                                   -1,  0,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       vhsInterlacing,                0u,                                     12,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          vhsTapeDropout,                0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       filmGateWeaveEnabled,          0u,                                     -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          filmGateWeaveIntensity,        0.002f,                                 -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          filmGateWeaveSpeed,            1.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       lightLeakEnabled,              0u,                                     -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          lightLeakIntensity,            0.15f,                                  -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          lightLeakSpeed,                0.3f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       tamHatchingEnabled,            0u,                                     -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       watercolorEnabled,             0u,                                     -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       paletteEnabled,                0u,                                     13,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       paletteColors,                 16u,                                    13,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       paletteMode,                   0u,                                     -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       normalQuantizeSteps,           0u,                                     -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       dofEnabled,                    0u,                                     14,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          dofFocalDistance,              10.0f,                                  14,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          dofFocalRange,                 5.0f,                                   14,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          dofNearBlurStrength,           1.0f,                                   14,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          dofFarBlurStrength,            1.0f,                                   14,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          dofBokehSize,                  4.0f,                                   14,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       dofApertureShape,              0u,                                     14,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       dofDebugCoC,                   0u,                                     14,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          cameraNearPlane,               0.1f,                                   -1,  0,  0,  NO_SCRIPT) /* set every frame from the active camera */                  \
    X(float,          cameraFarPlane,                100.0f,                                 -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _cameraPad0,                   0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _cameraPad1,                   0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       tiltShiftEnabled,              0u,                                     15,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          tiltShiftFocusY,               0.5f,                                   15,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          tiltShiftBandWidth,            0.3f,                                   15,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          tiltShiftBlurAmount,           3.0f,                                   15,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       celOutlineEnabled,             0u,                                     16,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          celOutlineThickness,           1.0f,                                   16,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          celOutlineThreshold,           0.1f,                                   16,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          celOutlineNormalWeight,        0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(Math::Vector3,  celOutlineColor,               Math::Vector3(0.0f, 0.0f, 0.0f),        16,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          celOutlineDepthWeight,         1.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          celOutlineCurvatureWeight,     0.0f,                                   -1,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       stippleEnabled,                0u,                                     17,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       stipplePatternMask,            1u,                                     17,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       stippleColorMode,              0u,                                     17,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          stippleScale,                  1.0f,                                   17,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          stippleDensity,                0.5f,                                   17,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          stippleStrength,               1.0f,                                   17,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          _stipplePad0,                  0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(Math::Vector3,  stippleFgColor,                Math::Vector3(0.0f, 0.0f, 0.0f),        17,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          _stipplePad2,                  0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(Math::Vector3,  stippleBgColor,                Math::Vector3(1.0f, 1.0f, 1.0f),        17,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          _stipplePad3,                  0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    /* Rows of the inverse view-projection matrix, set every frame. */                                                                                                             \
    X(Math::Vector4,  invViewProj0,                  Math::Vector4(1.0f, 0.0f, 0.0f, 0.0f),  -1,  0,  0,  NO_SCRIPT)                                                               \
    X(Math::Vector4,  invViewProj1,                  Math::Vector4(0.0f, 1.0f, 0.0f, 0.0f),  -1,  0,  0,  NO_SCRIPT)                                                               \
    X(Math::Vector4,  invViewProj2,                  Math::Vector4(0.0f, 0.0f, 1.0f, 0.0f),  -1,  0,  0,  NO_SCRIPT)                                                               \
    X(Math::Vector4,  invViewProj3,                  Math::Vector4(0.0f, 0.0f, 0.0f, 1.0f),  -1,  0,  0,  NO_SCRIPT)                                                               \
    X(Math::Vector3,  lightDirWorld,                 Math::Vector3(0.0f, -1.0f, 0.0f),       -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _ssPad0,                       0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(Math::Vector4,  lightScreenPos,                Math::Vector4(0.5f, 0.5f, 0.0f, 0.0f),  -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       godRaysEnabled,                0u,                                     19,  1,  1,  SCRIPT_SWITCH(GodRays, false))                                           \
    X(float,          godRaysIntensity,              0.5f,                                   19,  1,  1,  SCRIPT_FLOAT(GodRaysIntensity, 0.5f))                                    \
    X(float,          godRaysDecay,                  0.97f,                                  19,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          godRaysDensity,                1.0f,                                   19,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       godRaysSamples,                64u,                                    19,  1,  1,  SCRIPT_INT(GodRaysSamples, 64, 1, 256)) /* bounds the march per pixel */ \
    X(float,          godRaysWeight,                 0.01f,                                  19,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          _godRaysPad0,                  0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _godRaysPad1,                  0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       ssaoEnabled,                   0u,                                     20,  1,  1,  SCRIPT_SWITCH(SSAO, false))                                              \
    X(float,          ssaoRadius,                    0.5f,                                   20,  1,  1,  SCRIPT_FLOAT(SSAORadius, 0.5f))                                          \
    X(float,          ssaoIntensity,                 1.5f,                                   20,  1,  1,  SCRIPT_FLOAT(SSAOIntensity, 1.5f))                                       \
    X(float,          ssaoBias,                      0.025f,                                 20,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       ssaoSamples,                   16u,                                    20,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          _ssaoPad0,                     0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _ssaoPad1,                     0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _ssaoPad2,                     0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       contactShadowsEnabled,         0u,                                     21,  1,  1,  SCRIPT_SWITCH(ContactShadows, false))                                    \
    X(float,          contactShadowsLength,          0.1f,                                   21,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       contactShadowsSteps,           16u,                                    21,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          contactShadowsIntensity,       1.0f,                                   21,  1,  1,  SCRIPT_FLOAT(ContactShadowsIntensity, 1.0f))                             \
    X(uint32_t,       causticsEnabled,               0u,                                     22,  1,  1,  SCRIPT_SWITCH(Caustics, false))                                          \
    X(float,          causticsIntensity,             0.3f,                                   22,  1,  1,  SCRIPT_FLOAT(CausticsIntensity, 0.3f))                                   \
    X(float,          causticsScale,                 1.0f,                                   22,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          causticsSpeed,                 1.0f,                                   22,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          causticsWaterY,                0.0f,                                   22,  1,  1,  SCRIPT_FLOAT(CausticsWaterY, 0.0f))                                      \
    X(float,          _causticsPad0,                 0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _causticsPad1,                 0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _causticsPad2,                 0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(uint32_t,       fogShaftsEnabled,              0u,                                     23,  1,  1,  SCRIPT_SWITCH(FogShafts, false))                                         \
    X(float,          fogShaftsIntensity,            0.3f,                                   23,  1,  1,  SCRIPT_FLOAT(FogShaftsIntensity, 0.3f))                                  \
    X(float,          fogShaftsDensity,              0.05f,                                  23,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          fogShaftsDecay,                0.95f,                                  23,  1,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       fogShaftsSamples,              16u,                                    23,  1,  1,  NO_SCRIPT)                                                               \
    X(float,          fogShaftsMaxDistance,          50.0f,                                  23,  1,  1,  SCRIPT_FLOAT(FogShaftsMaxDistance, 50.0f))                               \
    X(float,          _fogShaftsPad0,                0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    X(float,          _fogShaftsPad1,                0.0f,                                   -1,  0,  0,  NO_SCRIPT)                                                               \
    /* Past the end of the shader's block: render-settings values the pass reads on the CPU side. */                                                                               \
    X(uint32_t,       aaComparisonEnabled,           0u,                                     -1,  0,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       aaComparisonModeLeft,          0u,                                     -1,  0,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       aaComparisonModeRight,         1u,                                     -1,  0,  1,  NO_SCRIPT)                                                               \
    X(float,          aaComparisonDivider,           0.5f,                                   -1,  0,  1,  NO_SCRIPT) /* screen fraction of the split line */                       \
    X(float,          taaSharpness,                  0.1f,                                   -1,  0,  1,  NO_SCRIPT)                                                               \
    X(float,          taaJitterScale,                1.0f,                                   -1,  0,  1,  NO_SCRIPT)                                                               \
    X(float,          taaFeedbackMin,                0.88f,                                  -1,  0,  1,  NO_SCRIPT)                                                               \
    X(float,          taaFeedbackMax,                0.97f,                                  -1,  0,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       upscalerType,                  0u,                                     -1,  0,  1,  NO_SCRIPT)                                                               \
    X(uint32_t,       upscalerQuality,               2u,                                     -1,  0,  1,  NO_SCRIPT)                                                               \
    X(float,          upscalerSharpness,             0.0f,                                   -1,  0,  1,  NO_SCRIPT)
// clang-format on

// ORVEK_PP_WHEN_##flag(tokens): the tokens when a row's 0/1 column is 1.
#define ORVEK_PP_WHEN_0(...)
// Keeps its tokens, where the 0 variant drops them, so the choice is made in the preprocessor and
// a dropped row leaves no code behind. Inside an X definition, ORVEK_PP_WHEN_##stored(...) becomes
// this macro for exposure, whose stored column is 1, and the empty one for hdrOutputMode, whose
// column is 0. The pasted column has to be a bare 0 or 1: any other value forms a macro name that
// is not defined here, and the group column's -1 cannot be pasted at all. Being variadic, it
// passes tokens containing top-level commas through whole, such as a call's arguments or a braced
// initializer.
#define ORVEK_PP_WHEN_1(...) __VA_ARGS__
