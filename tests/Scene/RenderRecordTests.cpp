/*
 * Tests the JSON form of lights, cameras, billboards, reflection probes and post-process volumes.
 * Most tests call the read and write functions directly and look at fallbacks, bounds, number
 * types and keys that are left out. One test checks the post-process keys one at a time against
 * the list of stored names, so that a renamed, lost or shared key is noticed. The last one goes
 * through the record table and a world, the way a record is found by its key.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "ECS/World.h"
#include "Scene/SceneRecordTable.h"
#include "Scene/SceneRecordsRender.h"

namespace Orvek::Scene {
namespace {

TEST(RenderRecordTest, EmptyLightIsAPointLightWithoutShadows)
{
    const ECS::LightComponent light = DeserializeLightComponent(Json::object());
    EXPECT_EQ(light.type, 1);
    EXPECT_FLOAT_EQ(light.range, 10.0f);
    EXPECT_FLOAT_EQ(light.outerConeAngle, 17.5f);
    EXPECT_FALSE(light.castShadows);

    // Type 3 is outside the accepted range and falls back to 1, the same value as an absent key.
    // The fraction 0.5 is cut to 0, which is a valid type and therefore stays.
    EXPECT_EQ(DeserializeLightComponent(Json{{"type", 3}}).type, 1);
    EXPECT_EQ(DeserializeLightComponent(Json{{"type", 0.5}}).type, 0);
    // An empty array is not treated like an empty object: looking up a key with a default raises
    // on anything that is not an object.
    EXPECT_THROW(DeserializeLightComponent(Json::array()), nlohmann::json::type_error);
}

TEST(RenderRecordTest, CameraKeysAndTheirOddities)
{
    const ECS::CameraComponent camera = DeserializeCameraComponent(Json::object());
    EXPECT_TRUE(camera.isActive);
    EXPECT_TRUE(camera.enablePostProcessing);
    // The key is left out while the flag is true, which works because the reader takes an absent
    // key as true. Changing that default on one side alone would flip the flag on a round trip.
    EXPECT_FALSE(SerializeCameraComponent(camera).contains("enablePostProcessing"));

    // This flag accepts a number as a boolean, unlike enablePostProcessing below, which insists on
    // a real JSON boolean.
    EXPECT_FALSE(DeserializeCameraComponent(Json{{"isActive", 0}}).isActive);
    // The value -1 wraps to 4294967295, so all 32 bits of the mask are set.
    EXPECT_EQ(DeserializeCameraComponent(Json{{"cullingMask", -1}}).cullingMask, 4294967295u);
    try {
        DeserializeCameraComponent(Json{{"enablePostProcessing", 0}});
        FAIL() << "a number is no boolean here";
    } catch (const nlohmann::json::type_error& error) {
        // In nlohmann::json, 302 is the id of the error for a value of the wrong type.
        EXPECT_EQ(error.id, 302);
    }
    ECS::CameraComponent off;
    off.enablePostProcessing = false;
    EXPECT_EQ(SerializeCameraComponent(off)["enablePostProcessing"], Json(false));
    // The mask has to be written as an unsigned number, otherwise one with its top bit set could
    // come out negative.
    EXPECT_TRUE(SerializeCameraComponent(off)["cullingMask"].is_number_unsigned());
}

TEST(RenderRecordTest, BillboardAndProbeWriteTheirSpecialForms)
{
    const Json billboard = SerializeBillboardComponent(ECS::BillboardComponent{});
    // The flag is stored as a floating-point number, not as true or false, and the reader must
    // turn that number back into a boolean.
    EXPECT_TRUE(billboard["lockY"].is_number_float());
    EXPECT_TRUE(DeserializeBillboardComponent(billboard).lockY);

    ECS::ReflectionProbeComponent probe;
    probe.intensity = 0.1234567f;
    // The same number goes into both fields, so the checks below show the difference: the
    // intensity keeps the exact float, while the box corner is rounded before it is written.
    probe.boxMin = {0.1234567f, 0.0f, 0.0f};
    const Json written = SerializeReflectionProbeComponent(probe);
    EXPECT_EQ(written["intensity"].get<double>(), static_cast<double>(0.1234567f)) << "written unrounded";
    EXPECT_NE(written["boxMin"][0].get<double>(), static_cast<double>(0.1234567f)) << "rounded first";
    EXPECT_FALSE(written.contains("cubemapIndex"));
    // Two numbers are too few for a vector, so the whole vector reads as zero and the 1 given for
    // x is not used.
    const ECS::ReflectionProbeComponent shortBox = DeserializeReflectionProbeComponent(Json{{"boxMin", {1, 2}}});
    EXPECT_FLOAT_EQ(shortBox.boxMin.x, 0.0f);
}

TEST(RenderRecordTest, VolumeSettingsBlockAbsentKeysAndBounds)
{
    const ECS::PostProcessVolumeComponent plain = DeserializePostProcessVolumeComponent(Json::object());
    EXPECT_EQ(plain.settings.bloomEnabled, 1u);
    EXPECT_EQ(plain.settings.fxaaEnabled, 1u);

    // A settings block that is present but empty differs from one that is absent. Without the
    // block the component keeps its own defaults, with bloom and FXAA on. With an empty block each
    // key takes its reading fallback, which is off for both.
    const ECS::PostProcessVolumeComponent empty =
        DeserializePostProcessVolumeComponent(Json{{"settings", Json::object()}});
    EXPECT_EQ(empty.settings.bloomEnabled, 0u);
    EXPECT_EQ(empty.settings.fxaaEnabled, 0u);
    EXPECT_EQ(empty.settings.usePointFiltering, 0u);
    EXPECT_EQ(empty.settings.toneMappingMode, 3u);
    for (const ECS::PostProcessVolumeComponent* volume : {&plain, &empty}) {
        EXPECT_EQ(volume->settings.fxaaReduceMin, 0.0078125f) << "1/128, exactly";
    }

    struct Case {
        Json value;
        uint32_t toneMapping;
    };
    // Zero falls back to mode 3 and anything above 5 is held at 5. The value -1 also ends at 5,
    // because it wraps to 4294967295 before the upper bound applies.
    for (const Case& c : {Case{0, 3}, Case{5, 5}, Case{6, 5}, Case{4294967295u, 5}, Case{-1, 5}}) {
        EXPECT_EQ(DeserializePostProcessSettings(Json{{"toneMappingMode", c.value}}).toneMappingMode, c.toneMapping)
            << c.value;
    }
    // A depth of zero is replaced by 8, while a small depth such as 4 is kept.
    EXPECT_EQ(DeserializePostProcessSettings(Json{{"colorBitDepth", 0}}).colorBitDepth, 8u);
    EXPECT_EQ(DeserializePostProcessSettings(Json{{"colorBitDepth", 4}}).colorBitDepth, 4u);
    EXPECT_EQ(DeserializePostProcessSettings(Json{{"bloomEnabled", true}}).bloomEnabled, 1u);
    // An unknown shape falls back to 0 and is not held at the highest valid one, unlike the tone
    // mapping mode above.
    EXPECT_EQ(DeserializePostProcessVolumeComponent(Json{{"shape", 2}}).shape, 0u);

    const Json written = SerializePostProcessVolumeComponent(plain);
    // The count pins the stored format, so adding or removing a written setting must be matched
    // here and in kStoredKeys. The aaMode field exists in the settings but is not part of this
    // block.
    EXPECT_EQ(written["settings"].size(), 109u);
    EXPECT_EQ(written["settings"]["bloomEnabled"], Json(1u));
    EXPECT_FALSE(written["settings"].contains("aaMode"));
    EXPECT_EQ(DeserializePostProcessVolumeComponent(Json{{"overrideMask", -1}}).overrideMask, 4294967295u);
}

// The keys of a stored block, as games have them on disk.
// clang-format off
const char* const kStoredKeys[] = {
    "toneMappingMode", "exposure", "gamma", "whitePoint", "bloomEnabled", "bloomThreshold", "bloomIntensity",
    "bloomRadius", "vignetteEnabled", "vignetteIntensity", "vignetteSmoothness", "chromaticAberrationEnabled",
    "chromaticAberrationIntensity", "colorFilter", "saturation", "contrast", "brightness", "colorblindMode",
    "colorblindStrength", "filmGrainEnabled", "filmGrainIntensity", "fxaaEnabled", "fxaaSpanMax", "fxaaReduceMin",
    "fxaaReduceMul", "ditherEnabled", "ditherPattern", "ditherStrength", "colorQuantEnabled", "colorBitDepth",
    "resDownscaleEnabled", "internalWidth", "internalHeight", "usePointFiltering", "crtEnabled", "scanlineIntensity",
    "scanlineWidth", "crtCurvature", "lutEnabled", "lutStrength", "lutSize", "crtPhosphorEnabled", "crtMaskType",
    "crtMaskPitch", "crtBloomRadius", "crtBloomStrength", "vhsEnabled", "vhsTrackingIntensity", "vhsTrackingSpeed",
    "vhsWobbleIntensity", "vhsWobbleSpeed", "vhsColorBleed", "vhsNoiseIntensity", "vhsBlueShift", "vhsScreenTear",
    "vhsInterlacing", "paletteEnabled", "paletteColors", "dofEnabled", "dofFocalDistance", "dofFocalRange",
    "dofNearBlurStrength", "dofFarBlurStrength", "dofBokehSize", "dofApertureShape", "dofDebugCoC",
    "tiltShiftEnabled", "tiltShiftFocusY", "tiltShiftBandWidth", "tiltShiftBlurAmount", "celOutlineEnabled",
    "celOutlineThickness", "celOutlineThreshold", "celOutlineColor", "celOutlineCurvatureWeight", "stippleEnabled",
    "stipplePatternMask", "stippleColorMode", "stippleScale", "stippleDensity", "stippleStrength", "stippleFgColor",
    "stippleBgColor", "godRaysEnabled", "godRaysIntensity", "godRaysDecay", "godRaysDensity", "godRaysSamples",
    "godRaysWeight", "ssaoEnabled", "ssaoRadius", "ssaoIntensity", "ssaoBias", "ssaoSamples",
    "contactShadowsEnabled", "contactShadowsLength", "contactShadowsSteps", "contactShadowsIntensity",
    "causticsEnabled", "causticsIntensity", "causticsScale", "causticsSpeed", "causticsWaterY", "fogShaftsEnabled",
    "fogShaftsIntensity", "fogShaftsDensity", "fogShaftsDecay", "fogShaftsSamples", "fogShaftsMaxDistance",
};
// clang-format on

TEST(RenderRecordTest, EveryStoredKeyReadsAndWritesItsOwnField)
{
    // Reading an empty object and writing the result yields every key with its fallback. This
    // serves as the baseline for the comparisons and also tells which kind of value a key takes.
    const Json defaults = SerializePostProcessSettings(DeserializePostProcessSettings(Json::object()));
    std::set<std::string> written;
    for (const auto& [key, value] : defaults.items()) {
        written.insert(key);
    }
    // Comparing whole sets catches both a key that is no longer written and a new one missing from
    // the list, whatever their order.
    EXPECT_EQ(written, std::set<std::string>(std::begin(kStoredKeys), std::end(kStoredKeys)));

    for (const char* key : kStoredKeys) {
        // The key is added to the failure message, because one expectation serves the whole loop.
        SCOPED_TRACE(key);
        // A value no field holds by default, of the key's own kind; 2 is in range for every mode.
        const Json& plain = defaults[key];
        // The fractions are exact in binary and have few decimals, so rounding on write leaves
        // them as they are. The three array entries differ, so swapped components would show up as
        // well.
        const Json value = plain.is_array()             ? Json{0.25, 0.5, 0.75}
                           : plain.is_number_unsigned() ? Json(2u)
                                                        : Json(0.375);
        Json expected = defaults;
        expected[key] = value;
        // Only this key changes: the key reaches its field and no other key shares it.
        EXPECT_EQ(SerializePostProcessSettings(DeserializePostProcessSettings(Json{{key, value}})), expected);
    }
}

TEST(RenderRecordTest, RecordsAreRegisteredAndRoundTripThroughTheWorld)
{
    const SceneRecordTable& table = SceneRecordTable::Get();
    for (const char* key : {"light", "camera", "billboard", "reflectionProbe", "postProcessVolume"}) {
        const SceneRecord* record = table.Find(key);
        // The loop must stop here on a missing record, since the pointer is used right below.
        ASSERT_NE(record, nullptr) << key;
        ECS::World world;
        const ECS::Entity entity = world.CreateEntity();
        RecordReadContext context{world, entity, nullptr};
        // Reading even an empty object has to put the component on the entity, because the write
        // that follows reports true only if it found something to write.
        record->read(context, Json::object());
        Json out;
        EXPECT_TRUE(record->write(world, entity, RecordWriteOptions{}, out)) << key;
        EXPECT_TRUE(out.is_object()) << key;
    }
}

} // namespace
} // namespace Orvek::Scene
