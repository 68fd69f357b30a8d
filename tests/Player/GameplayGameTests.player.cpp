#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../Audio/TestWav.h"
#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::CountOf;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kGameplayGame = fs::path(ORVEK_TEST_FIXTURES) / "gameplay-game";
const fs::path kGameOverGame = fs::path(ORVEK_TEST_FIXTURES) / "game-over-game";
const fs::path kFootstepGame = fs::path(ORVEK_TEST_FIXTURES) / "footstep-game";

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

class GameplayGameTest : public PlayerTesting::GameTest {};

// The enemy crate falls onto the spikes: the contact deals 150 to its 100 hit points, the last enemy is gone
// in that frame, and a second later the game-over screen shows the victory.
TEST_F(GameplayGameTest, CrateFallsOnSpikesAndTheVictoryScreenFollows)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kGameplayGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();

        ASSERT_TRUE(WaitForLog(player, "Game Over triggered: VICTORY (all enemies defeated)", 60.0)) << player.Log();
        Orvek::DecodedImage shot;
        EXPECT_TRUE(PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "game-over.png",
            [](const Orvek::DecodedImage& image) { return VictoryGreenPixels(image) > 100; }, shot))
            << "no victory screen: " << VictoryGreenPixels(shot) << " green pixels";

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("DAMAGE: entity 3 dealt 150.0 to entity 4 (hp: -50.0/100.0)"), std::string::npos) << log;
        EXPECT_LT(log.find("DAMAGE: entity 3"), log.find("Game Over triggered: VICTORY"));
        EXPECT_EQ(log.find("Game Over triggered: DEFEAT"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

// The enemy crate starts on the spikes and dies in the first frame; half a second later the victory screen
// shades the white wall behind it dark green from edge to edge, under the message in its bright green.
TEST_F(GameplayGameTest, TheVictoryScreenShadesTheWholeSceneDarkGreen)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        PlayerTesting::GameRun run(kGameOverGame, packed);
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "Game Over triggered: VICTORY (all enemies defeated)", 60.0)) << player.Log();

        // (5, 15, 5) at alpha 220 over white, mixed as the GUI's colours mean: about (39, 48, 39).
        const auto shaded = [](const PlayerTesting::MeanColour& c) {
            return c.g > c.r + 5 && c.g > c.b + 5 && c.r > 29 && c.r < 49 && c.g > 38 && c.g < 58 && c.b > 29 &&
                   c.b < 49;
        };
        Orvek::DecodedImage shot;
        const bool accepted = PlayerTesting::ScreenshotUntil(
            player, run.Folder() / "game-over.png",
            [&](const Orvek::DecodedImage& image) {
                // The corners and the edges: the shade covers the whole window, not only the menu's box.
                return shaded(PlayerTesting::RegionMean(image, 0.0, 0.0, 0.1, 0.1)) &&
                       shaded(PlayerTesting::RegionMean(image, 0.9, 0.9, 0.1, 0.1)) &&
                       shaded(PlayerTesting::RegionMean(image, 0.0, 0.4, 0.2, 0.2)) && VictoryGreenPixels(image) > 100;
            },
            shot);
        const PlayerTesting::MeanColour corner = PlayerTesting::RegionMean(shot, 0.0, 0.0, 0.1, 0.1);
        EXPECT_TRUE(accepted) << "corner (" << corner.r << ", " << corner.g << ", " << corner.b << "), "
                              << VictoryGreenPixels(shot) << " green pixels";

        EXPECT_TRUE(run.Close());
        EXPECT_EQ(player.Log().find("[ERROR]"), std::string::npos) << player.Log();
    }
}

// The hero stands still and is silent; walking forward with W plays its footstep clip through the sound
// service, which the hero's own script hears start on its audio source.
TEST_F(GameplayGameTest, AWalkingHeroIsHeardStepping)
{
    for (const bool packed : PlayerTesting::kLooseAndPacked) {
        SCOPED_TRACE(PlayerTesting::LayoutName(packed));
        // The fixture with its sound, made here rather than kept as a binary.
        PlayerTesting::GameRun run(kFootstepGame, packed, [](const fs::path& game) {
            PlayerTesting::WriteFile(game / "sounds/step.wav", Orvek::Testing::MakeWav(9600)); // 0.2 s
        });
        ASSERT_TRUE(run.Play());
        PlayerProcess& player = run.Player();
        ASSERT_TRUE(WaitForLog(player, "Hero standing", 30.0)) << player.Log();
        EXPECT_FALSE(WaitForLog(player, "Step heard", 1.0)) << "a standing hero makes no steps";

        bool walked = false;
        player.Tool("key w w w w", walked);
        EXPECT_TRUE(walked);
        EXPECT_TRUE(WaitForLog(player, "Step heard", 30.0)) << player.Log();

        EXPECT_TRUE(run.Close());
        const std::string log = player.Log();
        EXPECT_NE(log.find("Registered audio clip: sounds/step.wav"), std::string::npos) << log;
        EXPECT_EQ(log.find("Failed to play 3D audio"), std::string::npos) << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }
}

} // namespace
