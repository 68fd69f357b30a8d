/*
 * Loads a fixture scene of render and environment records, saves it and checks that nothing given
 * was lost. LoadAndSave makes one trip through a fresh world, and Missing compares the fixture
 * with the result key by key, allowing for rounding and added defaults. A second test puts NaN and
 * infinity into components and checks that the saved scene holds zeros and loads again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/World.h"
#include "Scene/JsonValues.h"
#include "Scene/SceneSerializer.h"
#include "Support/LogCapture.h"

namespace Orvek::Scene {
namespace {

// Binary mode keeps the bytes as stored, without newline translation. A file that cannot be opened
// gives an empty string, so the caller has to check for that.
std::string ReadFixture(const char* name)
{
    std::ifstream file(std::filesystem::path(ORVEK_TEST_FIXTURES) / "scenes" / name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// The text loaded into a fresh World and saved again.
std::string LoadAndSave(const std::string& text)
{
    ECS::World world;
    SceneSerializer serializer(&world);
    const SceneLoadResult result = serializer.LoadFromString(text, true);
    EXPECT_TRUE(result.success) << result.error;
    return serializer.SaveToString(SceneSaveOptions{});
}

/// Where written lacks a key of given or holds another value (floats within the writers' rounding, a
/// boolean given as a number written as such), or empty.
std::string Missing(const Json& given, const Json& written, const std::string& path = "")
{
    if (given.is_object() && written.is_object()) {
        // Only the keys of given are walked. Keys that the writer adds, such as defaults, are no
        // difference.
        for (const auto& [key, value] : given.items()) {
            if (!written.contains(key)) {
                return path + "/" + key + " missing";
            }
            if (std::string found = Missing(value, written[key], path + "/" + key); !found.empty()) {
                return found;
            }
        }
        return "";
    }
    // Arrays of unequal length skip this branch and end at the exact comparison on the last line,
    // which reports them.
    if (given.is_array() && written.is_array() && given.size() == written.size()) {
        for (std::size_t i = 0; i < given.size(); ++i) {
            if (std::string found = Missing(given[i], written[i], path + "/" + std::to_string(i)); !found.empty()) {
                return found;
            }
        }
        return "";
    }
    if (given.is_boolean() && written.is_number()) {
        return (written.get<double>() != 0.0) == given.get<bool>() ? "" : path;
    }
    if (given.is_number() && written.is_number()) {
        const double a = given.get<double>();
        // The tolerance is 1e-5 for values up to 1 and grows with larger ones: for 2000 it is
        // 0.02.
        return std::fabs(a - written.get<double>()) <= 1e-5 * std::fmax(1.0, std::fabs(a)) ? "" : path;
    }
    return given == written ? "" : path + ": " + written.dump();
}

// The first save may differ from the fixture through rounding and added defaults, so it is
// compared with Missing. The second must equal the first character for character, which shows that
// saving has settled.
TEST(EnvironmentSceneTest, EveryRenderAndEnvironmentRecordSurvivesTwoLoadsAndSaves)
{
    const std::string fixture = ReadFixture("environment-records.json");
    ASSERT_FALSE(fixture.empty());
    const std::string first = LoadAndSave(fixture);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(LoadAndSave(first), first);

    const Json saved = Json::parse(first);
    std::size_t records = 0;
    for (const Json& entity : saved["entities"]) {
        for (const auto& [key, value] : entity.items()) {
            records += key != "id" && key != "name" && key != "transform" ? 1 : 0;
        }
    }
    EXPECT_EQ(records, 29u) << "each record of the fixture is written back";
    const Json given = Json::parse(fixture)["entities"];
    // Entities are paired by position, so the save has to keep the order of the file.
    for (std::size_t i = 0; i < given.size(); ++i) {
        EXPECT_EQ(Missing(given[i], saved["entities"][i]), "") << "every key given is read and written under its name";
    }
    // Saved entity ids are kept as stored: the loader does not convert them.
    EXPECT_EQ(saved["entities"][1]["camera2DBounds"]["additionalTargets"], Json({1, 3}));
}

// JSON has no NaN or infinity. The library would write them as null, and reading null as a number
// raises a type error, so the writer has to replace them before the text is made.
TEST(EnvironmentSceneTest, NonFiniteValuesAreSavedAsZeroSoTheSceneLoadsAgain)
{
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    ECS::TerrainComponent terrain;
    terrain.heightmap = {1.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()};
    terrain.cellSize = std::numeric_limits<float>::infinity();
    world.AddComponent(entity, terrain);
    ECS::Sprite2DComponent sprite;
    sprite.size = {std::numeric_limits<float>::quiet_NaN(), 2.0f};
    world.AddComponent(entity, sprite);

    SceneSerializer serializer(&world);
    Testing::LogCapture log;
    const std::string text = serializer.SaveToString(SceneSaveOptions{});
    // One message per value: two in the heightmap, one for cellSize and one for the sprite's
    // width.
    EXPECT_EQ(log.Count("non-finite value"), 4u);
    const Json saved = Json::parse(text)["entities"][0];
    EXPECT_EQ(saved["terrain"]["heightmap"], Json({1.0, 0.0, 0.0}));
    EXPECT_EQ(saved["terrain"]["cellSize"], Json(0.0));
    EXPECT_EQ(saved["sprite2D"]["size"], Json({0.0, 2.0}));

    ECS::World again;
    SceneSerializer reader(&again);
    EXPECT_TRUE(reader.LoadFromString(text, true).success);
}

} // namespace
} // namespace Orvek::Scene
