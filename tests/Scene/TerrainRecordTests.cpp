/*
 * Checks how the terrain, terrain2d, tree, grass, shrub and vegetation records treat out-of-range,
 * wrongly typed and overlong values. One table drives the test: Reads rows give the value expected
 * at a JSON path, Keeps rows an entry count there and sometimes a warning, and Fails rows the
 * error text. Numbers supplies arrays long enough to cross the limits, as text that is pasted into
 * a record.
 */
#include <gtest/gtest.h>

#include <string>

#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

/// A JSON array of count numbers.
std::string Numbers(int count)
{
    // The values cycle through 0 to 6, so Numbers(10) is [0,1,2,3,4,5,6,0,1,2]; the rows that use
    // it state a count, not values.
    Json values = Json::array();
    for (int i = 0; i < count; ++i) {
        values.push_back(i % 7);
    }
    return values.dump();
}

// Array limits follow the grid: with gridWidth 2 and gridHeight 2 the heightmap keeps 2 * 2 = 4
// entries and the splatmap 2 * 2 * 4 = 16, so 5 and 17 entries each lose one. A width of 0 leaves
// room for none. Layers stop at 4, and an entry that is not an object still takes its slot with
// default values: in [5, {"tileScale": 2}] the 2 lands in layer 1.
TEST(TerrainRecordTest, MalformedValuesReadOrFailTheLoad)
{
    // treeType is range-checked before it is narrowed: 257 would be 1 if cut to a byte, but the
    // row expects 0. Control points that are not full pairs become (0, 0) and keep their place,
    // and an object of points is read in key order, so "a" comes before "b". The shrub width
    // passes through a float, so the row expects the float nearest 0.1234567 widened to double;
    // the plain double would differ in its last digits.
    Testing::RunRecordCases({
        Reads("terrain", R"({"gridWidth": 5000})", "/gridWidth", 4096.0),
        Reads("terrain", R"({"gridWidth": -1})", "/gridWidth", 4096.0),
        Reads("terrain", R"({"gridHeight": 12.9})", "/gridHeight", 12.0),
        Keeps("terrain", R"({"heightmap": )" + Numbers(4097) + "}", "/heightmap", 4096,
              "\"terrain\" record's \"heightmap\" holds 4097 entries; the first 4096 are kept"),
        Keeps("terrain", R"({"heightmap": )" + Numbers(4096) + "}", "/heightmap", 4096),
        Keeps("terrain", R"({"heightmap": )" + Numbers(10) + "}", "/heightmap", 10),
        // The grid is read first, wherever it stands in the text.
        Keeps("terrain", R"({"heightmap": [1, 2, 3, 4, 5], "gridWidth": 2, "gridHeight": 2})", "/heightmap", 4,
              "\"terrain\" record's \"heightmap\" holds 5 entries; the first 4 are kept"),
        Keeps("terrain", R"({"gridWidth": 2, "gridHeight": 2, "splatmap": )" + Numbers(17) + "}", "/splatmap", 16,
              "\"terrain\" record's \"splatmap\" holds 17 entries; the first 16 are kept"),
        Keeps("terrain", R"({"gridWidth": 0, "heightmap": [1]})", "/heightmap", 0, "holds 1 entries; the first 0"),
        Keeps("terrain", R"({"heightmap": {"a": 1}})", "/heightmap", 0),
        Reads("terrain", R"({"heightmap": [true, 0.5]})", "/heightmap", {1.0, 0.5}),
        Fails("terrain", R"({"heightmap": ["a"]})", "type must be number, but is string"),
        Fails("terrain", R"({"layers": 7})", "cannot use operator[] with a numeric argument with number"),
        Fails("terrain", R"({"layers": {"a": {}}})", "cannot use operator[] with a numeric argument with object"),
        Reads("terrain", R"({"layers": {}})", "/layers/0/tileScale", 1.0),
        Reads("terrain", R"({"layers": null})", "/layers/0/tileScale", 1.0),
        Reads("terrain", R"({"layers": [5, {"tileScale": 2}]})", "/layers/0/tileScale", 1.0),
        Reads("terrain", R"({"layers": [5, {"tileScale": 2}]})", "/layers/1/tileScale", 2.0),
        Reads("terrain", R"({"layers": [{}, {}, {}, {}, {"tileScale": 9}, {"tileScale": 9}]})", "/layers/3/tileScale",
              1.0),
        Keeps("terrain", R"({"layers": [{}, {}, {}, {}, {}, {}]})", "/layers", 4),
        Reads("terrain2d", R"({"controlPoints": [[1, 2], [3], 4]})", "/controlPoints",
              {{1.0, 2.0}, {0.0, 0.0}, {0.0, 0.0}}),
        Reads("terrain2d", R"({"controlPoints": {"b": [3, 4], "a": [1, 2]}})", "/controlPoints",
              {{1.0, 2.0}, {3.0, 4.0}}),
        Keeps("terrain2d", R"({"controlPoints": null})", "/controlPoints", 0),
        Reads("terrain2d", R"({"controlPoints": [5, 6]})", "/controlPoints", {{0.0, 0.0}, {0.0, 0.0}}),
        Fails("terrain2d", R"({"controlPoints": [[1, "x"]]})", "type must be number, but is string"),
        Reads("terrain2d", R"({"autoColliders": 0.0})", "/autoColliders", 0.0),
        Reads("terrain2d", R"({"texturePath": ")" + std::string(5000, 'p') + R"("})", "/texturePath",
              std::string(4096, 'p')),
        Reads("treeVolume", R"({"treeType": 1})", "/treeType", 1),
        Reads("treeVolume", R"({"treeType": 2})", "/treeType", 0),
        Reads("treeVolume", R"({"treeType": -1})", "/treeType", 0),
        Reads("treeVolume", R"({"treeType": 257})", "/treeType", 0),
        Reads("treeVolume", R"({"treeType": 1.7})", "/treeType", 1),
        Reads("grassVolume", R"({"halfExtents": [5, 5]})", "/halfExtents", {0.0, 0.0, 0.0}),
        Reads("grassVolume", R"({"density": -1})", "/density", 4294967295u),
        Reads("grassVolume", R"({"customAssetPath": ""})", "/customAssetPath", nullptr),
        Fails("grassVolume", R"({"customAssetPath": 3})", "type must be string, but is number"),
        Fails("shrubVolume", R"({"baseColor": [0, false, "x"]})", "type must be number, but is string"),
        Reads("shrubVolume", R"({"width": 0.1234567})", "/width", static_cast<double>(0.1234567f)),
        Reads("vegetation", R"({"useVertexColorWeight": 0})", "/useVertexColorWeight", 0.0),
    });
}

} // namespace
} // namespace Orvek::Scene
