/*
 * Checks how a scene's render settings reach their two destinations: the post-processing block and
 * the render system's own settings. ApplySceneRenderSettings accepts a null for either
 * destination, so each half is exercised alone. The block is checked field by field from one macro
 * list, which first fills the scene settings with distinct values and then compares what arrived.
 * The render system is built without a renderer, so the tests read which rebuilds a change leaves
 * pending rather than any drawn result.
 */
#include <gtest/gtest.h>

#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Systems/RenderSystem.h"
#include "ECS/Systems/SceneRenderSettings.h"
#include "ECS/World.h"
#include "Scene/RenderSettings.h"
#include "Support/LogCapture.h"

namespace Orvek::ECS {
namespace {

TEST(SceneRenderSettingsTest, PostProcessingHalfCopiesByNameAndDerivesFxaa)
{
    // fxaaEnabled has no scene value to copy here: it is worked out from aaMode, while the other
    // three checks are plain copies, with the switch turned from a bool into 0 or 1.
    Scene::RenderSettings settings;
    settings.aaMode = 1;
    settings.bloomEnabled = false;
    settings.colorFilter = {0.5f, 0.25f, 1.0f};
    settings.crtTVL = 300.0f;
    PostProcessSettings block;
    ApplySceneRenderSettings(settings, nullptr, &block);
    EXPECT_EQ(block.fxaaEnabled, 1u);
    EXPECT_EQ(block.bloomEnabled, 0u);
    EXPECT_FLOAT_EQ(block.colorFilter.y, 0.25f);
    EXPECT_FLOAT_EQ(block.crtTVL, 300.0f);

    // The same block is used again, so fxaaEnabled still holds 1 from the first call and the
    // second has to clear it, not merely leave it unset.
    settings.aaMode = 2;
    ApplySceneRenderSettings(settings, nullptr, &block);
    EXPECT_EQ(block.fxaaEnabled, 0u) << "only mode 1 is FXAA";
    EXPECT_EQ(block.aaMode, 2u);
}

// Every setting that lands in the post-processing block under its own name. Kept here apart from the code's list,
// so a name lost there fails.
// clang-format off
#define POST_PROCESS_SETTINGS(X) \
    X(toneMappingMode) X(exposure) X(gamma) X(whitePoint) X(bloomEnabled) X(bloomThreshold) X(bloomIntensity) \
    X(bloomRadius) X(vignetteEnabled) X(vignetteIntensity) X(vignetteSmoothness) X(chromaticAberrationEnabled) \
    X(chromaticAberrationIntensity) X(colorFilter) X(saturation) X(contrast) X(brightness) X(filmGrainEnabled) \
    X(filmGrainIntensity) \
    X(aaMode) X(aaComparisonEnabled) X(aaComparisonModeLeft) X(aaComparisonModeRight) X(aaComparisonDivider) \
    X(fxaaSpanMax) X(fxaaReduceMin) X(fxaaReduceMul) X(taaSharpness) X(taaJitterScale) X(taaFeedbackMin) \
    X(taaFeedbackMax) X(upscalerType) X(upscalerQuality) X(upscalerSharpness) \
    X(ditherEnabled) X(ditherPattern) X(ditherStrength) X(colorQuantEnabled) X(colorBitDepth) \
    X(resDownscaleEnabled) X(internalWidth) X(internalHeight) X(usePointFiltering) X(crtEnabled) \
    X(scanlineIntensity) X(scanlineWidth) X(crtCurvature) X(lutEnabled) X(lutStrength) X(lutSize) \
    X(crtPhosphorEnabled) X(crtMaskType) X(crtMaskPitch) X(crtBloomRadius) X(crtBloomStrength) X(crtBloomSigma) \
    X(crtModelPreset) X(crtTVL) X(vhsEnabled) X(vhsTrackingIntensity) X(vhsTrackingSpeed) X(vhsWobbleIntensity) \
    X(vhsWobbleSpeed) X(vhsColorBleed) X(vhsNoiseIntensity) X(vhsBlueShift) X(vhsScreenTear) X(vhsTearOffset) \
    X(vhsInterlacing) X(paletteEnabled) X(paletteColors) \
    X(dofEnabled) X(dofFocalDistance) X(dofFocalRange) X(dofNearBlurStrength) X(dofFarBlurStrength) \
    X(dofBokehSize) X(dofApertureShape) X(dofDebugCoC) X(tiltShiftEnabled) X(tiltShiftFocusY) \
    X(tiltShiftBandWidth) X(tiltShiftBlurAmount) X(celOutlineEnabled) X(celOutlineThickness) \
    X(celOutlineThreshold) X(celOutlineCurvatureWeight) X(celOutlineColor) X(stippleEnabled) \
    X(stipplePatternMask) X(stippleColorMode) X(stippleScale) X(stippleDensity) X(stippleStrength) \
    X(stippleFgColor) X(stippleBgColor) \
    X(godRaysEnabled) X(godRaysIntensity) X(godRaysDecay) X(godRaysDensity) X(godRaysSamples) X(godRaysWeight) \
    X(ssaoEnabled) X(ssaoRadius) X(ssaoIntensity) X(ssaoBias) X(ssaoSamples) X(contactShadowsEnabled) \
    X(contactShadowsLength) X(contactShadowsSteps) X(contactShadowsIntensity) X(causticsEnabled) \
    X(causticsIntensity) X(causticsScale) X(causticsSpeed) X(causticsWaterY) X(fogShaftsEnabled) \
    X(fogShaftsIntensity) X(fogShaftsDensity) X(fogShaftsDecay) X(fogShaftsSamples) X(fogShaftsMaxDistance)
// clang-format on

/// A value of its own for setting n, unlike the block's default (a switch can only be the other way round).
void Distinct(bool& value, uint32_t blockDefault, int) { value = blockDefault == 0; }
// The non-const reference picks the overload by the setting's exact type, so a setting of an
// unsupported type, such as int, does not compile. Setting number 3 gets 1003 here and 1003.5 in
// the float overload.
void Distinct(uint32_t& value, uint32_t, int n) { value = 1000u + static_cast<uint32_t>(n); }
void Distinct(float& value, float, int n) { value = 1000.5f + static_cast<float>(n); }
void Distinct(Math::Vector3& value, const Math::Vector3&, int n)
{
    // A stride of 4 leaves room for three components: setting 2 gets 2008, 2009, 2010 and setting
    // 3 starts at 2012, so neither swapped components nor swapped settings can match.
    const float base = 2000.0f + 4.0f * static_cast<float>(n);
    value = {base, base + 1.0f, base + 2.0f};
}

// The overload follows the type of the sent value, as the block stores a switch as 1 or 0. The
// name goes into the message because all checks expand from a single macro line and would
// otherwise report the same place.
void ExpectArrived(uint32_t got, bool sent, const char* name) { EXPECT_EQ(got, sent ? 1u : 0u) << name; }
void ExpectArrived(uint32_t got, uint32_t sent, const char* name) { EXPECT_EQ(got, sent) << name; }
// Exact comparison is right for floats here: the value is copied, not computed.
void ExpectArrived(float got, float sent, const char* name) { EXPECT_EQ(got, sent) << name; }
void ExpectArrived(const Math::Vector3& got, const Math::Vector3& sent, const char* name)
{
    EXPECT_EQ(got.x, sent.x) << name;
    EXPECT_EQ(got.y, sent.y) << name;
    EXPECT_EQ(got.z, sent.z) << name;
}

TEST(SceneRenderSettingsTest, EveryPostProcessingSettingReachesItsOwnField)
{
    // Supplies the value each switch must differ from; a setting that is not copied leaves the
    // block at this default and fails.
    const PostProcessSettings defaults;
    Scene::RenderSettings settings;
    int n = 0;
// n goes up by one per list entry, so the numbers differ between settings. aaMode is entry 19 and
// becomes 1019, which is why FXAA must come out off below.
#define DISTINCT(name) Distinct(settings.name, defaults.name, n++);
    POST_PROCESS_SETTINGS(DISTINCT)
#undef DISTINCT
    PostProcessSettings block;
    // Set before the call, so that a write to either field would show in the last two checks.
    block.colorblindMode = 5;
    block.colorblindStrength = 0.25f;
    ApplySceneRenderSettings(settings, nullptr, &block);
#define ARRIVED(name) ExpectArrived(block.name, settings.name, #name);
    POST_PROCESS_SETTINGS(ARRIVED)
#undef ARRIVED
    EXPECT_EQ(block.fxaaEnabled, 0u) << "aaMode is not 1";
    EXPECT_EQ(block.colorblindMode, 5u) << "the colour-vision fields are the accessibility settings'";
    EXPECT_EQ(block.colorblindStrength, 0.25f);
}

TEST(SceneRenderSettingsTest, RenderSystemHalfSchedulesRebuildsAndClamps)
{
    World world;
    RenderSystem system(&world, nullptr);
    Scene::RenderSettings settings;
    settings.wireframe = true;
    // Above the accepted range: 50 is brought down to 8, while the distance of 250 passes through
    // unchanged.
    settings.cascadeFarUpdateInterval = 50;
    settings.shadowDistance = 250.0f;
    settings.upscalerType = 3; // without a renderer there is no context to initialise it on
    // Has to exist before the settings are applied, since the upscaler's failure is logged during
    // that call.
    Testing::LogCapture log;
    ApplySceneRenderSettings(settings, &system, nullptr);
    EXPECT_EQ(system.GetPendingRecreation(), PendingRecreation::Pipelines);
    EXPECT_TRUE(system.GetSettings().wireframe);
    EXPECT_EQ(system.GetSettings().cascadeFarUpdateInterval, 8u);
    EXPECT_FLOAT_EQ(system.GetSettings().shadowDistance, 250.0f);
    EXPECT_EQ(system.GetSettings().upscalerType, Renderer::UpscalerType::None);
    EXPECT_TRUE(log.Contains("Failed to initialize XeSS (Built-in) upscaler"));

    // A fresh system is needed because the first still has its pipeline rebuild pending. The
    // interval, distance and upscaler values stay in settings, so this also shows that they
    // schedule no such rebuild.
    RenderSystem unchanged(&world, nullptr);
    settings.wireframe = false;
    ApplySceneRenderSettings(settings, &unchanged, nullptr);
    EXPECT_EQ(unchanged.GetPendingRecreation(), PendingRecreation::None) << "an unchanged value schedules nothing";
}

TEST(SceneRenderSettingsTest, OnlyChangedFieldsScheduleTheirRebuilds)
{
    World world;
    RenderSystem system(&world, nullptr);
    // Starts from the system's own values, so the first apply changes nothing. The later steps
    // build on the same copy, each adding one change to those already applied.
    RenderSystemSettings settings = system.GetSettings();
    system.ApplySettings(settings);
    EXPECT_EQ(system.GetPendingRecreation(), PendingRecreation::None);
    EXPECT_FALSE(system.IsMsaaChangePending());
    EXPECT_FALSE(system.ShadowSettingsChanged());

    // Temporal keeps one sample: no new main pass.
    settings.aaMode = AntiAliasingMode::Temporal;
    system.ApplySettings(settings);
    EXPECT_FALSE(system.IsMsaaChangePending());
    settings.aaMode = AntiAliasingMode::Msaa4x;
    system.ApplySettings(settings);
    EXPECT_TRUE(system.IsMsaaChangePending());

    settings.shadowsEnabled = false;
    system.ApplySettings(settings);
    EXPECT_TRUE(system.ShadowSettingsChanged());
    EXPECT_EQ(system.GetPendingRecreation(), PendingRecreation::None) << "the shadow switch needs no pipelines";

    // Comes last because a pending pipeline rebuild would break the checks for None above, which
    // hold even with the MSAA change pending.
    settings.backfaceCulling = true;
    system.ApplySettings(settings);
    EXPECT_EQ(system.GetPendingRecreation(), PendingRecreation::Pipelines);
}

TEST(SceneRenderSettingsTest, FieldsTheSceneDoesNotNameKeepTheirValues)
{
    // unlitLighting stands for the fields a scene has no say in: it must come through from base,
    // while ambientIntensity beside it is replaced.
    RenderSystemSettings base;
    base.lighting.unlitLighting = true;
    Scene::RenderSettings scene;
    scene.ambientIntensity = 0.25f;
    // The scene stores the mode as a number, and 5 has to come out as the 4x MSAA enumerator.
    scene.aaMode = 5;
    const RenderSystemSettings out = RenderSystemSettingsFrom(scene, base);
    EXPECT_TRUE(out.lighting.unlitLighting);
    EXPECT_FLOAT_EQ(out.lighting.ambientIntensity, 0.25f);
    EXPECT_EQ(out.aaMode, AntiAliasingMode::Msaa4x);
}

} // namespace
} // namespace Orvek::ECS
