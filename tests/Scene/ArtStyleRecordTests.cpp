/*
 * Checks how out of range, short and wrongly typed values in the art style record are read, by
 * running a table of cases through the shared runner.
 */
#include <gtest/gtest.h>

#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

TEST(ArtStyleRecordTest, MalformedValuesReadOrFailTheLoad)
{
    // The style is checked before it is narrowed: 256 gives the fallback 8, not 0. Other byte
    // fields wrap instead, so 300 becomes 300 - 256 = 44 and -1 becomes 255, while the 32-bit
    // stipple mask turns -1 into 4294967295. A record that is no object, such as 7, leaves the
    // defaults.
    Testing::RunRecordCases({
        Reads("artStyle", R"({"style": 12})", "/style", 8),
        Reads("artStyle", R"({"style": -1})", "/style", 8),
        Reads("artStyle", R"({"style": 256})", "/style", 8),
        Reads("artStyle", R"({"style": 7.6})", "/style", 7),
        Reads("artStyle", R"({"retro_snapResolution": 300})", "/retro_snapResolution", 44),
        Reads("artStyle", R"({"retro_snapResolution": 255})", "/retro_snapResolution", 255),
        Reads("artStyle", R"({"cel_shadowMode": -1})", "/cel_shadowMode", 255),
        Reads("artStyle", R"({"npr_stipplePatternMask": -1})", "/npr_stipplePatternMask", 4294967295u),
        Reads("artStyle", R"({"cel_outlineColor": [1, 1]})", "/cel_outlineColor", {0.0, 0.0, 0.0}),
        Reads("artStyle", R"({"cel_rimStrength": 2, "retro_flatShading": 0})", "/style", 0),
        Keeps("artStyle", R"({"style": 3})", "", 51), // every key, whatever the style
        Reads("artStyle", R"(7)", "/cel_lightRampMode", 4),
        Fails("artStyle", R"({"style": "cel"})", "type must be number, but is string"),
        Fails("artStyle", R"({"matExpr_sssColor": [1, "0", 0]})", "type must be number, but is string"),
    });
}

} // namespace
} // namespace Orvek::Scene
