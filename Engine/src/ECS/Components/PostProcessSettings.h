#pragma once

#include <cstddef>
#include <cstdint>

#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::ECS {

/// The post-processing parameters, laid out as the post-process shader's uniform block (std140: every
/// scalar 4 bytes, each Vector3 starts a 16-byte row and is followed by a 4-byte member). Flags are 0 or 1.
/// The pass uploads the record as it lies in memory, so members must not be moved or resized.
struct PostProcessSettings {
    uint32_t toneMappingMode = 3;
    float exposure = 1.0f;
    float gamma = 1.0f;
    float whitePoint = 4.0f;
    uint32_t bloomEnabled = 1;
    float bloomThreshold = 1.0f;
    float bloomIntensity = 0.5f;
    float bloomRadius = 0.005f;
    uint32_t vignetteEnabled = 0;
    float vignetteIntensity = 0.3f;
    float vignetteSmoothness = 0.5f;
    uint32_t hdrOutputMode = 0;
    uint32_t chromaticAberrationEnabled = 0;
    float chromaticAberrationIntensity = 0.005f;
    float _pad1 = 0.0f;
    float _pad2 = 0.0f;
    Math::Vector3 colorFilter{1.0f, 1.0f, 1.0f};
    float saturation = 1.0f;
    float contrast = 1.0f;
    float brightness = 0.0f;
    uint32_t colorblindMode = 0;
    float colorblindStrength = 1.0f;
    uint32_t filmGrainEnabled = 0;
    float filmGrainIntensity = 0.05f;
    float time = 0.0f; ///< seconds, set every frame
    float _pad5 = 0.0f;
    uint32_t fxaaEnabled = 1;
    float fxaaSpanMax = 8.0f;
    float fxaaReduceMin = 0.0078125f;
    float fxaaReduceMul = 0.125f;
    uint32_t screenWidth = 1920; ///< replaced by the real size when the pass starts
    uint32_t screenHeight = 1080;
    uint32_t aaMode = 1;
    float _pad7 = 0.0f;
    uint32_t ditherEnabled = 0;
    uint32_t ditherPattern = 0;
    float ditherStrength = 1.0f;
    float _retroPad0 = 0.0f;
    uint32_t colorQuantEnabled = 0;
    uint32_t colorBitDepth = 8;
    float _retroPad1 = 0.0f;
    float _retroPad2 = 0.0f;
    uint32_t resDownscaleEnabled = 0;
    uint32_t internalWidth = 320; ///< used only while downscaling is on
    uint32_t internalHeight = 240;
    uint32_t usePointFiltering = 1;
    uint32_t crtEnabled = 0;
    float scanlineIntensity = 0.3f;
    float scanlineWidth = 1.0f;
    float crtCurvature = 0.0f;
    uint32_t lutEnabled = 0;
    float lutStrength = 1.0f;
    uint32_t lutSize = 32;
    float _lutPad0 = 0.0f;
    uint32_t crtPhosphorEnabled = 0;
    uint32_t crtMaskType = 0;
    float crtMaskPitch = 1.0f;
    float crtBloomRadius = 1.5f;
    float crtBloomStrength = 0.3f;
    float crtBloomSigma = 0.8f;
    float crtModelPreset = 0.0f;
    float crtTVL = 400.0f;
    uint32_t vhsEnabled = 0;
    float vhsTrackingIntensity = 0.3f;
    float vhsTrackingSpeed = 1.0f;
    float vhsWobbleIntensity = 0.002f;
    float vhsWobbleSpeed = 2.0f;
    float vhsColorBleed = 0.003f;
    float vhsNoiseIntensity = 0.05f;
    float vhsBlueShift = 0.05f;
    uint32_t vhsScreenTear = 0;
    float vhsTearOffset = 0.0f;
    uint32_t vhsInterlacing = 0;
    float vhsTapeDropout = 0.0f;
    uint32_t filmGateWeaveEnabled = 0;
    float filmGateWeaveIntensity = 0.002f;
    float filmGateWeaveSpeed = 1.0f;
    uint32_t lightLeakEnabled = 0;
    float lightLeakIntensity = 0.15f;
    float lightLeakSpeed = 0.3f;
    uint32_t tamHatchingEnabled = 0;
    uint32_t watercolorEnabled = 0;
    uint32_t paletteEnabled = 0;
    uint32_t paletteColors = 16;
    uint32_t paletteMode = 0;
    uint32_t normalQuantizeSteps = 0;
    uint32_t dofEnabled = 0;
    float dofFocalDistance = 10.0f;
    float dofFocalRange = 5.0f;
    float dofNearBlurStrength = 1.0f;
    float dofFarBlurStrength = 1.0f;
    float dofBokehSize = 4.0f;
    uint32_t dofApertureShape = 0;
    uint32_t dofDebugCoC = 0;
    float cameraNearPlane = 0.1f; ///< set every frame from the active camera
    float cameraFarPlane = 100.0f;
    float _cameraPad0 = 0.0f;
    float _cameraPad1 = 0.0f;
    uint32_t tiltShiftEnabled = 0;
    float tiltShiftFocusY = 0.5f;
    float tiltShiftBandWidth = 0.3f;
    float tiltShiftBlurAmount = 3.0f;
    uint32_t celOutlineEnabled = 0;
    float celOutlineThickness = 1.0f;
    float celOutlineThreshold = 0.1f;
    float celOutlineNormalWeight = 0.0f;
    Math::Vector3 celOutlineColor{0.0f, 0.0f, 0.0f};
    float celOutlineDepthWeight = 1.0f;
    float celOutlineCurvatureWeight = 0.0f;
    uint32_t stippleEnabled = 0;
    uint32_t stipplePatternMask = 1;
    uint32_t stippleColorMode = 0;
    float stippleScale = 1.0f;
    float stippleDensity = 0.5f;
    float stippleStrength = 1.0f;
    float _stipplePad0 = 0.0f;
    Math::Vector3 stippleFgColor{0.0f, 0.0f, 0.0f};
    float _stipplePad2 = 0.0f;
    Math::Vector3 stippleBgColor{1.0f, 1.0f, 1.0f};
    float _stipplePad3 = 0.0f;
    // Rows of the inverse view-projection matrix, set every frame.
    Math::Vector4 invViewProj0{1.0f, 0.0f, 0.0f, 0.0f};
    Math::Vector4 invViewProj1{0.0f, 1.0f, 0.0f, 0.0f};
    Math::Vector4 invViewProj2{0.0f, 0.0f, 1.0f, 0.0f};
    Math::Vector4 invViewProj3{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Vector3 lightDirWorld{0.0f, -1.0f, 0.0f};
    float _ssPad0 = 0.0f;
    Math::Vector4 lightScreenPos{0.5f, 0.5f, 0.0f, 0.0f};
    uint32_t godRaysEnabled = 0;
    float godRaysIntensity = 0.5f;
    float godRaysDecay = 0.97f;
    float godRaysDensity = 1.0f;
    uint32_t godRaysSamples = 64;
    float godRaysWeight = 0.01f;
    float _godRaysPad0 = 0.0f;
    float _godRaysPad1 = 0.0f;
    uint32_t ssaoEnabled = 0;
    float ssaoRadius = 0.5f;
    float ssaoIntensity = 1.5f;
    float ssaoBias = 0.025f;
    uint32_t ssaoSamples = 16;
    float _ssaoPad0 = 0.0f;
    float _ssaoPad1 = 0.0f;
    float _ssaoPad2 = 0.0f;
    uint32_t contactShadowsEnabled = 0;
    float contactShadowsLength = 0.1f;
    uint32_t contactShadowsSteps = 16;
    float contactShadowsIntensity = 1.0f;
    uint32_t causticsEnabled = 0;
    float causticsIntensity = 0.3f;
    float causticsScale = 1.0f;
    float causticsSpeed = 1.0f;
    float causticsWaterY = 0.0f;
    float _causticsPad0 = 0.0f;
    float _causticsPad1 = 0.0f;
    float _causticsPad2 = 0.0f;
    uint32_t fogShaftsEnabled = 0;
    float fogShaftsIntensity = 0.3f;
    float fogShaftsDensity = 0.05f;
    float fogShaftsDecay = 0.95f;
    uint32_t fogShaftsSamples = 16;
    float fogShaftsMaxDistance = 50.0f;
    float _fogShaftsPad0 = 0.0f;
    float _fogShaftsPad1 = 0.0f;
    // Past the end of the shader's block: render-settings values the pass reads on the CPU side.
    uint32_t aaComparisonEnabled = 0;
    uint32_t aaComparisonModeLeft = 0;
    uint32_t aaComparisonModeRight = 1;
    float aaComparisonDivider = 0.5f; ///< screen fraction of the split line
    float taaSharpness = 0.1f;
    float taaJitterScale = 1.0f;
    float taaFeedbackMin = 0.88f;
    float taaFeedbackMax = 0.97f;
    uint32_t upscalerType = 0;
    uint32_t upscalerQuality = 2;
    float upscalerSharpness = 0.0f;
};

/// Size of the shader's uniform block: the part of the record the GPU reads.
inline constexpr size_t kPostProcessUniformBlockSize = 752;
/// Size of the pass's uniform buffer, which holds the whole record.
inline constexpr size_t kPostProcessUniformBufferSize = 800;

#define ORVEK_PP_OFFSET(member, offset) \
    static_assert(offsetof(PostProcessSettings, member) == (offset), #member " moved in the uniform block")
ORVEK_PP_OFFSET(toneMappingMode, 0);
ORVEK_PP_OFFSET(bloomEnabled, 16);
ORVEK_PP_OFFSET(vignetteEnabled, 32);
ORVEK_PP_OFFSET(hdrOutputMode, 44);
ORVEK_PP_OFFSET(chromaticAberrationEnabled, 48);
ORVEK_PP_OFFSET(colorFilter, 64);
ORVEK_PP_OFFSET(saturation, 76);
ORVEK_PP_OFFSET(contrast, 80);
ORVEK_PP_OFFSET(filmGrainEnabled, 96);
ORVEK_PP_OFFSET(time, 104);
ORVEK_PP_OFFSET(fxaaEnabled, 112);
ORVEK_PP_OFFSET(screenWidth, 128);
ORVEK_PP_OFFSET(aaMode, 136);
ORVEK_PP_OFFSET(ditherEnabled, 144);
ORVEK_PP_OFFSET(colorQuantEnabled, 160);
ORVEK_PP_OFFSET(resDownscaleEnabled, 176);
ORVEK_PP_OFFSET(usePointFiltering, 188);
ORVEK_PP_OFFSET(crtEnabled, 192);
ORVEK_PP_OFFSET(lutEnabled, 208);
ORVEK_PP_OFFSET(lutSize, 216);
ORVEK_PP_OFFSET(crtPhosphorEnabled, 224);
ORVEK_PP_OFFSET(crtBloomSigma, 244);
ORVEK_PP_OFFSET(crtTVL, 252);
ORVEK_PP_OFFSET(vhsEnabled, 256);
ORVEK_PP_OFFSET(vhsWobbleSpeed, 272);
ORVEK_PP_OFFSET(vhsScreenTear, 288);
ORVEK_PP_OFFSET(vhsTapeDropout, 300);
ORVEK_PP_OFFSET(filmGateWeaveEnabled, 304);
ORVEK_PP_OFFSET(lightLeakIntensity, 320);
ORVEK_PP_OFFSET(tamHatchingEnabled, 328);
ORVEK_PP_OFFSET(paletteEnabled, 336);
ORVEK_PP_OFFSET(normalQuantizeSteps, 348);
ORVEK_PP_OFFSET(dofEnabled, 352);
ORVEK_PP_OFFSET(dofFarBlurStrength, 368);
ORVEK_PP_OFFSET(dofDebugCoC, 380);
ORVEK_PP_OFFSET(cameraNearPlane, 384);
ORVEK_PP_OFFSET(tiltShiftEnabled, 400);
ORVEK_PP_OFFSET(celOutlineEnabled, 416);
ORVEK_PP_OFFSET(celOutlineColor, 432);
ORVEK_PP_OFFSET(celOutlineDepthWeight, 444);
ORVEK_PP_OFFSET(celOutlineCurvatureWeight, 448);
ORVEK_PP_OFFSET(stippleScale, 464);
ORVEK_PP_OFFSET(stippleFgColor, 480);
ORVEK_PP_OFFSET(stippleBgColor, 496);
ORVEK_PP_OFFSET(invViewProj0, 512);
ORVEK_PP_OFFSET(invViewProj3, 560);
ORVEK_PP_OFFSET(lightDirWorld, 576);
ORVEK_PP_OFFSET(lightScreenPos, 592);
ORVEK_PP_OFFSET(godRaysEnabled, 608);
ORVEK_PP_OFFSET(ssaoEnabled, 640);
ORVEK_PP_OFFSET(contactShadowsEnabled, 672);
ORVEK_PP_OFFSET(causticsEnabled, 688);
ORVEK_PP_OFFSET(causticsWaterY, 704);
ORVEK_PP_OFFSET(fogShaftsEnabled, 720);
ORVEK_PP_OFFSET(fogShaftsMaxDistance, 740);
ORVEK_PP_OFFSET(aaComparisonEnabled, kPostProcessUniformBlockSize);
ORVEK_PP_OFFSET(upscalerSharpness, 792);
#undef ORVEK_PP_OFFSET
static_assert(sizeof(PostProcessSettings) <= kPostProcessUniformBufferSize);

} // namespace Orvek::ECS
