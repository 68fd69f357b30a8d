#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kDestructionGame = fs::path(ORVEK_TEST_FIXTURES) / "destruction-game";

class DestructionGameTest : public PlayerTesting::GameTest {};

// The script damages a crate of 4 hit points by 3 (tinted), then by 1 (gone, back after its respawn time),
// breaks a vase into fragments that land on the ground, releases a pillar's pre-cut pieces, and starts and
// fails a quest; it logs each observation.
TEST_F(DestructionGameTest, CratesTintVanishAndReturnVasesAndPillarsBreak)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kDestructionGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "Breaker: the pre-cut piece fell", 90.0)) << player.Log();

        EXPECT_TRUE(run.Close());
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
