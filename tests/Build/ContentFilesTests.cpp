/*
 * Turns JSON text into build manifests, project data and registered data asset schemas, and checks
 * the stored values against literals. Manifest tests hand parsed JSON to the parser, project and
 * schema parsing take raw text, and the remaining cases go through a ContentSource over a
 * temporary folder or pack. Log lines are part of the expected behaviour, so a LogCapture is
 * created before the call whose output is checked. Each test builds its own objects, so no test
 * relies on another having run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Assets/DataAsset.h"
#include "Build/AssetReader.h"
#include "Build/BuildManifest.h"
#include "Build/ContentSource.h"
#include "Build/PackWriter.h"
#include "Build/ProjectFile.h"
#include "Build/SchemaFiles.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace {

using nlohmann::json;
using Orvek::Assets::DataAssetFieldType;
using Orvek::Assets::DataAssetRegistry;
using Orvek::Build::BuildManifest;
using Orvek::Build::ContentSource;
using Orvek::Build::PackWriter;
using Orvek::Build::ProjectFile;
using Orvek::Testing::LogCapture;
using Orvek::Testing::TempFolder;

TEST(BuildManifest, EmptyObjectGivesTheDefaultsAndTheSummaryLine)
{
    BuildManifest manifest;
    LogCapture log;
    Orvek::Build::ParseManifestJson(json::object(), manifest);
    EXPECT_EQ(manifest.windowTitle, "Orvek Game");
    EXPECT_EQ(manifest.windowWidth, 1280u);
    EXPECT_EQ(manifest.windowHeight, 720u);
    EXPECT_FALSE(manifest.fullscreen);
    EXPECT_EQ(manifest.startScene, "");
    EXPECT_EQ(manifest.targetFrameRate, 60u);
    EXPECT_TRUE(manifest.vSync);
    EXPECT_EQ(manifest.backgroundBehavior, 1);
    // The stored behaviour is a plain number and the accessor turns it into the enum: the default
    // 1 gives Cap30.
    EXPECT_EQ(manifest.EffectiveBackgroundBehavior(), Orvek::Build::BackgroundBehavior::Cap30);
    EXPECT_EQ(manifest.EffectivePhysicsBackend(), 0);
    EXPECT_EQ(manifest.EffectiveProjectMode(), 1);
    EXPECT_TRUE(log.Contains("Game: Orvek Game (1280x720, 60 FPS, VSync: ON)"));
}

TEST(BuildManifest, ReadsEveryKey)
{
    // Most values differ from the defaults, so a skipped key would show. The backend 7 and mode 5
    // are deliberately values that the effective accessors do not pass on: they answer 0 and 1, as
    // for an empty manifest.
    const json document = json::parse(R"({
        "windowTitle": "Sky Garden", "windowWidth": 1920, "windowHeight": 1080, "fullscreen": true,
        "startScene": "scenes/Main.json",
        "frameSettings": {"targetFrameRate": 0, "vSync": true, "backgroundBehavior": 2},
        "physicsBackend": 7, "projectMode": 5})");
    BuildManifest manifest;
    LogCapture log;
    Orvek::Build::ParseManifestJson(document, manifest);
    EXPECT_EQ(manifest.windowTitle, "Sky Garden");
    EXPECT_EQ(manifest.windowWidth, 1920u);
    EXPECT_TRUE(manifest.fullscreen);
    EXPECT_EQ(manifest.startScene, "scenes/Main.json");
    EXPECT_EQ(manifest.backgroundBehavior, 2);
    EXPECT_EQ(manifest.EffectiveBackgroundBehavior(), Orvek::Build::BackgroundBehavior::Cap5);
    // The mapping is worked out on each call from the raw field, so changing the field after
    // parsing is enough. Of the values tested, 1 and 2 select a cap, while numbers on either side
    // of them fall back to KeepRate.
    for (const int32_t other : {0, 3, -1}) {
        manifest.backgroundBehavior = other;
        EXPECT_EQ(manifest.EffectiveBackgroundBehavior(), Orvek::Build::BackgroundBehavior::KeepRate) << other;
    }
    // A target rate of 0 means uncapped, and it overrides the stored vSync flag in the effective
    // answer. The summary line below still prints the stored flag, which is why it says ON.
    EXPECT_FALSE(manifest.EffectiveVSync()) << "an uncapped game starts without vsync";
    EXPECT_EQ(manifest.EffectivePhysicsBackend(), 0);
    EXPECT_EQ(manifest.EffectiveProjectMode(), 1);
    // The window height has no check of its own in this test; the 1080 in this line covers it.
    EXPECT_TRUE(log.Contains("Game: Sky Garden (1920x1080, Uncapped FPS, VSync: ON)"));
}

TEST(BuildManifest, WrongTypesRaiseTheLibraryTypeError)
{
    // A key that is present with the wrong type is an error, unlike an absent key, which keeps its
    // default. JSON null counts as present, so a null start scene throws too. The parser lets the
    // library's exception through, so its callers have to be ready for it.
    for (const char* text : {R"({"windowTitle": 5})", R"({"windowWidth": "wide"})",
                             R"({"frameSettings": {"vSync": "yes"}})", R"({"startScene": null})"}) {
        BuildManifest manifest;
        // Malformed text would raise a parse_error, which is a different class, so this passes
        // only when a conversion fails.
        EXPECT_THROW(Orvek::Build::ParseManifestJson(json::parse(text), manifest), json::type_error) << text;
    }
}

TEST(BuildManifest, NumbersOutOfRangeAreClamped)
{
    struct Case {
        const char* text;
        uint32_t width;
        uint32_t frameRate;
        int32_t physicsBackend;
    };
    // Each row leaves some keys out, and those columns hold defaults: frame rate 60, backend 0.
    // Fractions are cut off, so 640.9 gives 640, and true counts as 1. The value
    // 18446744073709551615 is the largest unsigned 64-bit number; going through a signed 64-bit
    // type would make it -1 and clamp it to 0 instead of UINT32_MAX.
    const Case cases[] = {
        {R"({"windowWidth": 1e30, "frameSettings": {"targetFrameRate": -1}})", UINT32_MAX, 0, 0},
        {R"({"windowWidth": -5.5, "frameSettings": {"targetFrameRate": 1e300}})", 0, UINT32_MAX, 0},
        {R"({"windowWidth": 18446744073709551615, "physicsBackend": -1e30})", UINT32_MAX, 60, INT32_MIN},
        {R"({"windowWidth": 640.9, "physicsBackend": 99999999999})", 640, 60, INT32_MAX},
        {R"({"windowWidth": true, "frameSettings": {"targetFrameRate": -2147483649}})", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BuildManifest manifest;
        Orvek::Build::ParseManifestJson(json::parse(c.text), manifest);
        EXPECT_EQ(manifest.windowWidth, c.width);
        EXPECT_EQ(manifest.targetFrameRate, c.frameRate);
        EXPECT_EQ(manifest.physicsBackend, c.physicsBackend);
        // Clamping keeps the stored backend within int32_t, yet even INT32_MIN and INT32_MAX end
        // up as the effective backend 0.
        EXPECT_EQ(manifest.EffectivePhysicsBackend(), 0);
    }
}

TEST(ProjectFile, ReadsScenesWithDefaultsAndCollisionGroups)
{
    ProjectFile project;
    LogCapture log;
    // Inside the raw string the doubled backslash is a JSON escape for one backslash, the same
    // text as the ordinary literal compared below. The second scene is an empty object, so it is
    // still added and shows what every missing key becomes.
    ASSERT_TRUE(Orvek::Build::ParseProjectFile(R"({
        "scenes": [{"name": "Main", "path": "scenes\\Main.json", "buildIndex": 0, "isStartScene": true}, {}],
        "collisionGroups": ["Default", "Player", "Enemy"]})",
                                               project));
    ASSERT_EQ(project.scenes.size(), 2u);
    EXPECT_EQ(project.scenes[0].name, "Main");
    EXPECT_EQ(project.scenes[0].path, "scenes\\Main.json") << "stored strings stay as written";
    EXPECT_TRUE(project.scenes[0].isStartScene);
    EXPECT_EQ(project.scenes[1].name, "Unnamed Scene");
    EXPECT_EQ(project.scenes[1].buildIndex, -1);
    EXPECT_EQ(project.collisionGroups[1], "Player");
    // Three names fill slots 0 to 2. Slot 3 is the first without a name and holds no value, rather
    // than an empty string.
    EXPECT_FALSE(project.collisionGroups[3].has_value());
    EXPECT_TRUE(log.Contains("Loaded 2 scenes from project manifest"));
}

TEST(ProjectFile, KeepsOnlyThirtyTwoCollisionGroups)
{
    json groups = json::array();
    // Forty names go in for 32 slots. Index 31 is the last one kept; layer32 to layer39 are
    // dropped and the parse still succeeds.
    for (int i = 0; i < 40; ++i) {
        groups.push_back("layer" + std::to_string(i));
    }
    ProjectFile project;
    ASSERT_TRUE(Orvek::Build::ParseProjectFile(json{{"collisionGroups", groups}}.dump(), project));
    EXPECT_EQ(project.collisionGroups[31], "layer31");
}

TEST(ProjectFile, ErrorsKeepTheScenesReadBeforeThem)
{
    struct Case {
        const char* text;
        std::size_t scenesKept;
    };
    // Scenes are added one by one as they are read, so the 5 after scene A fails the parse but
    // leaves A in place. With a bad name the failure comes before that scene is added, hence 0. A
    // caller that gets false must therefore not assume the project is empty.
    for (const Case& c : {Case{R"({"scenes": [{"name": "A"}, 5]})", 1}, Case{R"({"scenes": [{"name": 3}]})", 0},
                          Case{"{not json", 0}, Case{R"({"collisionGroups": [1]})", 0}}) {
        ProjectFile project;
        LogCapture log;
        EXPECT_FALSE(Orvek::Build::ParseProjectFile(c.text, project)) << c.text;
        EXPECT_EQ(project.scenes.size(), c.scenesKept) << c.text;
        EXPECT_TRUE(log.Contains("Failed to parse project manifest: ")) << c.text;
    }
    ProjectFile ignored;
    // A whole list of the wrong type is treated as absent and parsing succeeds; only a bad element
    // inside a real array, as in the cases above, is an error.
    EXPECT_TRUE(Orvek::Build::ParseProjectFile(R"({"scenes": 3, "collisionGroups": "x"})", ignored));
    EXPECT_TRUE(ignored.scenes.empty());
}

TEST(ProjectFile, MissingFileIsReported)
{
    TempFolder folder;
    ProjectFile project;
    LogCapture log;
    EXPECT_FALSE(Orvek::Build::ReadProjectFile(ContentSource::FromFolder(folder.Path()), project));
    EXPECT_TRUE(log.Contains("No project.orvekproject found"));
}

TEST(SchemaFiles, ParsesNamesAndFieldKinds)
{
    Orvek::Assets::DataAssetSchema schema;
    // Neither the unknown type name "float" nor a missing type rejects the schema: both fields are
    // kept and become String.
    Orvek::Build::ParseSchemaText(R"({"name": "Enemy", "description": "a foe", "fields": [
        {"name": "hp", "type": "Int"}, {"name": "speed", "type": "float"}, {"name": "tint", "type": "Vector4"},
        {"name": "drops", "type": "StringArray"}, {"name": "untyped"}]})",
                                  schema);
    EXPECT_EQ(schema.name, "Enemy");
    EXPECT_EQ(schema.description, "a foe");
    ASSERT_EQ(schema.fields.size(), 5u);
    EXPECT_EQ(schema.fields[0].type, DataAssetFieldType::Int);
    EXPECT_EQ(schema.fields[1].type, DataAssetFieldType::String) << "type names are case-sensitive";
    EXPECT_EQ(schema.fields[2].type, DataAssetFieldType::Vector4);
    EXPECT_EQ(schema.fields[3].type, DataAssetFieldType::StringArray);
    EXPECT_EQ(schema.fields[4].type, DataAssetFieldType::String);
}

TEST(SchemaFiles, RegistersNamedSchemasFromLooseFilesAndSkipsBrokenOnes)
{
    TempFolder folder;
    folder.WriteFile("data/enemy.orvschema", R"({"name": "LooseEnemy", "fields": []})");
    folder.WriteFile("data/nameless.orvschema", R"({"description": "no name"})");
    folder.WriteFile("data/broken.orvschema", "{");
    folder.WriteFile("data/upper.ORVSCHEMA", R"({"name": "NotASchemaFile"})");
    DataAssetRegistry registry;
    LogCapture log;
    // Four files, one registration: the nameless schema is left out, the broken one is logged and
    // skipped without stopping the others, and the upper-case extension does not match.
    EXPECT_EQ(Orvek::Build::RegisterSchemaFiles(ContentSource::FromFolder(folder.Path()), registry), 1u);
    EXPECT_NE(registry.FindSchema("LooseEnemy"), nullptr);
    EXPECT_EQ(registry.FindSchema("NotASchemaFile"), nullptr);
    EXPECT_TRUE(log.Contains("Failed to parse schema 'data/broken.orvschema': "));
    EXPECT_TRUE(log.Contains("Loaded 1 schemas and 0 data assets"));
}

TEST(SchemaFiles, NoSchemaFilesWriteNoCountLine)
{
    TempFolder folder;
    folder.WriteFile("readme.txt", "hello");
    DataAssetRegistry registry;
    LogCapture log;
    EXPECT_EQ(Orvek::Build::RegisterSchemaFiles(ContentSource::FromFolder(folder.Path()), registry), 0u);
    // The count line is left out entirely when nothing was found, so its absence is what gets
    // checked.
    EXPECT_FALSE(log.Contains("Loaded 0 schemas"));
}

TEST(SchemaFiles, RegistersSchemasFromThePack)
{
    TempFolder folder;
    PackWriter writer;
    writer.Add("data/item.orvschema", R"({"name": "PackItem"})");
    ASSERT_TRUE(writer.WriteTo(folder / "game.orvpak"));
    // Beside a packed game, loose schemas are not the game's.
    folder.WriteFile("data/stray.orvschema", R"({"name": "Stray"})");
    Orvek::Build::AssetReader reader;
    ASSERT_TRUE(reader.Open((folder / "game.orvpak").string(), ""));
    DataAssetRegistry registry;
    // The game folder is passed along with the pack, yet schema lookup goes by the pack's entries:
    // the count is 1 and Stray stays unknown.
    EXPECT_EQ(Orvek::Build::RegisterSchemaFiles(ContentSource::FromPack(reader, folder.Path()), registry), 1u);
    EXPECT_NE(registry.FindSchema("PackItem"), nullptr);
    EXPECT_EQ(registry.FindSchema("Stray"), nullptr);
}

} // namespace
