#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kDestructionGame = fs::path(ORVEK_TEST_FIXTURES) / "destruction-game";

// The script damages a crate of 4 hit points by 3 (tinted), then by 1 (gone, back after its respawn time),
// breaks a vase into fragments that land on the ground, releases a pillar's pre-cut pieces, and starts and
// fails a quest; it logs each observation.
TEST(DestructionGameTest, CratesTintVanishAndReturnVasesAndPillarsBreak)
{
    if (!PlayerTesting::HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        Orvek::Testing::TempFolder folder;
        ASSERT_TRUE(PlayerTesting::LayOutGame(kDestructionGame, folder.Path(), packed));
        PlayerProcess player(folder.Path());
        ASSERT_TRUE(player.UseOwnDisplay()) << "Xvfb could not be started";
        ASSERT_TRUE(PlayerTesting::StartAndPlay(player));
        ASSERT_TRUE(WaitForLog(player, "Breaker: the pre-cut piece fell", 90.0)) << player.Log();

        bool ok = false;
        player.Tool("close", ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(player.WaitForExit(60.0), 0);
        const std::string log = player.Log();
        for (const char* line : {
                 "Breaker: a pre-cut piece waits hidden true and kinematic true",
                 "Breaker: the quest is active true",
                 "Breaker: after failing the quest is active false",
                 "Breaker: the crate is tinted true and visible true",
                 "Breaker: the vase is hidden true with fragments true",
                 "Breaker: the pre-cut piece shows true and is kinematic false",
                 "Breaker: after the last hit the crate is visible false",
                 "Breaker: the crate came back true",
                 "Breaker: a fragment rests on the ground true",
                 "Breaker: the pre-cut piece fell true",
             }) {
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        }
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
