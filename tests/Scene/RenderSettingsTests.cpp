/*
 * Tests how RenderSettings are read from JSON and written back. The cases cover defaults, number
 * conversions and limits, the types that raise an error, and the rounding of written floats. Flags
 * are lenient and turn unsuitable values into false, while numeric keys raise on them.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "Scene/RenderSettings.h"

namespace {

using nlohmann::json;
using Orvek::Math::Vector3;
using Orvek::Scene::RenderSettings;

RenderSettings ReadSettings(const char* text) { return RenderSettings::FromJson(json::parse(text)); }

TEST(RenderSettings, NonObjectsGiveTheDefaults)
{
    for (const char* text : {"{}", "null", "[1, 2]", "7"}) {
        EXPECT_EQ(ReadSettings(text), RenderSettings()) << text;
    }
}

TEST(RenderSettings, DefaultsWriteAllFieldsAndReadBack)
{
    const json written = RenderSettings().ToJson();
    // The count pins the written format, so a setting added to the output must be counted here
    // too.
    EXPECT_EQ(written.size(), 244u);
    EXPECT_EQ(written.at("celDiffuseBands").dump(), "3.0");
    EXPECT_EQ(written.at("stipplePatternMask"), 1u);
    EXPECT_EQ(written.at("surfelCacheMaxSurfels"), 65536u);
    EXPECT_FALSE(written.contains("stipplePattern"));
    EXPECT_EQ(written.at("fogColor").size(), 3u);
    // Reading back gives the written values: the defaults up to the six-decimal rounding.
    const RenderSettings reread = RenderSettings::FromJson(written);
    // The JSON forms are compared, not the structs, because rounding changes some defaults:
    // fxaaReduceMin comes back as 0.007813.
    EXPECT_EQ(reread.ToJson(), written);
    EXPECT_FLOAT_EQ(reread.fxaaReduceMin, 0.007813f);
    EXPECT_EQ(reread.shadowResolution, 2048u);
}

TEST(RenderSettings, ConversionsAndLimits)
{
    struct Case {
        const char* text;
        uint32_t cascade;
    };
    // Zero selects the default 2, and 9 is held at the maximum 8. The value -1 also gives 8, as it
    // becomes a huge unsigned number first, and 3.9 is cut to 3.
    for (const Case& c : {Case{R"({"cascadeFarUpdateInterval": 0})", 2}, Case{R"({"cascadeFarUpdateInterval": 5})", 5},
                          Case{R"({"cascadeFarUpdateInterval": 9})", 8}, Case{R"({"cascadeFarUpdateInterval": -1})", 8},
                          Case{R"({"cascadeFarUpdateInterval": 3.9})", 3}}) {
        EXPECT_EQ(ReadSettings(c.text).cascadeFarUpdateInterval, c.cascade) << c.text;
    }
    // The older key holds a pattern index, which becomes one bit of the mask: index 3 gives 8. The
    // index wraps at 32, so 33 acts as 1 and gives 2. When both keys are present the index wins
    // over the mask, so 12 is replaced by 1.
    EXPECT_EQ(ReadSettings(R"({"stipplePattern": 3})").stipplePatternMask, 8u);
    EXPECT_EQ(ReadSettings(R"({"stipplePattern": 33})").stipplePatternMask, 2u);
    EXPECT_EQ(ReadSettings(R"({"stipplePatternMask": 12, "stipplePattern": 0})").stipplePatternMask, 1u);
    EXPECT_EQ(ReadSettings(R"({"shadowResolution": true})").shadowResolution, 1u);
    EXPECT_EQ(ReadSettings(R"({"shadowResolution": 1500.7})").shadowResolution, 1500u);
    EXPECT_FALSE(ReadSettings(R"({"bloomEnabled": "yes"})").bloomEnabled);
    EXPECT_FALSE(ReadSettings(R"({"bloomEnabled": null})").bloomEnabled);
    EXPECT_FALSE(ReadSettings(R"({"bloomEnabled": 0.0})").bloomEnabled);
    EXPECT_TRUE(ReadSettings(R"({"bloomEnabled": -2})").bloomEnabled);
    // A color with fewer than three numbers keeps the default, and entries after the third are
    // ignored.
    EXPECT_EQ(ReadSettings(R"({"fogColor": [0.2, 0.3]})").fogColor, (Vector3{0.5f, 0.5f, 0.6f}));
    EXPECT_EQ(ReadSettings(R"({"fogColor": [1, 2, 3, 4]})").fogColor, (Vector3{1, 2, 3}));
    EXPECT_EQ(ReadSettings(R"({"ambientIntensity": false})").ambientIntensity, 0.0f);
    // A value beyond the float range becomes the largest finite float, so no infinity gets into
    // the settings.
    EXPECT_EQ(ReadSettings(R"({"exposure": 1e300})").exposure, 3.4028234663852886e38f) << "huge numbers stay finite";
}

TEST(RenderSettings, NumericKeysOfTheWrongTypeRaise)
{
    // A numeric key raises on a string, a null or an array, and one bad entry inside a color is
    // enough.
    for (const char* text : {R"({"shadowResolution": "2048"})", R"({"fogColor": [1, "x", 3]})", R"({"exposure": null})",
                             R"({"gamma": [1]})"}) {
        EXPECT_THROW(ReadSettings(text), json::type_error) << text;
    }
}

TEST(RenderSettings, OnlyCelDiffuseBandsIsWrittenUnrounded)
{
    RenderSettings settings;
    // Both fields get the same number, so the written texts differ by the rounding alone. The
    // first is the exact float widened to double. The second is rounded to 2.123457, stored as a
    // float again and then widened.
    settings.celDiffuseBands = 2.1234567f;
    settings.celSpecularCutoff = 2.1234567f;
    const json written = settings.ToJson();
    EXPECT_EQ(written.at("celDiffuseBands").dump(), "2.1234567165374756");
    EXPECT_EQ(written.at("celSpecularCutoff").dump(), "2.1234569549560547");
}

} // namespace
