/*
 * Checks malformed values in the weather, temperature, noise field, elemental and flower records,
 * using one table of cases for the shared runner.
 */
#include <gtest/gtest.h>

#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Reads;

TEST(ClimateRecordTest, MalformedValuesReadOrFailTheLoad)
{
    // An unknown weatherType, 4, becomes 0, but an unknown falloff becomes 2. The falloff case of
    // 258 gives 2 whether it wraps (258 - 256) or falls back, so it cannot tell the two apart. The
    // unsigned 32-bit fields wrap: -1 is read as 4294967295 and -2 as 4294967294. An element needs
    // four numbers: two give all zeros, and a fifth is ignored. The flower counts are cut to whole
    // numbers yet written as floats, so 7.9 comes back as 7.0.
    Testing::RunRecordCases({
        Reads("weatherZone", R"({"weatherType": 4})", "/weatherType", 0),
        Reads("weatherZone", R"({"weatherType": 3})", "/weatherType", 3),
        Reads("weatherZone", R"({"windDirection": [1, 0]})", "/windDirection", {0.0, 0.0, 0.0}),
        Reads("weatherZone", R"({"lightningEnabled": false})", "/lightningEnabled", 0.0),
        Reads("weatherZone", R"({"priority": -1})", "/priority", -1),
        Fails("weatherZone", R"({"fogColor": [null, 0, 0]})", "type must be number, but is null"),
        Reads("temperatureZone", R"({"temperature": true})", "/temperature", 1.0),
        Reads("curlNoiseField", R"({"falloff": 3})", "/falloff", 2),
        Reads("curlNoiseField", R"({"falloff": -1})", "/falloff", 2),
        Reads("curlNoiseField", R"({"falloff": 258})", "/falloff", 2),
        Reads("curlNoiseField", R"({"falloff": 0})", "/falloff", 0),
        Reads("curlNoiseField", R"({"seed": -1})", "/seed", 4294967295u),
        Reads("curlNoiseField", R"({"debugArrowResolution": -2})", "/debugArrowResolution", 4294967294u),
        Reads("curlNoiseField", R"({"octaves": 0})", "/octaves", 0),
        Fails("curlNoiseField", R"({"octaves": "four"})", "type must be number, but is string"),
        Reads("elementalEmitter", R"({"element": [0, 1]})", "/element", {0.0, 0.0, 0.0, 0.0}),
        Reads("elementalEmitter", R"({"element": [0, 1, 0, 0, 9]})", "/element", {0.0, 1.0, 0.0, 0.0}),
        Reads("elementalEmitter", R"({"active": 0})", "/active", false),
        Reads("elementalSurface", R"({"flammability": 2})", "/flammability", 2.0),
        Reads("elementalVolume", R"({"elementBias": 3})", "/elementBias", {0.0, 0.0, 0.0, 0.0}),
        Fails("elementalVolume", R"({"elementBias": [0, 0, 0, "x"]})", "type must be number, but is string"),
        Reads("flowerStem", R"({"sapColor": [1, 1]})", "/sapColor", {0.0, 0.0, 0.0}),
        Fails("flowerStem", R"({"groundLevel": "low"})", "type must be number, but is string"),
        Reads("flowerParticleConfig", R"({"breakBurstCount": 7.9})", "/breakBurstCount", 7.0),
        Reads("flowerParticleConfig", R"({})", "/breakBurstUpKick", -1.0),
        Reads("flowerParticleConfig", R"({"splashCount": 1077})", "/splashCount", 1077.0),
    });
}

} // namespace
} // namespace Orvek::Scene
