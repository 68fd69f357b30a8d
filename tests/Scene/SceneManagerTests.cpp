/*
 * Exercises how a scene manager turns a registered path into a file under the project root, loads
 * it into a world by name, and behaves when a load fails. The fixture gives each test a fresh
 * temporary folder, world and manager. Tests write small generated scenes, register them, load
 * them, and then look up entities by name to tell which file was used. Captured log text tells one
 * kind of failure from another. The last test puts a pack in place of the loose files and checks
 * that the same calls read from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Build/AssetReader.h"
#include "Build/PackKey.h"
#include "Build/PackWriter.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Scene/SceneManager.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace Orvek::Scene {
namespace {

// Ids count up from 1 in argument order, so {"First", "Shared"} gives entities 1 and 2, both with
// parent 0. Names are pasted in without escaping, so a quote or backslash in one would break the
// JSON.
std::string SceneWithNames(std::initializer_list<const char*> names)
{
    std::string entities;
    int id = 1;
    for (const char* name : names) {
        // The separator depends on whether text is already there, which keeps a comma from
        // appearing before the first entity.
        entities += std::string(entities.empty() ? "" : ",") + "{\"id\":" + std::to_string(id++) +
                    ",\"parent\":0,\"name\":{\"name\":\"" + name + "\"}}";
    }
    return "{\"formatVersion\":1,\"version\":\"1.0\",\"entities\":[" + entities + "]}";
}

class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.SetWorld(&world);
        manager.Project().rootPath = folder.Path().string();
    }
    void Add(const std::string& name, const std::string& path) { manager.AddScene(SceneEntry{name, path, -1, false}); }
    bool Has(const char* name) { return world.FindEntityByName(name) != 0; }

    // Members are destroyed in reverse order, so the manager goes before the world whose address
    // it was given.
    Testing::TempFolder folder;
    ECS::World world;
    SceneManager manager;
};

TEST_F(SceneManagerTest, LoosePathsResolveInsideTheRootOnly)
{
    // A fixed root takes the place of the temporary folder so that the expected strings can be
    // spelled out in full.
    manager.Project().rootPath = "/game";
    struct Case {
        const char* path;
        const char* expected; // empty: rejected
    };
    // Dot-dot parts are judged by where the path ends up: "scenes/x/../a.json" stays under the
    // root, while "scenes/../../other.json" climbs one level above it. Backslashes count as
    // separators in both roles.
    const Case cases[] = {
        {"scenes/a.json", "/game/scenes/a.json"},
        {"scenes\\a.json", "/game/scenes/a.json"},
        {"scenes/x/../a.json", "/game/scenes/a.json"},
        {".", "/game"},
        {"/game/b.json", "/game/b.json"},
        {"../other.json", ""},
        {"..\\other.json", ""},
        {"scenes/../../other.json", ""},
        {"/elsewhere/a.json", ""},
        {"/gamedata/x.json", ""}, // the root must end at a separator
        {"/Game/a.json", ""},     // case-sensitive
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.ResolvePath(c.path), c.expected) << c.path;
    }
    // A root that already ends in a slash must not produce a doubled one.
    manager.Project().rootPath = "/game/";
    EXPECT_EQ(manager.ResolvePath("a.json"), "/game/a.json");

    Testing::LogCapture log;
    manager.Project().rootPath.clear();
    EXPECT_EQ(manager.ResolvePath("a.json"), "");
    EXPECT_TRUE(log.Contains("ResolvePath: no project loaded, cannot resolve 'a.json'"));
}

TEST_F(SceneManagerTest, LoadsLooseScenesByNameFirstOfDuplicatesWins)
{
    folder.WriteFile("scenes/one.json", SceneWithNames({"First", "Shared"}));
    folder.WriteFile("scenes/two.json", SceneWithNames({"Second"}));
    // Both "Level" entries are registered; finding "First" after the load shows that the earlier
    // one was used.
    Add("Level", "scenes\\one.json");
    Add("Level", "scenes/two.json");
    Add("Other", "scenes/two.json");
    std::vector<std::string> unloading;
    manager.onSceneUnloading = [&](const std::string& name) { unloading.push_back(name); };

    Testing::LogCapture log;
    ASSERT_TRUE(manager.LoadScene("Level"));
    EXPECT_TRUE(Has("First"));
    EXPECT_EQ(manager.CurrentScene(), "Level");
    EXPECT_TRUE(log.Contains("Loaded scene: Level (2 entities)"));
    EXPECT_TRUE(unloading.empty());

    ASSERT_TRUE(manager.LoadScene("Other"));
    EXPECT_FALSE(Has("First")); // replaced, not added to
    EXPECT_TRUE(Has("Second"));
    // Loading the current scene again is a restart: the unloading callback sees its name.
    ASSERT_TRUE(manager.LoadScene("Other"));
    // Three loads give two calls: nothing was current before the first, "Level" went when "Other"
    // came in, and "Other" went on the restart.
    EXPECT_EQ(unloading, (std::vector<std::string>{"Level", "Other"}));
    EXPECT_EQ(world.GetAllEntities().size(), 1u);
}

TEST_F(SceneManagerTest, FailedLoadsKeepTheWorldAndTheCurrentScene)
{
    folder.WriteFile("good.json", SceneWithNames({"Keep"}));
    Add("Good", "good.json");
    Add("Empty", "");
    Add("Outside", "../escape.json");
    ASSERT_TRUE(manager.LoadScene("Good"));
    int replacing = 0;
    // Hooked up after the good load, so the counter sees only the failing ones.
    manager.onWorldReplacing = [&] { ++replacing; };
    struct Case {
        const char* scene;
        const char* message;
    };
    const Case cases[] = {
        {"Missing", "Scene not found: Missing"},
        {"Empty", "Failed to resolve scene path: "},
        {"Outside", "ResolvePath: path traversal rejected: ../escape.json"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps an earlier case's message from satisfying this one.
        Testing::LogCapture log;
        EXPECT_FALSE(manager.LoadScene(c.scene)) << c.scene;
        EXPECT_TRUE(log.Contains(c.message)) << c.scene;
        EXPECT_TRUE(Has("Keep")) << c.scene;
        EXPECT_EQ(manager.CurrentScene(), "Good") << c.scene;
    }
    // These failures happen before the world is touched, which is why "Keep" survives.
    EXPECT_EQ(replacing, 0);

    // This manager has no scenes registered either, yet it reports the missing world, so that
    // check must come before a failed name lookup can end the load.
    SceneManager noWorld;
    Testing::LogCapture log;
    EXPECT_FALSE(noWorld.LoadScene("Good"));
    EXPECT_TRUE(log.Contains("No world set for scene loading"));
}

TEST_F(SceneManagerTest, WithoutARootEveryLooseLoadFails)
{
    manager.Project().rootPath.clear();
    Add("Level", "a.json");
    Testing::LogCapture log;
    EXPECT_FALSE(manager.LoadScene("Level"));
    EXPECT_TRUE(log.Contains("ResolvePath: no project loaded, cannot resolve 'a.json'"));
    EXPECT_TRUE(log.Contains("Failed to resolve scene path: a.json"));
}

TEST_F(SceneManagerTest, PackedScenesComeFromThePack)
{
    Build::PackWriter pack;
    pack.Add("scenes/main.json", SceneWithNames({"Packed"}));
    pack.Add("scenes/empty.json", "");
    pack.Add("scenes/broken.json", "{ not json");
    ASSERT_TRUE(pack.WriteTo(folder / "game.orvpak"));
    // A loose copy beside the pack is not what a packed game loads.
    folder.WriteFile("scenes/main.json", SceneWithNames({"Loose"}));
    Build::AssetReader reader;
    ASSERT_TRUE(reader.Open((folder / "game.orvpak").string(), Build::DefaultPackKey()));
    // The manager reads through this pointer on later loads, so the reader has to stay open and
    // alive for each of them.
    manager.SetPack(&reader);
    Add("Main", "scenes/main.json");
    Add("Empty", "scenes/empty.json");
    Add("Broken", "scenes/broken.json");
    int replacing = 0;
    int replaced = 0;
    manager.onWorldReplacing = [&] { ++replacing; };
    // Equal counts here mean that each replaced call follows its own replacing call.
    manager.onWorldReplaced = [&] { EXPECT_EQ(++replaced, replacing); };

    ASSERT_TRUE(manager.LoadScene("Main"));
    EXPECT_TRUE(Has("Packed"));
    EXPECT_FALSE(Has("Loose"));
    {
        Testing::LogCapture log;
        EXPECT_FALSE(manager.LoadScene("Empty"));
        EXPECT_TRUE(log.Contains("Failed to read scene from pack: scenes/empty.json"));
    }
    {
        Testing::LogCapture log;
        EXPECT_FALSE(manager.LoadScene("Broken"));
        EXPECT_TRUE(log.Contains("Failed to load scene 'Broken': "));
    }
    EXPECT_TRUE(Has("Packed"));
    EXPECT_EQ(manager.CurrentScene(), "Main");
    // Three loads start two replacements: "Main", and "Broken", whose text could be read but not
    // parsed. "Empty" stops at the read. "Packed" is therefore still present even though a second
    // replacement had begun.
    EXPECT_EQ(replacing, 2);
}

} // namespace
} // namespace Orvek::Scene
