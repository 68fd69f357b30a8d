#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "PlayerProcess.h"
#include "PlayerScreenshots.h"
#include "PrivateDisplay.h"
#include "Support/PackWriter.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;

const fs::path kGameplayGame = fs::path(ORVEK_TEST_FIXTURES) / "gameplay-game";

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WaitForLog(const PlayerProcess& player, const std::string& text, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (player.Log().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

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
        if (packed) {
            Orvek::Testing::PackWriter writer;
            writer.AddFolder(kGameplayGame);
            writer.Add("_build/manifest.json", ReadText(kGameplayGame / "game.manifest"));
            ASSERT_TRUE(writer.WriteTo(folder / "game.orvpak"));
        } else {
            fs::copy(kGameplayGame, folder.Path(), fs::copy_options::recursive);
        }
        PlayerTesting::PrivateDisplay display;
        ASSERT_TRUE(display.Start()) << "Xvfb could not be started";
        PlayerProcess player(folder.Path());
        player.UseDisplay(display.Name());
        ASSERT_TRUE(player.Start());
        ASSERT_TRUE(player.WaitForWindow(60.0));
        ASSERT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 120.0)) << player.Log();
        bool started = false;
        player.Tool("key Return", started);
        ASSERT_TRUE(started);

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
