/*
 * Plays the lights game loose and packed and judges each run by its log and one picture. The log
 * must show the three lighting systems reporting in order, the last two disabled, without error
 * lines. The picture must still show a warm and a cool light on the wall.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PlayerGames.h"
#include "PlayerProcess.h"
#include "PlayerScreenshots.h"

namespace {

namespace fs = std::filesystem;
using PlayerTesting::PlayerProcess;

const fs::path kLightsGame = fs::path(ORVEK_TEST_FIXTURES) / "lights-game";

// Sum of the three channel means, so the 30 that the picture must exceed is an average of 10 a
// channel.
double Brightness(const PlayerTesting::MeanColour& c) { return c.r + c.g + c.b; }

class ComputeLightingGameTest : public PlayerTesting::LooseAndPackedGameTest {};

TEST_P(ComputeLightingGameTest, TheLightingSystemsStartIdleAndTheLightsStillLightTheWall)
{
    PlayerTesting::GameRun run(kLightsGame, GetParam());
    ASSERT_TRUE(run.Play());
    PlayerProcess& player = run.Player();
    Orvek::DecodedImage shot;
    // A picture of the drawn wall, not of a frame before the first present.
    ASSERT_TRUE(PlayerTesting::ScreenshotUntil(
        player, run.Folder() / "lights.png",
        [](const Orvek::DecodedImage& image) {
            return Brightness(PlayerTesting::RegionMean(image, 0.2, 0.3, 0.6, 0.4)) > 30.0;
        },
        shot, 90.0));
    EXPECT_TRUE(run.Close());

    const std::string log = PlayerTesting::ReadText(run.Folder() / "orvek.log");
    // The whole text must match, so another window size or cluster grid fails here.
    const size_t clustered = log.find("ClusteredLighting initialized (16x9x24 = 3456 clusters, screen 1600x900)");
    const size_t ddgi = log.find("DDGI: disabled by config");
    const size_t fog = log.find("VolumetricFog: disabled by config");
    // npos is the largest size_t, so without these asserts a missing fog line would pass the order
    // check below.
    ASSERT_NE(clustered, std::string::npos) << log;
    ASSERT_NE(ddgi, std::string::npos);
    ASSERT_NE(fog, std::string::npos);
    EXPECT_LT(clustered, ddgi);
    EXPECT_LT(ddgi, fog);
    for (const char* absent :
         {"ClusteredLighting: Some compute shaders not found", "gpu_voxelize", "ddgi_probe_update", "ddgi_sample",
          "volumetric_fog", "DDGI initialized", "VolumetricFog initialized", "[ERROR]"}) {
        EXPECT_EQ(PlayerTesting::CountOf(log, absent), 0u) << absent;
    }

    // The lamp warms the left of the wall, the spot cools its right; between them the wall is darker.
    const PlayerTesting::MeanColour lamp = PlayerTesting::RegionMean(shot, 0.22, 0.42, 0.08, 0.16);
    const PlayerTesting::MeanColour spot = PlayerTesting::RegionMean(shot, 0.70, 0.42, 0.08, 0.16);
    const PlayerTesting::MeanColour middle = PlayerTesting::RegionMean(shot, 0.46, 0.15, 0.08, 0.08);
    // Red and blue are compared within one patch, so hue is tested apart from brightness: red 60
    // with blue 45 passes, with blue 52 it fails.
    EXPECT_GT(lamp.r, lamp.b + 10.0) << "warm lamp";
    EXPECT_GT(spot.b, spot.r + 10.0) << "cool spot";
    EXPECT_GT(Brightness(lamp), Brightness(middle));
    EXPECT_GT(Brightness(spot), Brightness(middle));
}

INSTANTIATE_TEST_SUITE_P(LooseAndPacked, ComputeLightingGameTest, ::testing::Bool(), PlayerTesting::LayoutCaseName);

} // namespace
