#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kVisualScriptGame = fs::path(ORVEK_TEST_FIXTURES) / "visual-script-game";

class VisualScriptGameTest : public PlayerTesting::GameTest {};

// The zone's graph prints when it starts, after a 0.3 s delay, when the falling crate enters it (a trigger
// contact from the 3D physics) and when the player shuts down; the lines come in that order, once each.
TEST_F(VisualScriptGameTest, GraphPrintsAtStartAfterTheDelayOnTheTriggerAndAtShutdown)
{
    const char* kLines[] = {"[VisualScript] started", "[VisualScript] after the delay",
                            "[VisualScript] crate entered the zone", "[VisualScript] shutting down"};
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kVisualScriptGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, kLines[2], 60.0)) << player.Log();

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        std::size_t previous = 0;
        for (const char* line : kLines) {
            const std::size_t at = log.find(line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << log;
            EXPECT_GE(at, previous) << line << " out of order\n" << log;
            EXPECT_EQ(PlayerTesting::CountOf(log, line), 1u) << line;
            previous = at;
        }
        EXPECT_NE(log.find("VisualScriptSystem initialized"), std::string::npos);
        EXPECT_EQ(log.find("VisualScript: "), std::string::npos) << log;
    }
}

} // namespace
