#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"
#include "PrivateDisplay.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kPostProcessGame = fs::path(ORVEK_TEST_FIXTURES) / "postfx-game";

struct GameRun {
    PlayerTesting::MeanColour centre;
    std::string log;
};

/// Plays the fixture (its global volume on or off) to the first frames of the game and back out.
void PlayGame(bool volumeActive, GameRun& run)
{
    Orvek::Testing::TempFolder temp;
    fs::copy(kPostProcessGame, temp.Path(), fs::copy_options::recursive);
    const fs::path scenePath = temp.Path() / "scenes" / "start.json";
    nlohmann::json scene = nlohmann::json::parse(std::ifstream(scenePath));
    for (nlohmann::json& entity : scene["entities"]) {
        if (entity.contains("postProcessVolume")) {
            entity["postProcessVolume"]["isActive"] = volumeActive;
        }
    }
    std::ofstream(scenePath, std::ios::trunc) << scene.dump(1);

    PlayerTesting::PrivateDisplay display;
    ASSERT_TRUE(display.Start()) << "Xvfb could not be started";
    PlayerProcess player(temp.Path());
    player.UseDisplay(display.Name());
    ASSERT_TRUE(player.Start());
    ASSERT_TRUE(player.WaitForWindow(60.0));
    ASSERT_TRUE(WaitForLog(player, "Splash screen ended, game loaded", 120.0)) << player.Log();
    bool started = false;
    player.Tool("key Return", started);
    ASSERT_TRUE(started);
    // The emissive green block fills the middle of the view once the game draws and the menu is gone.
    const auto drawn = [](const Orvek::DecodedImage& image) {
        const PlayerTesting::MeanColour c = PlayerTesting::RegionMean(image, 0.45, 0.45, 0.1, 0.1);
        return c.g > 200.0 && c.r < 40.0 && c.b < 40.0;
    };
    Orvek::DecodedImage image;
    ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, temp / "frame.png", drawn, image)) << "no block on screen";
    run.centre = PlayerTesting::RegionMean(image, 0.45, 0.45, 0.1, 0.1);
    bool closed = false;
    player.Tool("close", closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(player.WaitForExit(60.0), 0);
    run.log = player.Log();
}

TEST(PostProcessGameTest, TheStageStartsAndStopsAndAVolumeLeavesThePictureAsItWas)
{
    if (!PlayerTesting::HaveDisplay()) {
        GTEST_SKIP() << "no X display";
    }
    GameRun withVolume;
    PlayGame(true, withVolume);
    if (HasFatalFailure()) {
        return;
    }
    for (const char* line : {"Initializing post-processing (", "Post-processing initialized", "TAA resources created",
                             "Post-processing shutdown"}) {
        EXPECT_NE(withVolume.log.find(line), std::string::npos) << line << "\n" << withVolume.log;
    }
    EXPECT_EQ(withVolume.log.find("[ERROR]"), std::string::npos) << withVolume.log;
    EXPECT_EQ(withVolume.log.find("Validation Error"), std::string::npos) << withVolume.log;

    // The volume turns the picture red and dark, but the stage is not drawn: the screen stays the scene's.
    GameRun without;
    PlayGame(false, without);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_NEAR(withVolume.centre.r, without.centre.r, 8.0);
    EXPECT_NEAR(withVolume.centre.g, without.centre.g, 8.0);
    EXPECT_NEAR(withVolume.centre.b, without.centre.b, 8.0);
}

} // namespace
