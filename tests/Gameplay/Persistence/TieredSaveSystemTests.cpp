/*
 * Checks saving and loading through TieredSaveSystem against a real temporary folder, with
 * LocalSaveBackend as the store. The fixture builds one small World and one system. Tests save
 * through the system, then read the files back as JSON or load them into a second system on the
 * same backend, so what was written is told apart from what is merely still in memory. Refusal
 * tests plant a damaged file through the backend and then check that the world, the play time, the
 * scene name and the meta values stayed as they were. Some tests depend on order: auto-slots
 * rotate from call to call, and several cases share one system.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"
#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "Scene/SceneSerializer.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace Orvek;
using Gameplay::LocalSaveBackend;
using Gameplay::TieredSaveSystem;
using Testing::LogCapture;
using Testing::ReadFileText;
using Testing::TempFolder;

/// Objects nested depth deep: {"a":{"a":...{}...}}.
std::string Deep(std::size_t depth)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "{\"a\":";
    }
    // The "{}" is the innermost object and each closing brace pairs with one opened in the loop,
    // so the text is always balanced: depth 2 gives {"a":{"a":{}}}, and depth 0 gives just {}.
    return text + "{}" + std::string(depth, '}');
}

// Creates an entity with a name and a transform in which just the position is set. It adds no
// SaveDataComponent, so the caller picks the tier, or leaves it out as for the lamp.
ECS::Entity AddNamed(ECS::World& world, const std::string& name, Math::Vector3 position)
{
    const ECS::Entity entity = world.CreateEntity();
    world.AddComponent(entity, ECS::NameComponent{name});
    ECS::TransformComponent transform;
    transform.position = position;
    world.AddComponent(entity, transform);
    return entity;
}

/// A save system over a temporary folder, and a small World: a player (tier 1), a chest (tier 0), a rock (tier 2)
/// and a lamp without save data.
class SaveFixture : public ::testing::Test {
protected:
    // The player's component keeps its default tier, while the chest and the rock set theirs. The
    // tests count on this mix: four entities in the whole scene, but one in the run state and one
    // in the scene state.
    void SetUp() override
    {
        backend = std::make_shared<LocalSaveBackend>(temp.Path().string());
        saves = std::make_unique<TieredSaveSystem>(backend);
        player = AddNamed(world, "Player", {1.0f, 2.0f, 3.0f});
        world.AddComponent(player, ECS::SaveDataComponent{});
        chest = AddNamed(world, "Chest", {4.0f, 0.0f, 0.0f});
        ECS::SaveDataComponent sceneTier;
        sceneTier.tier = ECS::SaveTier::SceneState;
        world.AddComponent(chest, sceneTier);
        const ECS::Entity rock = AddNamed(world, "Rock", {0.0f, 0.0f, 9.0f});
        ECS::SaveDataComponent sceneOnly;
        sceneOnly.tier = ECS::SaveTier::Unsaved;
        world.AddComponent(rock, sceneOnly);
        AddNamed(world, "Lamp", {0.0f, 5.0f, 0.0f});
    }

    // Reads the slot from disk, not through the system, so it shows what was really written.
    // Json::parse throws on malformed text, which fails the calling test.
    Json Slot(uint32_t slot) const { return Json::parse(ReadFileText(temp / TieredSaveSystem::GetSlotFileName(slot))); }

    // Declared first, so it is destroyed last: the backend and the system that work in this folder
    // are gone before it is.
    TempFolder temp;
    // Shared, so a test can hand the same store to a second system, or write raw text into a slot
    // behind the first one's back.
    std::shared_ptr<LocalSaveBackend> backend;
    std::unique_ptr<TieredSaveSystem> saves;
    ECS::World world;
    ECS::Entity player = 0;
    ECS::Entity chest = 0;
};

TEST(TieredSaveSystemKeysTest, SlotKeys)
{
    // The cases sit on the borders: 5 and 10 show the padding to two digits, and 16 and 17 show
    // where the "_auto" suffix begins.
    const std::pair<uint32_t, const char*> cases[] = {{0, "slot_00.orvsave"},       {5, "slot_05.orvsave"},
                                                      {10, "slot_10.orvsave"},      {16, "slot_16.orvsave"},
                                                      {17, "slot_17_auto.orvsave"}, {19, "slot_19_auto.orvsave"}};
    for (const auto& [slot, key] : cases) {
        EXPECT_EQ(TieredSaveSystem::GetSlotFileName(slot), key);
    }
}

TEST_F(SaveFixture, ASlotHoldsTheSceneItsTiersAndItsHeader)
{
    // With a null world there is nothing to save, yet the 12.5 seconds still count as play time.
    // That value is exact in binary, so the later comparisons can use plain equality.
    saves->Update(12.5f, nullptr, "scenes/level.json");
    ASSERT_TRUE(saves->SaveToSlot(0, &world, "scenes/level.json"));
    const Json slot = Slot(0);
    EXPECT_EQ(slot["version"], 2);
    EXPECT_EQ(slot["slotIndex"], 0);
    // Display names count from one while slot indices count from zero: slot 0 is "Save 1", and
    // slot 17, the first auto-slot, is "Auto Save 1".
    EXPECT_EQ(slot["displayName"], "Save 1");
    EXPECT_EQ(slot["sceneName"], "scenes/level.json");
    EXPECT_EQ(slot["playTime"], 12.5);
    // The text differs from run to run, so just its length is checked.
    EXPECT_EQ(slot["timestamp"].get<std::string>().size(), 19u);
    // Tiers are split by entity: the run state holds the player alone, and the state filed under
    // the scene's name holds the chest alone. The rock and the lamp appear in neither.
    ASSERT_EQ(slot["runState"]["entities"].size(), 1u);
    EXPECT_EQ(slot["runState"]["entities"][0]["name"]["name"], "Player");
    ASSERT_EQ(slot["sceneStates"]["scenes/level.json"]["entities"].size(), 1u);
    EXPECT_EQ(slot["sceneStates"]["scenes/level.json"]["entities"][0]["name"]["name"], "Chest");
    // The scene is stored as a string inside the slot's JSON, so it takes a second parse. It holds
    // all four entities whatever their tier.
    const Json scene = Json::parse(slot["sceneData"].get<std::string>());
    EXPECT_EQ(scene["entities"].size(), 4u);
    // The running scene's sky goes with it, not a fresh serializer's default.
    EXPECT_FALSE(scene.contains("skybox"));
    // This serializer has no world and is used here just to carry the sky settings to the save
    // system.
    Scene::SceneSerializer sky(nullptr);
    Scene::SkyboxSettings gradient;
    gradient.type = 2;
    sky.SetSkyboxSettings(gradient);
    saves->SetSceneBlocks(sky);
    ASSERT_TRUE(saves->SaveToSlot(17, &world, ""));
    const Json auto1 = Slot(17);
    EXPECT_EQ(auto1["displayName"], "Auto Save 1");
    EXPECT_EQ(Json::parse(auto1["sceneData"].get<std::string>())["skybox"]["type"], 2);

    // Loaded into another World, the scene comes back whole.
    TieredSaveSystem other(backend);
    ECS::World loaded;
    ASSERT_TRUE(other.LoadFromSlot(0, &loaded));
    EXPECT_EQ(loaded.GetAllEntities().size(), 4u);
    const ECS::Entity found = loaded.FindEntityByName("Player");
    ASSERT_NE(found, 0u);
    EXPECT_EQ(loaded.GetComponent<ECS::TransformComponent>(found)->position.z, 3.0f);
    EXPECT_EQ(other.GetPlayTime(), 12.5f);
    EXPECT_EQ(other.GetCurrentSceneName(), "scenes/level.json");
    EXPECT_EQ(other.GetSceneStates().count("scenes/level.json"), 1u);
}

TEST_F(SaveFixture, SlotsOutsideTheRangeAndMissingOnesAreRefused)
{
    // Slots run from 0 to 19, so 20 is the first one out of range. The empty folder checked below
    // shows that a refused call leaves no file behind, not even a partial one.
    EXPECT_FALSE(saves->SaveToSlot(20, &world, "s"));
    EXPECT_FALSE(saves->SaveToSlot(0, nullptr, "s"));
    EXPECT_FALSE(saves->LoadFromSlot(20, &world));
    EXPECT_FALSE(saves->DeleteSlot(20));
    EXPECT_TRUE(fs::is_empty(temp.Path()));
    LogCapture log;
    // Slot 3 is in range but was never written: the load fails with a log line and leaves the four
    // entities alone.
    EXPECT_FALSE(saves->LoadFromSlot(3, &world));
    EXPECT_TRUE(log.Contains("TieredSaveSystem: Slot 3 not found"));
    EXPECT_EQ(world.GetAllEntities().size(), 4u);
    // Deleting a slot that has no file counts as success, unlike deleting one out of range.
    EXPECT_TRUE(saves->DeleteSlot(3));
    EXPECT_TRUE(saves->SaveToSlot(19, &world, "s"));
    EXPECT_TRUE(fs::exists(temp / "slot_19_auto.orvsave"));
}

TEST_F(SaveFixture, CheckpointsAndTimedSavesShareTheRotation)
{
    LogCapture log;
    // Four checkpoints go to 17, 18, 19 and 17 again, hence two saves for 17. The rotation now
    // points at 18, and the rest of the test builds on that.
    for (int i = 0; i < 4; ++i) {
        saves->Checkpoint(&world, "s");
    }
    EXPECT_EQ(log.Count("Checkpoint saved to auto-slot 17"), 2u);
    EXPECT_EQ(log.Count("Checkpoint saved to auto-slot 18"), 1u);
    EXPECT_EQ(log.Count("Checkpoint saved to auto-slot 19"), 1u);

    saves->SetAutoSaveEnabled(true);
    saves->Update(400.0f, &world, "s"); // no interval set yet: no timed save
    EXPECT_FALSE(log.Contains("(timed)"));
    saves->SetAutoSaveInterval(10.0f);
    // Nineteen frames of 0.5 s make 9.5 s, still short of 10; the next frame reaches it exactly,
    // since 0.5 adds up without rounding. The 400 s from before the interval was set must not
    // count, or the first of these frames would save.
    for (int frame = 0; frame < 19; ++frame) {
        saves->Update(0.5f, &world, "s");
    }
    EXPECT_FALSE(log.Contains("(timed)"));
    saves->Update(0.5f, &world, "s");
    // The timed save takes 18, the slot after the last checkpoint's 17, so both kinds of save move
    // the same counter.
    EXPECT_TRUE(log.Contains("TieredSaveSystem: Auto-saved to slot 18 (timed)"));

    // A save that fails is not reported as saved.
    saves->SetAutoSaveInterval(std::nanf(""));
    // The folder is swapped for a plain file of the same name, so no slot file can be created
    // below that path. The stream is a temporary and closes at the end of its statement.
    fs::remove_all(temp.Path());
    fs::create_directories(temp.Path().parent_path());
    std::ofstream(temp.Path()) << "a file where the folder was";
    // A second capture is needed because the first already holds "Checkpoint saved" lines from the
    // loop above.
    LogCapture failing;
    saves->Checkpoint(&world, "s");
    EXPECT_TRUE(failing.Contains("TieredSaveSystem: Checkpoint to auto-slot 19 failed"));
    EXPECT_FALSE(failing.Contains("Checkpoint saved"));
    // Puts a folder back at the path, so the fixture is torn down with the same kind of entry it
    // started with.
    fs::remove(temp.Path());
    fs::create_directories(temp.Path());
}

TEST_F(SaveFixture, AnUnwritableSceneWritesNothing)
{
    ASSERT_TRUE(saves->SaveToSlot(2, &world, "s"));
    // The first save supplies the bytes to compare with: a failed save over an existing slot has
    // to leave the old file intact.
    const std::string before = ReadFileText(temp / "slot_02.orvsave");
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so this name cannot be written as JSON
    // text.
    world.GetComponent<ECS::NameComponent>(player)->name = "bad \xff\xfe name";
    EXPECT_FALSE(saves->SaveToSlot(2, &world, "s"));
    EXPECT_EQ(ReadFileText(temp / "slot_02.orvsave"), before);
}

TEST_F(SaveFixture, ABadSlotDocumentChangesNothing)
{
    ASSERT_TRUE(saves->SaveToSlot(0, &world, "scenes/good.json"));
    // Runs after the save, so the live play time is 3 while slot 0 holds 0. Together with the
    // scene name it gives the loop below a state that a partly applied load would disturb.
    saves->Update(3.0f, nullptr, "scenes/good.json");
    const std::string goodScene = Slot(0)["sceneData"];
    // Takes a scene that is known to load and swaps in other entities, so a refusal can be blamed
    // on those entities. The different scene name and the play time of 99 would show up in the
    // checks if a failed load let them through.
    const auto sceneWith = [&](const std::string& entities) {
        Json document = Json::parse(goodScene);
        document["entities"] = Json::parse(entities);
        return Json{{"sceneData", document.dump()}, {"sceneName", "scenes/other.json"}, {"playTime", 99}}.dump();
    };
    // The cases go from broken syntax through wrong types to scenes that parse but must not load.
    // In the half-way case the first record is good, so entity A must not be left in the world
    // when the second fails. The path "scripts/../x.as" begins in the right folder but climbs out
    // of it, so checking the prefix alone would not do. The two deepest texts are balanced JSON,
    // and code that recursed once per level would go 100,000 calls deep.
    const std::pair<const char*, std::string> cases[] = {
        {"not JSON", "{\"sceneData\": "},
        {"an array", "[1, 2]"},
        {"a number", "5"},
        {"playTime a string", R"({"playTime": "long"})"},
        {"sceneName a number", R"({"sceneName": 7})"},
        {"sceneData an object", R"({"sceneData": {}})"},
        {"sceneStates an array", R"({"sceneStates": []})"},
        {"not UTF-8", "{\"sceneName\": \"\xff\xfe\"}"},
        {"a scene that is no scene", R"({"sceneData": "[]"})"},
        {"a record failing half-way",
         sceneWith(R"([{"id": 1, "name": "A"}, {"id": 2, "health": {"maxHealth": "lots"}}])")},
        {"an absolute script path",
         sceneWith(R"([{"id": 1, "scriptComponent": {"scripts": [{"path": "/x.as", "class": "X"}]}}])")},
        {"a climbing script path",
         sceneWith(R"([{"id": 1, "scriptComponent": {"scripts": [{"path": "../x.as", "class": "X"}]}}])")},
        {"a script outside scripts",
         sceneWith(R"([{"id": 1, "scriptComponent": {"scripts": [{"path": "scripts/../x.as", "class": "X"}]}}])")},
        {"scene states nested 100,000 arrays deep",
         R"({"sceneStates": {"s": {"entities": )" + std::string(100000, '[') + std::string(100000, ']') + "}}}"},
        {"scene states nested 100,000 objects deep", R"({"sceneStates": {"s": {"entities": [)" + Deep(100000) + "]}}}"},
    };
    // World and system are shared by all cases, so the full state is checked after each one;
    // otherwise damage from one case would surface under the name of another.
    for (const auto& [what, text] : cases) {
        // Written through the backend, since the save system would not produce such a file itself.
        // The same text is then tried by slot and directly through ApplySaveJson.
        ASSERT_TRUE(backend->Write("slot_04.orvsave", text));
        EXPECT_FALSE(saves->CanLoadSlot(4)) << what;
        EXPECT_FALSE(saves->LoadFromSlot(4, &world)) << what;
        EXPECT_FALSE(saves->ApplySaveJson(text, &world)) << what;
        EXPECT_EQ(world.GetAllEntities().size(), 4u) << what;
        EXPECT_EQ(world.GetComponent<ECS::TransformComponent>(player)->position.x, 1.0f) << what;
        EXPECT_EQ(saves->GetPlayTime(), 3.0f) << what;
        EXPECT_EQ(saves->GetCurrentSceneName(), "scenes/good.json") << what;
        EXPECT_EQ(saves->GetSceneStates().count("scenes/good.json"), 1u) << what;
        EXPECT_EQ(ReadFileText(temp / "slot_04.orvsave"), text) << what;
    }
    // The same scene with a script of the game's own loads.
    const std::string fine =
        sceneWith(R"([{"id": 1, "scriptComponent": {"scripts": [{"path": "scripts/x.as", "class": "X"}]}}])");
    EXPECT_TRUE(saves->ApplySaveJson(fine, &world));
    // A successful load replaces the world instead of adding to it: four entities become the
    // single one in the document.
    EXPECT_EQ(world.GetAllEntities().size(), 1u);
    EXPECT_EQ(saves->GetPlayTime(), 99.0f);
    EXPECT_EQ(saves->GetCurrentSceneName(), "scenes/other.json");
    // The document has no "sceneStates", so the states of the earlier run are dropped, not carried
    // over.
    EXPECT_TRUE(saves->GetSceneStates().empty());
}

// Found by the fuzzer: a play time beyond a float's range loaded as infinity, was saved as null, and every later
// save of the run was a slot that no load accepted.
TEST_F(SaveFixture, APlayTimeBeyondAFloatSaturatesAndTheNextSaveLoads)
{
    ASSERT_TRUE(saves->SaveToSlot(0, &world, "scenes/good.json"));
    // The largest float is about 3.4e38, so both values are fine as doubles but out of a float's
    // range, one on each side.
    for (const double playTime : {1e39, -1e300}) {
        SCOPED_TRACE(playTime);
        Json document = Slot(0);
        document["playTime"] = playTime;
        ASSERT_TRUE(backend->Write("slot_04.orvsave", document.dump()));
        TieredSaveSystem other(backend);
        ECS::World loaded;
        ASSERT_TRUE(other.LoadFromSlot(4, &loaded));
        EXPECT_EQ(other.GetPlayTime(),
                  playTime > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max());
        // One second is far too small to change a number of this size, so the play time stays at
        // the limit and finite, and can be written as a number.
        other.Update(1.0f, nullptr, "scenes/good.json");
        ASSERT_TRUE(other.SaveToSlot(5, &loaded, "scenes/good.json"));
        ECS::World again;
        // The second load is the point of the test: the slot written from the saturated value has
        // to be readable again.
        EXPECT_TRUE(TieredSaveSystem(backend).LoadFromSlot(5, &again));
    }
}

TEST_F(SaveFixture, MetaValuesRoundTripAndConvert)
{
    saves->SetMetaFloat("f", 0.1f);
    saves->SetMetaInt("i", 3);
    saves->SetMetaBool("b", true);
    saves->SetMetaString("s", "text ü");
    saves->SetMetaInt("f", 8); // the maps are separate name spaces
    ASSERT_TRUE(saves->SaveMeta());
    const Json meta = Json::parse(ReadFileText(temp / "meta.orvsave"));
    EXPECT_EQ(meta["version"], 1);
    // 0.1f is not exactly 0.1; this is its value widened to a double. Storing that value is what
    // lets the float come back bit for bit below.
    EXPECT_EQ(meta["floats"]["f"].get<double>(), 0.10000000149011612);
    TieredSaveSystem other(backend);
    ASSERT_TRUE(other.LoadMeta());
    EXPECT_EQ(other.GetMetaFloat("f", 0.0f), 0.1f);
    EXPECT_EQ(other.GetMetaInt("f", 0), 8);
    EXPECT_EQ(other.GetMetaInt("i", 0), 3);
    EXPECT_TRUE(other.GetMetaBool("b", false));
    EXPECT_EQ(other.GetMetaString("s", ""), "text ü");
    EXPECT_EQ(other.GetMetaInt("never", 7), 7);

    // Numbers are converted to int where possible: 2.9 loses its fraction and becomes 2, true
    // becomes 1, and -1e12 is held at the lowest 32-bit value instead of wrapping.
    ASSERT_TRUE(backend->Write("meta.orvsave", R"({"ints": {"a": 2.9, "b": true, "c": -1e12}})"));
    ASSERT_TRUE(other.LoadMeta());
    EXPECT_EQ(other.GetMetaInt("a", 0), 2);
    EXPECT_EQ(other.GetMetaInt("b", 0), 1);
    EXPECT_EQ(other.GetMetaInt("c", 0), INT32_MIN);
    EXPECT_EQ(other.GetMetaFloat("f", -1.0f), -1.0f) << "a successful load replaces the maps";
}

TEST_F(SaveFixture, ABadMetaFileChangesNothingAndSurvivesAsBad)
{
    // Conversion has limits: a bool read as an int is accepted, but the number 1 is refused as a
    // bool. Two cases put a good "ints" entry before the bad part, to show that nothing is taken
    // over from a file that fails later on.
    const std::string cases[] = {"not json",
                                 "[1]",
                                 "5",
                                 R"({"bools": {"a": 1}})",
                                 R"({"ints": {"a": 1}, "strings": {"s": 5}})",
                                 "{\"strings\": {\"s\": \"\xff\"}}",
                                 R"({"ints": {"a": 1}, "x": )" + Deep(100000) + "}"};
    for (const std::string& text : cases) {
        // Clears the copy left by the previous case, so the check below cannot pass on an old
        // file. Removing a file that is not there is no error.
        fs::remove(temp / "meta.orvsave.bad");
        TieredSaveSystem system(backend);
        system.SetMetaInt("kept", 5);
        ASSERT_TRUE(backend->Write("meta.orvsave", text));
        LogCapture log;
        EXPECT_FALSE(system.LoadMeta()) << text;
        EXPECT_TRUE(log.Contains("TieredSaveSystem: LoadMeta failed")) << text;
        EXPECT_EQ(system.GetMetaInt("kept", 0), 5) << text;
        // The -1 default comes back, so the valid "a" of a refused file never reached the live
        // values.
        EXPECT_EQ(system.GetMetaInt("a", -1), -1) << text;
        // Shutdown: the refused file is kept aside before the new one replaces it.
        ASSERT_TRUE(system.SaveMeta()) << text;
        EXPECT_EQ(ReadFileText(temp / "meta.orvsave.bad"), text);
        EXPECT_EQ(Json::parse(ReadFileText(temp / "meta.orvsave"))["ints"]["kept"], 5);
    }
}

TEST_F(SaveFixture, MetaThatIsNotUtf8IsRefusedAtTheSetterAndStopsNoLaterSave)
{
    saves->SetMetaInt("i", 1);
    ASSERT_TRUE(saves->SaveMeta());
    LogCapture log;
    // Each text breaks UTF-8 differently: a lead byte with nothing after it, a byte that never
    // occurs, a lead byte followed by a plain character, and an encoded surrogate.
    EXPECT_FALSE(saves->SetMetaString("bad", "\xc3"));
    EXPECT_FALSE(saves->SetMetaInt("\xff", 2));
    EXPECT_FALSE(saves->SetMetaFloat("\xc3(", 2.0f));
    EXPECT_FALSE(saves->SetMetaBool("\xed\xa0\x80", true));
    EXPECT_TRUE(log.Contains("TieredSaveSystem: Refused meta string 'bad': not UTF-8"));
    // The three bad keys share one message that does not repeat the key, whereas the bad value
    // above is reported under its readable key.
    EXPECT_EQ(log.Count("TieredSaveSystem: Refused a meta key that is not UTF-8"), 3u);
    EXPECT_EQ(saves->GetMetaString("bad", "none"), "none");
    EXPECT_TRUE(saves->SetMetaInt("i", 2));
    ASSERT_TRUE(saves->SaveMeta());
    const Json meta = Json::parse(ReadFileText(temp / "meta.orvsave"));
    EXPECT_EQ(meta["ints"], Json({{"i", 2}}));
    EXPECT_TRUE(meta["strings"].empty());
}

TEST_F(SaveFixture, AGameWithoutSavesOfItsOwnStartsFromACopyOfTheSharedFolders)
{
    // The saves of the folder every game shared before: a meta value, a slot, and a file that is no save.
    TempFolder sharedFolder;
    // A second store on its own folder stands for the shared one, with its own system to fill it.
    const auto shared = std::make_shared<LocalSaveBackend>(sharedFolder.Path().string());
    TieredSaveSystem earlier(shared);
    ASSERT_TRUE(earlier.SetMetaInt("value", 42));
    ASSERT_TRUE(earlier.SaveMeta());
    ASSERT_TRUE(earlier.SaveToSlot(3, &world, "scenes/a.json"));
    sharedFolder.WriteFile("notes.txt", "not a save");

    // No store yet: nothing can be copied or kept.
    TieredSaveSystem game(nullptr);
    EXPECT_EQ(game.CopyEarlierSaves(*shared), 0u);
    EXPECT_FALSE(game.SaveMeta());
    game.SetBackend(backend);
    // Two files are copied, the meta file and slot 3; notes.txt is passed over.
    EXPECT_EQ(game.CopyEarlierSaves(*shared), 2u);
    ASSERT_TRUE(game.LoadMeta());
    EXPECT_EQ(game.GetMetaInt("value", 0), 42);
    EXPECT_TRUE(game.LoadFromSlot(3, &world));
    EXPECT_FALSE(fs::exists(temp / "notes.txt"));
    EXPECT_TRUE(fs::exists(sharedFolder / "meta.orvsave")) << "the shared folder keeps its files";
    EXPECT_TRUE(fs::exists(sharedFolder / TieredSaveSystem::GetSlotFileName(3)));

    // Once the game has saves of its own, the shared folder's are never mixed in.
    ASSERT_TRUE(earlier.SaveToSlot(5, &world, "scenes/a.json"));
    ASSERT_TRUE(earlier.SetMetaInt("value", 7));
    ASSERT_TRUE(earlier.SaveMeta());
    EXPECT_EQ(game.CopyEarlierSaves(*shared), 0u);
    EXPECT_FALSE(fs::exists(temp / TieredSaveSystem::GetSlotFileName(5)));
    ASSERT_TRUE(game.LoadMeta());
    EXPECT_EQ(game.GetMetaInt("value", 0), 42);
}

} // namespace
