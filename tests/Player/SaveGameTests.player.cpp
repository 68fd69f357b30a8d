#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"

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
    const fs::path saves = run.Folder() / "orvek/saves";
    {
        ASSERT_TRUE(run.Play());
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
        EXPECT_NE(log.find("SaveKeeper run 1 value 42"), std::string::npos) << log;
        EXPECT_NE(log.find("SaveKeeper loading slot 0: true"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
    std::ofstream(saves / "meta.orvsave", std::ios::trunc) << "{\"ints\": {\"value\": \"forty-two\"}}";
    {
        ASSERT_TRUE(run.Start());
        ASSERT_TRUE(WaitForLog(player, "Splash screen ended", 120.0)) << player.Log();
        EXPECT_TRUE(run.Close());
        EXPECT_NE(player.Log().find("TieredSaveSystem: LoadMeta failed"), std::string::npos);
    }
    EXPECT_EQ(ReadText(saves / "meta.orvsave.bad"), "{\"ints\": {\"value\": \"forty-two\"}}");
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
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(WaitForLog(player, "Scene rewind ended (cooldown 5.0s)", 30.0)) << player.Log();
        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Scene rewind started ("), std::string::npos) << log;
        EXPECT_LT(log.find("Scene rewind started ("), log.find("Scene rewind ended (cooldown 5.0s)"));
    }
}

} // namespace
