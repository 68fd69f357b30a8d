#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;
using PlayerTesting::WaitForLog;

const fs::path kPostProcessGame = fs::path(ORVEK_TEST_FIXTURES) / "postfx-game";

struct RunResult {
    PlayerTesting::MeanColour centre;
    std::string log;
};

/// Plays the fixture (its global volume on or off, loose or packed) to the first frames of the game and back out.
void PlayGame(bool volumeActive, bool packed, RunResult& run)
{
    PlayerTesting::GameRun game(kPostProcessGame, packed, [volumeActive](const fs::path& copy) {
        const fs::path scenePath = copy / "scenes" / "start.json";
        nlohmann::json scene = nlohmann::json::parse(std::ifstream(scenePath));
        for (nlohmann::json& entity : scene["entities"]) {
            if (entity.contains("postProcessVolume")) {
                entity["postProcessVolume"]["isActive"] = volumeActive;
            }
        }
        std::ofstream(scenePath, std::ios::trunc) << scene.dump(1);
    });
    ASSERT_TRUE(game.Play());
    PlayerProcess& player = game.Player();
    // The emissive green block fills the middle of the view once the game draws and the menu is gone.
    const auto drawn = [](const Orvek::DecodedImage& image) {
        const PlayerTesting::MeanColour c = PlayerTesting::RegionMean(image, 0.45, 0.45, 0.1, 0.1);
        return c.g > 200.0 && c.r < 40.0 && c.b < 40.0;
    };
    Orvek::DecodedImage image;
    ASSERT_TRUE(PlayerTesting::ScreenshotUntil(player, game.Folder() / "frame.png", drawn, image))
        << "no block on screen";
    run.centre = PlayerTesting::RegionMean(image, 0.45, 0.45, 0.1, 0.1);
    EXPECT_TRUE(WaitForLog(player, "Lens reads exposure", 60.0)) << player.Log();
    EXPECT_TRUE(game.Close());
    run.log = player.Log();
}

void ExpectStageStartedAndStoppedCleanly(const std::string& log)
{
    for (const char* line : {"Initializing post-processing (", "Post-processing initialized", "TAA resources created",
                             "Post-processing shutdown"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_EQ(log.find("Validation Error"), std::string::npos) << log;
}

void ExpectSameCentre(const RunResult& a, const RunResult& b)
{
    EXPECT_NEAR(a.centre.r, b.centre.r, 8.0);
    EXPECT_NEAR(a.centre.g, b.centre.g, 8.0);
    EXPECT_NEAR(a.centre.b, b.centre.b, 8.0);
}

class PostProcessGameTest : public PlayerTesting::GameTest {};

TEST_F(PostProcessGameTest, TheStageStartsAndStopsAndAVolumeLeavesThePictureAsItWas)
{
    // The volume turns the picture red and dark, but the stage is not drawn: the screen stays the scene's.
    RunResult without;
    {
        SCOPED_TRACE("loose, volume inactive");
        PlayGame(false, false, without);
        if (HasFatalFailure()) {
            return;
        }
        ExpectStageStartedAndStoppedCleanly(without.log);
        // The script's values are the scene's settings, which nothing else moves without a volume.
        EXPECT_NE(without.log.find("Lens starts from exposure 1, FXAA true"), std::string::npos) << without.log;
        EXPECT_NE(without.log.find("Lens reads exposure 2.5, god-ray samples 256"), std::string::npos) << without.log;
    }
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed, volume active" : "loose, volume active");
        RunResult withVolume;
        PlayGame(true, packed, withVolume);
        if (HasFatalFailure()) {
            return;
        }
        ExpectStageStartedAndStoppedCleanly(withVolume.log);
        // A volume of full weight blends the script's values into its own.
        EXPECT_NE(withVolume.log.find("Lens reads exposure 4, god-ray samples 64"), std::string::npos)
            << withVolume.log;
        ExpectSameCentre(withVolume, without);
    }
}

} // namespace
