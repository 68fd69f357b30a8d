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

const fs::path kVisualScriptGame = fs::path(ORVEK_TEST_FIXTURES) / "visual-script-game";

// The zone's graph prints when it starts, after a 0.3 s delay, when the falling crate enters it (a trigger
// contact from the 3D physics) and when the player shuts down; the lines come in that order, once each.
TEST(VisualScriptGameTest, GraphPrintsAtStartAfterTheDelayOnTheTriggerAndAtShutdown)
{
    if (!PlayerTesting::HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    const char* kLines[] = {"[VisualScript] started", "[VisualScript] after the delay",
                            "[VisualScript] crate entered the zone", "[VisualScript] shutting down"};
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        Orvek::Testing::TempFolder folder;
        ASSERT_TRUE(PlayerTesting::LayOutGame(kVisualScriptGame, folder.Path(), packed));
        PlayerProcess player(folder.Path());
        ASSERT_TRUE(player.UseOwnDisplay()) << "Xvfb could not be started";
        ASSERT_TRUE(PlayerTesting::StartAndPlay(player));
        ASSERT_TRUE(WaitForLog(player, kLines[2], 60.0)) << player.Log();

        bool ok = false;
        player.Tool("close", ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(player.WaitForExit(60.0), 0);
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
