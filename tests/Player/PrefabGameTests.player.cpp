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

const fs::path kPrefabGame = fs::path(ORVEK_TEST_FIXTURES) / "prefab-game";

class PrefabGameTest : public PlayerTesting::GameTest {};

// The start script places the lamp prefab (a glowing box, its light and a child) in view; 30 frames later it asks
// the scene manager for the second scene, whose streaming volume brings the "north" chunk in around the camera.
TEST_F(PrefabGameTest, PrefabSceneSwitchAndStreamingLooseAndPacked)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kPrefabGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "Director placed lamp ", 60.0)) << player.Log();

        // Both scenes place the lamp at the origin, in front of the camera: the box glows in the middle.
        const auto centre = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.45, 0.42, 0.1, 0.16);
        };
        const auto corner = [](const Orvek::DecodedImage& image) {
            return PlayerTesting::RegionMean(image, 0.02, 0.02, 0.1, 0.1);
        };
        Orvek::DecodedImage shot;
        const bool seen = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "shot.png",
            [&](const Orvek::DecodedImage& image) {
                const PlayerTesting::MeanColour c = centre(image);
                const PlayerTesting::MeanColour k = corner(image);
                return c.r > k.r + 100.0 && c.g > k.g + 80.0;
            },
            shot);
        const PlayerTesting::MeanColour c = centre(shot);
        const PlayerTesting::MeanColour k = corner(shot);
        EXPECT_TRUE(seen) << "centre (" << c.r << ", " << c.g << ", " << c.b << "), corner (" << k.r << ", " << k.g
                          << ", " << k.b << ")";

        EXPECT_TRUE(WaitForLog(player, "Loaded scene: Second (", 60.0)) << player.Log();
        EXPECT_TRUE(WaitForLog(player, "Chunk 'north' loaded with 2 entities", 60.0)) << player.Log();
        EXPECT_TRUE(WaitForLog(player, "Keeper in scene Second placed lamp", 30.0)) << player.Log();

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("(instance: true, children: 2, refused: 0)"), std::string::npos) << log;
        EXPECT_NE(log.find("Prefab_Instantiate: path traversal rejected"), std::string::npos) << log;
        EXPECT_NE(log.find("Director loads the second scene (current: '')"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
