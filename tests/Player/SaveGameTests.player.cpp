/*
 * Runs the save fixture in the real player and checks what outlives a run, both in the log and in
 * the files on disk. A GameRun keeps its folder between runs, so one object is played and closed
 * several times, and each later run reads what the one before it wrote. The order of the runs is
 * therefore part of each save test: save first, then load, then damage the file. The rewind test
 * needs a single run for each layout and looks at the log alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::ReadText;
using PlayerTesting::WaitForLog;

const fs::path kSaveGame = fs::path(ORVEK_TEST_FIXTURES) / "save-game";

class SaveGameTest : public PlayerTesting::GameTest {};

// The fixture's script keeps a meta value and saves slot 0 in the first run and loads that slot in the next;
// the player keeps its saves below XDG_DATA_HOME (the game folder here).
TEST_F(SaveGameTest, ASlotAndAMetaValueOutliveTheRunAndACorruptMetaFileIsKept)
{
    // Three runs of one game folder on one display.
    PlayerTesting::GameRun run(kSaveGame, false);
    PlayerProcess& player = run.Player();
    const fs::path saves = run.Saves();
    {
        ASSERT_TRUE(run.Play());
        // The run may only be closed once the script has reported its save; closing sooner could
        // leave the next run without a slot to load.
        ASSERT_TRUE(WaitForLog(player, "SaveKeeper saved slot 0: true", 60.0)) << player.Log();
        EXPECT_TRUE(run.Close());
        EXPECT_NE(player.Log().find("TieredSaveSystem: Saved to slot 0 (scenes/saves.json)"), std::string::npos);
    }
    ASSERT_TRUE(fs::exists(saves / "slot_00.orvsave"));
    const nlohmann::json meta = nlohmann::json::parse(ReadText(saves / "meta.orvsave"), nullptr, false);
    EXPECT_EQ(meta["ints"]["value"], 42) << meta.dump();
    {
        ASSERT_TRUE(run.Play());
        ASSERT_TRUE(WaitForLog(player, "TieredSaveSystem: Loaded slot 0", 60.0)) << player.Log();
        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        // The first run counts as run 0, so "run 1" shows that the counter was kept along with the
        // value.
        EXPECT_NE(log.find("SaveKeeper run 1 value 42"), std::string::npos) << log;
        EXPECT_NE(log.find("SaveKeeper loading slot 0: true"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
    // This is still well-formed JSON, with text where the number was, so the load has to fail on
    // the value's type and not on the syntax.
    std::ofstream(saves / "meta.orvsave", std::ios::trunc) << "{\"ints\": {\"value\": \"forty-two\"}}";
    {
        // This run only has to get through start-up, so it waits for the end of the splash and for
        // no line of the script.
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(WaitForLog(player, "Splash screen ended", 120.0)) << player.Log();
        EXPECT_TRUE(run.Close());
        EXPECT_NE(player.Log().find("TieredSaveSystem: LoadMeta failed"), std::string::npos);
    }
    // The damaged file has to survive unchanged under the new name, byte for byte.
    EXPECT_EQ(ReadText(saves / "meta.orvsave.bad"), "{\"ints\": {\"value\": \"forty-two\"}}");
    // A readable meta file has to be back in the old place as well. With exceptions turned off,
    // parse returns a discarded value for broken text, which this checks.
    EXPECT_FALSE(nlohmann::json::parse(ReadText(saves / "meta.orvsave"), nullptr, false).is_discarded());
}

// Holding T rewinds the scene of the fixture (its "Clock" records every transformed entity).
TEST_F(SaveGameTest, HoldingTheRewindKeyRewindsTheSceneLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kSaveGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "SaveKeeper run", 60.0)) << player.Log();
        bool pressed = false;
        player.Tool("key t", pressed);
        // Without a key press there is no rewind to wait for, so the test stops here and not after
        // the 30 seconds below.
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(WaitForLog(player, "Scene rewind ended (cooldown 5.0s)", 30.0)) << player.Log();
        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Scene rewind started ("), std::string::npos) << log;
        // find returns npos, the largest size_t, for a missing line, so a rewind that never
        // started fails this comparison as well.
        EXPECT_LT(log.find("Scene rewind started ("), log.find("Scene rewind ended (cooldown 5.0s)"));
    }
}

// Two games of one user save below one save folder: each keeps its meta value and its slot in a folder of its own,
// and neither sees the other's. The second one is the fixture under another title, keeping 7 where the first keeps 42.
TEST_F(SaveGameTest, TwoGamesOfOneUserKeepTheirOwnMetaValuesAndSlots)
{
    // Declared before both runs, so it is destroyed after them and the shared save folder outlasts
    // both players.
    Orvek::Testing::TempFolder user;
    PlayerTesting::PlayerBinary binary = PlayerTesting::BuiltPlayer();
    binary.environment = {"XDG_DATA_HOME=" + user.Path().string()};
    binary.saves = user / "orvek/saves";
    PlayerTesting::GameRun first(kSaveGame, false, {}, binary);
    PlayerTesting::GameRun second(
        kSaveGame, false,
        [](const fs::path& game) {
            nlohmann::json manifest = nlohmann::json::parse(ReadText(game / "game.manifest"));
            // The title is the one manifest value that differs between the two games, so it alone
            // has to lead to separate save folders.
            manifest["windowTitle"] = "Second Save Fixture";
            PlayerTesting::WriteFile(game / "game.manifest", manifest.dump());
            std::string script = ReadText(game / "scripts/SaveKeeper.as");
            // Replaces the first "42" in the script. If the fixture no longer held one, find would
            // return npos and replace would throw, so the two games cannot end up keeping the same
            // value unnoticed.
            script.replace(script.find("42"), 2, "7");
            PlayerTesting::WriteFile(game / "scripts/SaveKeeper.as", script);
        },
        binary);
    struct Game {
        PlayerTesting::GameRun& run;
        int value;
    };
    const Game games[] = {{first, 42}, {second, 7}};
    // Both games save before either one loads. The second game's 7 is thus written between the
    // first game's save and its load, and a shared file would show up as a wrong value in the next
    // loop.
    for (const Game& game : games) {
        SCOPED_TRACE(game.value);
        ASSERT_TRUE(game.run.Play());
        ASSERT_TRUE(WaitForLog(game.run.Player(), "SaveKeeper saved slot 0: true", 60.0)) << game.run.Log();
        EXPECT_TRUE(game.run.Close());
        // For the second game this is the real test: 42 has just been saved below the same folder,
        // and it still has to start at run 0 with -1.
        EXPECT_NE(game.run.Log().find("SaveKeeper run 0 value -1"), std::string::npos)
            << "a game starts with none of the other's values\n"
            << game.run.Log();
    }
    for (const Game& game : games) {
        SCOPED_TRACE(game.value);
        ASSERT_TRUE(game.run.Play());
        ASSERT_TRUE(WaitForLog(game.run.Player(), "TieredSaveSystem: Loaded slot 0", 60.0)) << game.run.Log();
        EXPECT_TRUE(game.run.Close());
        const std::string log = game.run.Log();
        // Each game counts its own earlier run only, so both report run 1 here although two runs
        // have been played below this save folder.
        EXPECT_NE(log.find("SaveKeeper run 1 value " + std::to_string(game.value)), std::string::npos) << log;
        // Ties the folder the test looks into to the one the player itself reports, so the file
        // checks below read the right place.
        EXPECT_NE(log.find("Saves are kept in " + game.run.Saves().string() + "/"), std::string::npos) << log;
        const nlohmann::json meta = nlohmann::json::parse(ReadText(game.run.Saves() / "meta.orvsave"), nullptr, false);
        EXPECT_EQ(meta["ints"]["value"], game.value) << meta.dump();
        EXPECT_TRUE(fs::exists(game.run.Saves() / "slot_00.orvsave"));
    }
    EXPECT_NE(first.Saves(), second.Saves());
    EXPECT_FALSE(fs::exists(user / "orvek/saves/meta.orvsave")) << "nothing in the folder above the games'";
}

} // namespace
