/*
 * Runs one table of water, fluid and interactor records through the shared case runner, with
 * values that are too large, too small, too short or of the wrong type. The rows show that similar
 * mistakes do not end alike: some values are clamped, some fall back to a default, and some fail
 * the load.
 */
#include <gtest/gtest.h>

#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Reads;

// Short vectors differ by record: water3D turns a one-number waveDirection into zeros, while
// interactiveWater keeps its default colour when given two numbers and takes the first three of
// four. Flags vary too: applyBuoyancy given as text does not fail the load, and enableShore is
// expected back as a number but enableFoam as a boolean.
TEST(WaterRecordTest, MalformedValuesReadOrFailTheLoad)
{
    // tileSize has a floor of 0.5, which also catches -1e40. gridSize tops out at 512, and -5 ends
    // there too. boundaryMode 258 would be 2 if cut to a byte, a valid mode, but reads as 0, so
    // the range is checked first. solverIterations 4294967296 is 2^32, whose low 32 bits are 0.
    Testing::RunRecordCases({
        Reads("water3D", R"({"tileSize": 0.1})", "/tileSize", 0.5),
        Reads("water3D", R"({"tileSize": 0.5})", "/tileSize", 0.5),
        Reads("water3D", R"({"tileSize": 3})", "/tileSize", 3.0),
        Reads("water3D", R"({"tileSize": -1e40})", "/tileSize", 0.5),
        Reads("water3D", R"({"style": 5})", "/style", 2),
        Reads("water3D", R"({"style": -1})", "/style", 2),
        Reads("water3D", R"({"style": 0})", "/style", 0),
        Reads("water3D", R"({"waveDirection": [1]})", "/waveDirection", {0.0, 0.0}),
        Reads("water3D", R"({"enableFoam": 1})", "/enableFoam", true),
        Fails("water3D", R"({"width": "wide"})", "type must be number, but is string"),
        Reads("waterVolume", R"({"waterType": 4})", "/waterType", 0),
        Reads("waterVolume", R"({"waterType": 3})", "/waterType", 3),
        Reads("waterVolume", R"({"priority": -3})", "/priority", -3),
        Reads("waterVolume", R"({"priority": 2.9})", "/priority", 2),
        Reads("waterVolume", R"({"enableShore": false})", "/enableShore", 0.0),
        Reads("interactiveWater", R"({"shallowColor": [1, 0]})", "/shallowColor", {0.2, 0.6, 0.9}),
        Reads("interactiveWater", R"({"deepColor": [1, 0, 0, 5]})", "/deepColor", {1.0, 0.0, 0.0}),
        Reads("interactiveWater", R"({"foamColor": "white"})", "/foamColor", {0.9, 0.95, 1.0}),
        Reads("interactiveWater", R"({"boundaryMode": 2})", "/boundaryMode", 2),
        Reads("interactiveWater", R"({"boundaryMode": 3})", "/boundaryMode", 0),
        Reads("interactiveWater", R"({"boundaryMode": -1})", "/boundaryMode", 0),
        Reads("interactiveWater", R"({"boundaryMode": 258})", "/boundaryMode", 0),
        Reads("interactiveWater", R"({"gridResolution": 1000})", "/gridResolution", 1000),
        Reads("interactiveWater", R"({"waterDrag": true})", "/waterDrag", 1.0),
        Fails("interactiveWater", R"({"shallowColor": [1, 0, "x"]})", "type must be number, but is string"),
        Reads("waterInteractor", R"({"generateWake": 0, "applyBuoyancy": "yes"})", "/generateWake", false),
        Reads("fluidVolume", R"({"gridSize": 600})", "/gridSize", 512),
        Reads("fluidVolume", R"({"gridSize": -5})", "/gridSize", 512),
        Reads("fluidVolume", R"({"gridSize": 8.5})", "/gridSize", 8),
        Reads("fluidVolume", R"({"dimension": 2})", "/dimension", 0),
        Reads("fluidVolume", R"({"dimension": 1})", "/dimension", 1),
        Reads("fluidVolume", R"({"fluidType": 5})", "/fluidType", 0),
        Reads("fluidVolume", R"({"fluidType": 4})", "/fluidType", 4),
        Reads("fluidVolume", R"({"renderEnabled": false})", "/renderEnabled", 0.0),
        Reads("fluidVolume", R"({"solverIterations": 4294967296})", "/solverIterations", 0),
        Fails("fluidVolume", R"({"halfExtents": [1, "2", 3]})", "type must be number, but is string"),
    });
}

} // namespace
} // namespace Orvek::Scene
