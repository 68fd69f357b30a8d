#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kNodesGame = fs::path(ORVEK_TEST_FIXTURES) / "visual-script-nodes-game";

class VisualScriptNodesGameTest : public PlayerTesting::GameTest {};

// The director's graph finds the glowing cube by name at start, moves it from the middle of the view to the
// right and turns it, then turns it a little every update; a crate falls into a trigger zone (out of view)
// whose graph damages whatever enters and prints when the crate's health has gone down.
TEST_F(VisualScriptNodesGameTest, GraphMovesTheCubeAndDamagesWhatEntersTheZone)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kNodesGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "[VisualScript] cube placed", 60.0)) << player.Log();

        // The cube glows right of the centre, where the graph put it; the middle, where the scene put it, is dark.
        const auto right = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.665, 0.46, 0.05, 0.08);
        };
        const auto middle = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.47, 0.44, 0.06, 0.12);
        };
        Orvek::DecodedImage shot;
        const bool seen = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [&](const Orvek::DecodedImage& image) {
                const PlayerTesting::MeanColour r = right(image);
                const PlayerTesting::MeanColour m = middle(image);
                return r.r > m.r + 100.0 && r.g > m.g + 80.0;
            },
            shot);
        const PlayerTesting::MeanColour r = right(shot);
        const PlayerTesting::MeanColour m = middle(shot);
        EXPECT_TRUE(seen) << "right (" << r.r << ", " << r.g << ", " << r.b << "), middle (" << m.r << ", " << m.g
                          << ", " << m.b << ")";

        ASSERT_TRUE(WaitForLog(player, "[VisualScript] crate health lowered", 60.0)) << player.Log();
        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_EQ(PlayerTesting::CountOf(log, "[VisualScript] cube placed"), 1u) << log;
        EXPECT_EQ(PlayerTesting::CountOf(log, "[VisualScript] crate health lowered"), 1u) << log;
        EXPECT_EQ(log.find("VisualScript: "), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
