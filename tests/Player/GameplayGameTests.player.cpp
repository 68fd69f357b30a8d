#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kGameplayGame = fs::path(ORVEK_TEST_FIXTURES) / "gameplay-game";

/// Pixels of the victory message's bright green in the middle of the screen.
std::size_t VictoryGreenPixels(const Orvek::DecodedImage& image)
{
    std::size_t count = 0;
    for (uint32_t y = image.height / 3; y < 2 * image.height / 3; ++y) {
        for (uint32_t x = image.width / 3; x < 2 * image.width / 3; ++x) {
            const uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            if (p[1] > 180 && p[0] < 140 && p[2] < 140) {
                ++count;
            }
        }
    }
    return count;
}

// The enemy crate falls onto the spikes: the contact deals 150 to its 100 hit points, the last enemy is gone
// in that frame, and a second later the game-over screen shows the victory.
TEST(GameplayGameTest, CrateFallsOnSpikesAndTheVictoryScreenFollows)
{
    if (!PlayerTesting::HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "loose");
        Orvek::Testing::TempFolder folder;
        ASSERT_TRUE(PlayerTesting::LayOutGame(kGameplayGame, folder.Path(), packed));
        PlayerProcess player(folder.Path());
        ASSERT_TRUE(player.UseOwnDisplay()) << "Xvfb could not be started";
        ASSERT_TRUE(PlayerTesting::StartAndPlay(player));

        ASSERT_TRUE(WaitForLog(player, "Game Over triggered: VICTORY (all enemies defeated)", 60.0)) << player.Log();
        Orvek::DecodedImage shot;
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(
            player, folder / "game-over.png",
            [](const Orvek::DecodedImage& image) { return VictoryGreenPixels(image) > 100; }, shot))
            << "no victory screen: " << VictoryGreenPixels(shot) << " green pixels";

        bool ok = false;
        player.Tool("close", ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(player.WaitForExit(60.0), 0);
        const std::string log = player.Log();
        EXPECT_NE(log.find("DAMAGE: entity 3 dealt 150.0 to entity 4 (hp: -50.0/100.0)"), std::string::npos) << log;
        EXPECT_LT(log.find("DAMAGE: entity 3"), log.find("Game Over triggered: VICTORY"));
        EXPECT_EQ(log.find("Game Over triggered: DEFEAT"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
