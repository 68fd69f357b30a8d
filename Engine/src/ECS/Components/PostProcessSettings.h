#pragma once

#include <cstddef>
#include <cstdint>

#include "ECS/Components/PostProcessFields.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"

namespace Orvek::ECS {

/// The post-processing parameters, laid out as the post-process shader's uniform block (std140: every
/// scalar 4 bytes, each Vector3 starts a 16-byte row and is followed by a 4-byte member). Flags are 0 or 1.
/// The pass uploads the record as it lies in memory, so members must not be moved or resized. The members are
/// the rows of ORVEK_POST_PROCESS_FIELDS.
struct PostProcessSettings {
#define ORVEK_PP_DECLARE_FIELD(type, name, defaultValue, ...) type name = defaultValue;
    ORVEK_POST_PROCESS_FIELDS(ORVEK_PP_DECLARE_FIELD)
#undef ORVEK_PP_DECLARE_FIELD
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
